#pragma once
// "Generate Polar Data - Date Filter": the warning that a build replaces the whole polar, the
// choice to use all recorded data (checked) or a window between two date-times preset to the
// earliest and latest recorded times (whole seconds). OK with a window whose start is after its
// end says so and keeps the dialog open. GUI thread only.

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>

namespace skv::ui {

class PolarBuildDialog : public QDialog {
  Q_OBJECT
 public:
  // earliest / latest: the presets, as wall-clock times (their seconds fractions are dropped).
  PolarBuildDialog(const QDateTime& earliest, const QDateTime& latest, QWidget* parent = nullptr);

  bool use_all_data() const { return use_all_->isChecked(); }
  QDateTime start() const { return start_edit_->dateTime(); }
  QDateTime end() const { return end_edit_->dateTime(); }

  QCheckBox* use_all_checkbox() const { return use_all_; }
  QDateTimeEdit* start_edit() const { return start_edit_; }
  QDateTimeEdit* end_edit() const { return end_edit_; }

  void accept() override;

 private:
  QCheckBox* use_all_;
  QDateTimeEdit* start_edit_;
  QDateTimeEdit* end_edit_;
};

}  // namespace skv::ui
