#include "ui/dialogs/sail_dialog.h"
#include "ui/dialogs/dialog_buttons.h"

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
  if (!metadata.is_object()) return absent;
  auto it = metadata.find(key);
  if (it == metadata.end()) return absent;
  if (!it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 180.0)));
}

QLabel* field_label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace

std::optional<std::int64_t> parse_sail_year(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

SailDialog::SailDialog(QWidget* parent, const SailInterface* sail) : QDialog(parent) {
  setObjectName("sail_dialog");
  setWindowTitle(sail ? "Edit Sail" : "Add Sail");
  setModal(true);
  setMinimumWidth(400);
  // Transparent labels: the main window's black background would otherwise show behind them.
  setStyleSheet(theme::dialog() + "QLabel { background-color: transparent; }");

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();

  name_ = new QLineEdit(this);
  name_->setObjectName("name_edit");
  type_ = new QComboBox(this);
  type_->setObjectName("type_combo");
  type_->setEditable(true);
  type_->addItems({QString::fromUtf8("génois"), "grand-voile", "spi", "foc", "tourmentin", "code 0"});
  area_ = new QDoubleSpinBox(this);
  area_->setObjectName("area_spin");
  area_->setDecimals(1);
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

  // Labels are the fields' buddies: assistive technology names each field by its label.
  struct Row {
    QString label;
    QWidget* field;
  };
  const Row rows[] = {{"Name:", name_},
                      {"Type:", type_},
                      {QString::fromUtf8("Area (m²):"), area_},
                      {"Manufacturer:", manufacturer_},
                      {"Year:", year_}};
  int r = 0;
  for (const Row& row : rows) {
    QLabel* l = field_label(row.label, this);
    l->setBuddy(row.field);
    grid->addWidget(l, r, 0);
    grid->addWidget(row.field, r, 1);
    ++r;
  }
  grid->addWidget(new QLabel("Sail used between", this), r++, 0, 1, 2);
  for (auto [text, spin] : {std::pair<const char*, QSpinBox*>{"min", angle_min_}, {"max", angle_max_}}) {
    QLabel* l = field_label(text, this);
    l->setBuddy(spin);
    grid->addWidget(l, r, 0);
    grid->addWidget(spin, r, 1);
    ++r;
  }
  layout->addLayout(grid);

  layout->addWidget(ok_cancel_buttons(this));

  if (sail) {
    name_->setText(QString::fromStdString(sail->name()));
    type_->setCurrentText(QString::fromStdString(sail->sail_type()));
    area_->setValue(sail->area());
    manufacturer_->setText(QString::fromStdString(sail->manufacturer()));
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
  v.angle_min_deg = std::min(angle_min_->value(), angle_max_->value());
  v.angle_max_deg = std::max(angle_min_->value(), angle_max_->value());
  return v;
}

}  // namespace skv::ui
