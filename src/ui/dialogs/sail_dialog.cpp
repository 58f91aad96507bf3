/*
 * Builds the add/edit sail dialog from the shared dialog parts, fills it from an existing sail
 * when one is given, and reads the fields back as SailDialogValues. Two helpers carry values
 * across: stored_angle turns the metadata's angle entries into spin box values on loading, and
 * parse_sail_year turns the Year text into an optional number on reading.
 */
#include "ui/dialogs/sail_dialog.h"
#include "ui/dialogs/dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "sails/sail_interface.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// A stored angle as the spin box shows it: numbers rounded to whole degrees, anything else
// (null, text, a list) as 0.
int stored_angle(const Json& metadata, const char* key, int absent) {
  // Without an object, or without the key, the caller's default comes back: 0 for the minimum, 180
  // for the maximum. Numbers are clamped before rounding, so 95.6 gives 96, -10 gives 0 and 200
  // gives 180; NaN or infinity gives 0.
  if (!metadata.is_object()) return absent;
  auto it = metadata.find(key);
  if (it == metadata.end()) return absent;
  if (!it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 180.0)));
}

}  // namespace

std::optional<std::int64_t> parse_sail_year(const QString& text) {
  // " 2019 " gives 2019, "0" gives 0, and "2019a", "20.5" and "" give no value. A number too large
  // for a 64-bit integer also fails the conversion and gives no value.
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

SailDialog::SailDialog(QWidget* parent, const SailInterface* sail) : QDialog(parent) {
  frame_edit_dialog(this, "sail_dialog", sail ? "Edit Sail" : "Add Sail");

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();

  name_ = new QLineEdit(this);
  name_->setObjectName("name_edit");
  type_ = new QComboBox(this);
  type_->setObjectName("type_combo");
  // Editable, so a type outside the list can be typed. values() reads whatever text is shown,
  // listed or not.
  type_->setEditable(true);
  type_->addItems({QString::fromUtf8("génois"), "grand-voile", "spi", "foc", "tourmentin", "code 0"});
  area_ = new QDoubleSpinBox(this);
  area_->setObjectName("area_spin");
  area_->setDecimals(1);
  // An existing sail's area outside 0..500 is clamped by the spin box when it is loaded, and it is
  // shown with one decimal.
  area_->setRange(0.0, 500.0);
  manufacturer_ = new QLineEdit(this);
  manufacturer_->setObjectName("manufacturer_edit");
  year_ = new QLineEdit(this);
  year_->setObjectName("year_edit");
  angle_min_ = new QSpinBox(this);
  angle_min_->setObjectName("angle_min_spin");
  angle_min_->setRange(0, 180);
  angle_min_->setSuffix(QString::fromUtf8("°"));
  angle_min_->setValue(0);
  angle_max_ = new QSpinBox(this);
  angle_max_->setObjectName("angle_max_spin");
  angle_max_->setRange(0, 180);
  angle_max_->setSuffix(QString::fromUtf8("°"));
  angle_max_->setValue(180);

  int r = 0;
  add_field_row(grid, r, "Name:", name_);
  add_field_row(grid, r, "Type:", type_);
  add_field_row(grid, r, QString::fromUtf8("Area (m²):"), area_);
  add_field_row(grid, r, "Manufacturer:", manufacturer_);
  add_field_row(grid, r, "Year:", year_);
  // The heading spans both columns, and r is advanced by hand because add_field_row is not used
  // for it.
  grid->addWidget(new QLabel("Sail used between", this), r++, 0, 1, 2);
  add_field_row(grid, r, "min", angle_min_);
  add_field_row(grid, r, "max", angle_max_);
  layout->addLayout(grid);

  layout->addWidget(ok_cancel_buttons(this));

  // With no sail, the fields keep their construction values: empty texts, area 0, and the angles
  // at 0 and 180.
  if (sail) {
    name_->setText(QString::fromStdString(sail->name()));
    type_->setCurrentText(QString::fromStdString(sail->sail_type()));
    area_->setValue(sail->area());
    manufacturer_->setText(QString::fromStdString(sail->manufacturer()));
    // A stored year of 0, like a missing one, leaves the field blank. Accepting unchanged then
    // gives no year rather than 0.
    if (sail->year() && *sail->year() != 0) year_->setText(QString::number(*sail->year()));
    angle_min_->setValue(stored_angle(sail->metadata(), "angle_min_deg", 0));
    angle_max_->setValue(stored_angle(sail->metadata(), "angle_max_deg", 180));
  }
}

SailDialogValues SailDialog::values() const {
  SailDialogValues v;
  v.name = name_->text().toStdString();
  v.type = type_->currentText().toStdString();
  v.area = area_->value();
  v.manufacturer = manufacturer_->text().toStdString();
  v.year = parse_sail_year(year_->text());
  // Reversed entries are put in order: a min of 120 and a max of 40 give 40 and 120. Equal values
  // stay equal.
  v.angle_min_deg = std::min(angle_min_->value(), angle_max_->value());
  v.angle_max_deg = std::max(angle_min_->value(), angle_max_->value());
  return v;
}

}  // namespace skv::ui
