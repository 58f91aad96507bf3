/*
 * Builds the sheet-selection dialog and reads the choices back. The dialog is a scrolling grid
 * with one row per sheet, followed by a replace check box. For each row, rows_ keeps the sheet
 * name, its check box and its name field, in sheet order. mapping() walks rows_ and the accessors
 * index it; rows_ is filled once in the constructor and never changes size.
 */
#include "ui/dialogs/polar_import_dialog.h"
#include "ui/dialogs/dialog_parts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace skv::ui {

// "Polar J1" becomes "J1", and "Polar  Code 0 " becomes "Code 0". A name of six characters or
// fewer, such as "Polar " itself, is returned unchanged and untrimmed.
QString PolarImportDialog::proposed_name(const QString& sheet) {
  return sheet.size() > 6 ? sheet.mid(6).trimmed() : sheet;
}

PolarImportDialog::PolarImportDialog(const QStringList& sheets, QWidget* parent) : QDialog(parent) {
  setObjectName("polar_import_dialog");
  setWindowTitle("Select sheets to import");
  setModal(true);
  theme::style(this, theme::dialog() + "QCheckBox { color: #e0e0e0; }");
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel("Select the sheets to import and optionally rename the sail configuration:", this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("polar_import_rows");
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget(scroll);
  auto* grid = new QGridLayout(holder);
  // Column 3, which holds the editable name, takes all the spare width, so the check box, label
  // and arrow stay narrow.
  grid->setColumnStretch(3, 1);
  rows_.reserve(static_cast<std::size_t>(sheets.size()));
  for (int i = 0; i < sheets.size(); ++i) {
    const QString& sheet = sheets[i];
    auto* check = new QCheckBox(holder);
    check->setChecked(true);
    check->setAccessibleName(QStringLiteral("Import ") + sheet);
    auto* label = new QLabel(holder);
    // Plain text, so a sheet name containing markup shows its characters literally instead of
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(sheet);
    auto* arrow = new QLabel(" -> ", holder);
    arrow->setTextFormat(Qt::PlainText);
    auto* name = new QLineEdit(proposed_name(sheet), holder);
    name->setAccessibleName(QStringLiteral("Sail configuration for ") + sheet);
    grid->addWidget(check, i, 0);
    grid->addWidget(label, i, 1);
    grid->addWidget(arrow, i, 2);
    grid->addWidget(name, i, 3);
    // The row keeps its own copy of the sheet name; mapping() reports that name, not the label's
    // text.
    rows_.push_back({sheet, check, name});
  }
  // An empty, stretching row after the last sheet keeps the rows packed at the top when they do
  // not fill the scroll area.
  grid->setRowStretch(static_cast<int>(sheets.size()), 1);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);

  replace_ = new QCheckBox("Replace existing sails with the same name", this);
  replace_->setObjectName("replace_existing");
  replace_->setChecked(true);
  layout->addWidget(replace_);

  layout->addWidget(ok_cancel_buttons(this));
  // The starting height grows by 40 px per sheet from 200 and stops at 640, which eleven sheets
  // reach; two sheets give 280.
  setMinimumWidth(560);
  // Tall enough for a dozen rows; more scroll.
  resize(620, std::min(640, 200 + 40 * static_cast<int>(sheets.size())));
}

std::vector<std::pair<std::string, std::string>> PolarImportDialog::mapping() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Row& r : rows_) {
    const QString name = r.name->text().trimmed();
    // An unchecked row is left out, and so is a row whose name is blank after trimming. Two rows
    // may map to the same configuration, and both stay in the result.
    if (!r.check->isChecked() || name.isEmpty()) continue;
    out.emplace_back(r.sheet.toStdString(), name.toStdString());
  }
  return out;
}

}  // namespace skv::ui
