/*
 * Builds the polar-build date-filter dialog: a red warning, a use-all check box, and two date-time
 * editors preset to the recorded range. It refuses OK when the window is reversed. One lambda
 * drives the editors' enabled state from the check box; it runs once at construction and again on
 * each toggle. accept() reads start() and end(), which come straight from the editors.
 */
#include "ui/dialogs/polar_build_dialog.h"
#include "ui/dialogs/dialog_parts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/message_box.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// Drops the milliseconds so that the value held matches the seconds-only display. For example,
// 12:34:56.789 becomes 12:34:56, so a start and an end that look equal also compare equal in
// accept().
QDateTime whole_seconds(const QDateTime& t) {
  QDateTime out = t;
  out.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
  return out;
}

// Both editors share this setup, so they always use the same format and behaviour: a calendar
// popup and a minimum height of 36 px.
QDateTimeEdit* date_time_edit(const QDateTime& value, const char* name, QWidget* parent) {
  auto* edit = new QDateTimeEdit(whole_seconds(value), parent);
  edit->setObjectName(name);
  edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
  edit->setCalendarPopup(true);
  edit->setMinimumHeight(36);
  return edit;
}

}  // namespace

PolarBuildDialog::PolarBuildDialog(const QDateTime& earliest, const QDateTime& latest, QWidget* parent)
    : QDialog(parent) {
  setObjectName("polar_build_dialog");
  setWindowTitle("Generate Polar Data - Date Filter");
  setModal(true);
  theme::style(this, theme::dialog() + "QCheckBox { color: #e0e0e0; } QDateTimeEdit:disabled { color: #777777; }");
  auto* layout = new QVBoxLayout(this);

  auto* warning = new QLabel(
      QString::fromUtf8("Attention: si vous régénérez les polaires, cela écrasera toutes les données polaires "
                        "existantes. Cette opération est irréversible."),
      this);
  warning->setObjectName("polar_build_warning");
  theme::style(warning, "color: #ff5252; font-weight: bold;");
  warning->setWordWrap(true);
  layout->addWidget(warning);

  use_all_ = new QCheckBox("Use all data (ignore date filter)", this);
  use_all_->setObjectName("use_all_data");
  use_all_->setChecked(true);
  layout->addWidget(use_all_);

  auto* form = new QFormLayout();
  start_edit_ = date_time_edit(earliest, "start_datetime", this);
  end_edit_ = date_time_edit(latest, "end_datetime", this);
  form->addRow("Start datetime:", start_edit_);
  form->addRow("End datetime:", end_edit_);
  layout->addLayout(form);

  const auto sync = [this] {
    start_edit_->setEnabled(!use_all_->isChecked());
    end_edit_->setEnabled(!use_all_->isChecked());
  };
  connect(use_all_, &QCheckBox::toggled, this, sync);
  // The toggled signal fires only on a change, so this explicit call is what disables both editors
  // while the box starts out checked.
  sync();

  layout->addWidget(ok_cancel_buttons(this));
  setMinimumWidth(520);
}

void PolarBuildDialog::accept() {
  // The window is checked only when it is in use, and equal ends pass. Start and end both at
  // 10:00:00 are accepted; a start of 10:00:01 with an end of 10:00:00 shows the box.
  if (!use_all_->isChecked() && start() > end()) {
    show_warning(this, "Invalid range", "Start datetime must be before or equal to end datetime.");
    return;  // the dialog stays open
  }
  QDialog::accept();
}

}  // namespace skv::ui
