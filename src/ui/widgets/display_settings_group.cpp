/*
 * Builds the three display controls and keeps them two-way with theme::settings(). show_settings
 * copies the current settings into the controls while showing_ is set, so the change signals that
 * this copying fires are ignored. Any real user change goes through change(). change() starts from
 * the current settings, swaps in what the controls hold, and hands the result to
 * change_display_settings together with paths_. A change made elsewhere comes back through
 * theme::on_change and is shown again.
 */
#include "ui/widgets/display_settings_group.h"

#include <QGridLayout>
#include <QLabel>

#include "ui/display_settings_store.h"
#include "ui/theme.h"

namespace skv::ui {

DisplaySettingsGroup::DisplaySettingsGroup(std::shared_ptr<PathManagerInterface> paths, QWidget* parent)
    : QGroupBox("Display", parent), paths_(std::move(paths)) {
  setObjectName("display_group");
  theme::style(this, theme::group_box(theme::kCyan, "QGroupBox#display_group") + theme::check_indicator() +
                         "QCheckBox { color: #e0e0e0; background: transparent; spacing: 8px; }"
                         "QLabel { color: #e0e0e0; font-weight: bold; background: transparent; }");
  // Two rows, the switch beside the theme: the group sits under the identification fields and
  // must leave them room at 1280 x 800 with touch sizes on.
  auto* form = new QGridLayout(this);
  // Column 1 takes the spare width, so the combo boxes grow and the labels and the switch keep
  // their natural size.
  form->setColumnStretch(1, 1);

  theme_ = new QComboBox(this);
  theme_->setObjectName("theme_choice");
  theme_->addItem("Day", "day");
  theme_->addItem("Night (red on black)", "night");
  theme_->addItem("Sun (high contrast)", "sun");
  auto* theme_label = new QLabel("Theme:", this);
  theme_label->setBuddy(theme_);
  form->addWidget(theme_label, 0, 0);
  form->addWidget(theme_, 0, 1);

  position_ = new QComboBox(this);
  position_->setObjectName("position_format_choice");
  position_->addItem("Decimal degrees, as recorded", "decimal");
  position_->addItem(QString::fromUtf8("Degrees and minutes (47°34.970'N)"), "dm");
  position_->addItem("Decimal degrees, 5 places (47.58283)", "decimal5");
  auto* position_label = new QLabel("Positions:", this);
  position_label->setBuddy(position_);
  form->addWidget(position_label, 1, 0);
  // The positions combo spans columns 1 and 2, because row 1 has no switch in column 2.
  form->addWidget(position_, 1, 1, 1, 2);

  touch_ = new QCheckBox("Touch-sized controls", this);
  touch_->setObjectName("touch_switch");
  touch_->setToolTip("Rows, buttons, fields and check boxes at least 44 px high, for a finger");
  form->addWidget(touch_, 0, 2);

  // The controls are filled before the signals are connected, so showing the stored settings does
  // not write them back.
  show_settings();
  connect(theme_, &QComboBox::currentIndexChanged, this, [this] { change(); });
  connect(position_, &QComboBox::currentIndexChanged, this, [this] { change(); });
  // Toggled, not clicked: the keyboard and assistive technology flip it too.
  connect(touch_, &QCheckBox::toggled, this, [this] { change(); });
  // Keeps the controls in step with settings changed outside this group, such as by the night
  // switch.
  theme::on_change(this, [this] { show_settings(); });
}

void DisplaySettingsGroup::show_settings() {
  // Guard: each setCurrentIndex and setChecked below fires a change signal, and change() returns
  // early while this flag is set.
  showing_ = true;
  const DisplaySettings& s = theme::settings();
  // Item data holds the names that display_theme_name and position_format_name produce; a name
  // with no matching item gives index -1, which leaves the combo showing nothing.
  theme_->setCurrentIndex(theme_->findData(QString::fromUtf8(display_theme_name(s.theme).data())));
  position_->setCurrentIndex(position_->findData(QString::fromUtf8(position_format_name(s.position_format).data())));
  touch_->setChecked(s.touch);
  showing_ = false;
}

void DisplaySettingsGroup::change() {
  if (showing_) return;
  // Starts from the current settings, so fields this group does not edit keep their values.
  DisplaySettings next = theme::settings();
  // Item data that does not parse leaves that field at its current value.
  if (const auto t = parse_display_theme(theme_->currentData().toString().toStdString())) next.theme = *t;
  if (const auto f = parse_position_format(position_->currentData().toString().toStdString()))
    next.position_format = *f;
  next.touch = touch_->isChecked();
  // paths_ may be null; the change then applies for this session only.
  change_display_settings(next, paths_.get(), this);
}

}  // namespace skv::ui
