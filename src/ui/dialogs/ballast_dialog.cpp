/*
 * Builds the add/edit dialog for a ballast tank. A null tank means adding; otherwise the name,
 * capacity and position fields start from that tank. The shared helpers frame the dialog, lay out
 * its rows and supply OK/Cancel, and values() reads the three fields back.
 */
#include "ui/dialogs/ballast_dialog.h"
#include "ui/dialogs/dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ballast/ballast_interface.h"
#include "ui/theme.h"

namespace skv::ui {

BallastDialog::BallastDialog(QWidget* parent, const BallastInterface* tank) : QDialog(parent) {
  frame_edit_dialog(this, "ballast_dialog", tank ? "Edit Ballast" : "Add Ballast");

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  name_ = new QLineEdit(this);
  name_->setObjectName("name_edit");
  capacity_ = new QDoubleSpinBox(this);
  capacity_->setObjectName("capacity_spin");
  capacity_->setDecimals(1);
  // The spin box clamps entries to 0 to 10000 litres with one decimal, so a larger tank capacity
  // would be cut to 10000 when prefilled.
  capacity_->setRange(0.0, 10000.0);
  position_ = new QComboBox(this);
  position_->setObjectName("position_combo");
  // Because the box is editable, a position can be any text, not only the four presets.
  position_->setEditable(true);
  position_->addItems({"Forward", "Aft", "Midship Port", "Midship Starboard"});

  int row = 0;
  add_field_row(grid, row, "Name:", name_);
  add_field_row(grid, row, "Capacity (L):", capacity_);
  add_field_row(grid, row, "Position:", position_);
  layout->addLayout(grid);

  layout->addWidget(ok_cancel_buttons(this));

  if (tank) {
    name_->setText(QString::fromStdString(tank->name()));
    capacity_->setValue(tank->capacity());
    // On an editable combo this shows the tank's position even when it is none of the presets.
    position_->setCurrentText(QString::fromStdString(tank->position()));
  }
}

BallastDialogValues BallastDialog::values() const {
  // Texts are returned as typed, not trimmed, in the order name, capacity, position.
  return {name_->text().toStdString(), capacity_->value(), position_->currentText().toStdString()};
}

}  // namespace skv::ui
