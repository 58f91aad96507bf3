#pragma once
// Parts the program's add/edit dialogs share: their frame, their labelled rows and the
// "OK" / "Cancel" row they end with. GUI thread only.

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/theme.h"

namespace skv::ui {

// Name, title, modality, width and the dark style. Labels are transparent: the main window's black
// background would otherwise show behind them.
inline void frame_edit_dialog(QDialog* dialog, const char* object_name, const QString& title) {
  dialog->setObjectName(object_name);
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  dialog->setMinimumWidth(400);
  theme::style(dialog, theme::dialog() + "QLabel { background-color: transparent; }");
}

// A label and its field on the grid's next row. The label is the field's buddy, which gives the
// field its accessible name.
inline void add_field_row(QGridLayout* grid, int& row, const QString& label_text, QWidget* field) {
  auto* label = new QLabel(label_text, field->parentWidget());
  label->setBuddy(field);
  grid->addWidget(label, row, 0);
  grid->addWidget(field, row, 1);
  ++row;
}

// A button box whose OK runs the dialog's accept() (its own checks, when it overrides it) and
// whose Cancel rejects; the texts are fixed whatever the locale.
inline QDialogButtonBox* ok_cancel_buttons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace skv::ui
