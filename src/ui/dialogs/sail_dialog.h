#pragma once
// The modal dialog that adds or edits one sail. GUI thread only.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace skv {
class SailInterface;
}

namespace skv::ui {

struct SailDialogValues {
  std::string name;  // as typed: not trimmed, may be empty
  std::string type;  // as typed or chosen
  double area = 0.0;
  std::string manufacturer;
  // The whole number in the Year field; null when blank or not a whole number.
  std::optional<std::int64_t> year;
  // Whole degrees 0..180, min <= max (the dialog swaps them when entered the other way).
  int angle_min_deg = 0;
  int angle_max_deg = 180;
};

class SailDialog : public QDialog {
  Q_OBJECT
 public:
  // "Add Sail" with empty fields when sail is null; "Edit Sail" filled from it otherwise.
  explicit SailDialog(QWidget* parent = nullptr, const SailInterface* sail = nullptr);

  SailDialogValues values() const;

  QLineEdit* name_edit() const { return name_; }
  QComboBox* type_combo() const { return type_; }
  QDoubleSpinBox* area_spin() const { return area_; }
  QLineEdit* manufacturer_edit() const { return manufacturer_; }
  QLineEdit* year_edit() const { return year_; }
  QSpinBox* angle_min_spin() const { return angle_min_; }
  QSpinBox* angle_max_spin() const { return angle_max_; }

 private:
  QLineEdit* name_ = nullptr;
  QComboBox* type_ = nullptr;
  QDoubleSpinBox* area_ = nullptr;
  QLineEdit* manufacturer_ = nullptr;
  QLineEdit* year_ = nullptr;
  QSpinBox* angle_min_ = nullptr;
  QSpinBox* angle_max_ = nullptr;
};

// The year as the dialog reads it: the whole number in the text (blanks around it allowed),
// or null for a blank text or anything that is not a whole number.
std::optional<std::int64_t> parse_sail_year(const QString& text);

}  // namespace skv::ui
