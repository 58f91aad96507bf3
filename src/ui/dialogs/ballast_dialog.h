#pragma once
// The modal dialog that adds or edits one ballast tank. GUI thread only.

#include <QDialog>

#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace skv {
class BallastInterface;
}

namespace skv::ui {

struct BallastDialogValues {
  std::string name;      // as typed
  double capacity = 0.0;  // litres, 0..10000
  std::string position;  // as typed or chosen
};

class BallastDialog : public QDialog {
  Q_OBJECT
 public:
  // "Add Ballast" with empty fields when tank is null; "Edit Ballast" filled from it otherwise.
  explicit BallastDialog(QWidget* parent = nullptr, const BallastInterface* tank = nullptr);

  BallastDialogValues values() const;

  QLineEdit* name_edit() const { return name_; }
  QDoubleSpinBox* capacity_spin() const { return capacity_; }
  QComboBox* position_combo() const { return position_; }

 private:
  QLineEdit* name_ = nullptr;
  QDoubleSpinBox* capacity_ = nullptr;
  QComboBox* position_ = nullptr;
};

}  // namespace skv::ui
