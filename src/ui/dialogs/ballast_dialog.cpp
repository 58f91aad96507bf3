#include "ui/dialogs/ballast_dialog.h"
#include "ui/dialogs/dialog_buttons.h"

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
  setObjectName("ballast_dialog");
  setWindowTitle(tank ? "Edit Ballast" : "Add Ballast");
  setModal(true);
  setMinimumWidth(400);
  // Transparent labels: the main window's black background would otherwise show behind them.
  setStyleSheet(theme::dialog() + "QLabel { background-color: transparent; }");

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  name_ = new QLineEdit(this);
  name_->setObjectName("name_edit");
  capacity_ = new QDoubleSpinBox(this);
  capacity_->setObjectName("capacity_spin");
  capacity_->setDecimals(1);
  capacity_->setRange(0.0, 10000.0);
  position_ = new QComboBox(this);
  position_->setObjectName("position_combo");
  position_->setEditable(true);
  position_->addItems({"Forward", "Aft", "Midship Port", "Midship Starboard"});

  int row = 0;
  for (auto [text, field] : {std::pair<const char*, QWidget*>{"Name:", name_},
                             {"Capacity (L):", capacity_},
                             {"Position:", position_}}) {
    auto* label = new QLabel(text, this);
    label->setBuddy(field);  // the field's accessible name comes from its label
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
  layout->addLayout(grid);

  layout->addWidget(ok_cancel_buttons(this));

  if (tank) {
    name_->setText(QString::fromStdString(tank->name()));
    capacity_->setValue(tank->capacity());
    position_->setCurrentText(QString::fromStdString(tank->position()));
  }
}

BallastDialogValues BallastDialog::values() const {
  return {name_->text().toStdString(), capacity_->value(), position_->currentText().toStdString()};
}

}  // namespace skv::ui
