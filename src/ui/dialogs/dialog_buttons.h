#pragma once
// The "OK" / "Cancel" row every add/edit dialog ends with. GUI thread only.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace skv::ui {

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
