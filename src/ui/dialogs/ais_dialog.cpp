/*
 * Builds the add/edit dialog for the AIS Manager tab. Two line edits are prefilled from the
 * constructor's arguments and set in a form with labelled rows. OK and Cancel are wired to accept
 * and reject, and callers read mmsi() and vessel_name() after the dialog closes.
 */
#include "ui/dialogs/ais_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace skv::ui {

AISDialog::AISDialog(QWidget* parent, bool editing, const QString& mmsi, const QString& vessel_name)
    : QDialog(parent), mmsi_input_(new QLineEdit(mmsi, this)), vessel_name_input_(new QLineEdit(vessel_name, this)) {
  setWindowTitle(editing ? "Edit AIS" : "Add AIS");
  setMinimumWidth(400);
  theme::style(this, theme::dialog());
  // These object names let code find the widgets through findChild.
  mmsi_input_->setObjectName("mmsi_input");
  vessel_name_input_->setObjectName("vessel_name_input");

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  // The labels are the fields' buddies, which gives each field its accessible name.
  auto* mmsi_label = new QLabel("MMSI:", this);
  mmsi_label->setBuddy(mmsi_input_);
  auto* name_label = new QLabel("Vessel Name:", this);
  name_label->setBuddy(vessel_name_input_);
  form->addRow(mmsi_label, mmsi_input_);
  form->addRow(name_label, vessel_name_input_);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok_button");
  // As the default button, OK also answers Enter pressed in either field.
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel_button");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Accept and reject only end the dialog's loop; neither field is checked first.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace skv::ui
