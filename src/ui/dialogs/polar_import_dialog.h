#pragma once
// "Select sheets to import": one row per candidate sheet (a check box, checked; the sheet name;
// " -> "; the configuration it becomes, editable, preset to the sheet name without its first six
// characters, trimmed), then "Replace existing sails with the same name" (checked). The rows
// scroll, so a workbook of a thousand sheets still fits the screen. Sheet names are shown as
// plain text. GUI thread only.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace skv::ui {

class PolarImportDialog : public QDialog {
  Q_OBJECT
 public:
  PolarImportDialog(const QStringList& sheets, QWidget* parent = nullptr);

  // The proposal for a sheet: its name without the first six characters ("Polar "), trimmed; a
  // name of six characters or fewer whole.
  static QString proposed_name(const QString& sheet);

  // Checked rows whose trimmed name is not empty, in sheet order: sheet -> configuration.
  std::vector<std::pair<std::string, std::string>> mapping() const;
  bool replace_existing() const { return replace_->isChecked(); }

  int row_count() const { return static_cast<int>(rows_.size()); }
  QCheckBox* row_checkbox(int i) const { return rows_[static_cast<std::size_t>(i)].check; }
  QLineEdit* row_name(int i) const { return rows_[static_cast<std::size_t>(i)].name; }
  QCheckBox* replace_checkbox() const { return replace_; }

 private:
  struct Row {
    QString sheet;
    QCheckBox* check;
    QLineEdit* name;
  };
  std::vector<Row> rows_;
  QCheckBox* replace_;
};

}  // namespace skv::ui
