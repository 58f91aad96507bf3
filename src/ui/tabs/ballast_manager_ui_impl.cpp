/*
 * The Ballast Manager tab lists the inventory's tanks, drives the selected tank's volume with a
 * slider and Full/Empty buttons, and charts every tank. A slider move sets the tank's volume at
 * once but defers the inventory save until the slider rests for kSaveQuietMs or is released.
 * Selection changes, list rebuilds, service changes and destruction first flush that pending save,
 * so no drag position is lost. Full, Empty and the by-id operations save at once. Add, edit and
 * removal drop the pending save, because the inventory call has already written the file.
 */
#include "ui/tabs/ballast_manager_ui_impl.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <filesystem>

#include "ballast/ballast_impl.h"
#include "ballast/ballast_inventory_interface.h"
#include "config/path_manager_interface.h"
#include "core/logging_setup.h"
#include "ui/qt_text.h"
#include "ui/dialogs/ballast_dialog.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/ballast_chart_widget.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.ballast_manager_ui_impl";


// The %1 to %4 placeholders take theme colours; group box, list and button rules are appended
// after the tab's own rules.
QString tab_style() {
  return QString("QWidget#ballast_manager_tab { background-color: %1; color: %2; }"
                 "QLabel { color: %2; background-color: transparent; }"
                 "QSlider::groove:horizontal { background: %3; height: 8px; border-radius: 4px; }"
                 "QSlider::handle:horizontal { background: %4; width: 16px; margin: -5px 0; border-radius: 8px; }"
                 "QSlider::handle:horizontal:disabled { background: #555555; }")
             .arg(theme::kGroupBackground, theme::kText, theme::kField, theme::kCyan) +
         theme::group_box_centred(theme::kCyan) + theme::list() + theme::plain_button() +
         "QPushButton:disabled { color: #777777; }";
}

}  // namespace

// Formats a double with to_chars' shortest round-trip digits. Fixed notation is used for
// magnitudes from 1e-4 up to but not including 1e16, and scientific notation outside that range.
// For example, 0.5 gives "0.5" and 1e20 gives "1e+20". Zero keeps its sign, and nan and the
// infinities are spelled out.
std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  const double a = std::fabs(value);
  const bool exponent = a >= 1e16 || a < 1e-4;
  const auto r = std::to_chars(buf, buf + sizeof buf, value,
                               exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, r.ptr);
  // Fixed output of an integral value has no point, so ".0" is appended: 200 becomes "200.0".
  // Scientific output is left as to_chars wrote it.
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The data dir is empty without a path manager. The inventory may be null, in which case the list
// and chart stay empty and the actions return early. setup_ui runs last, after the timer is wired.
BallastManagerUIImpl::BallastManagerUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      inventory_(services.ballast_inventory) {
  // Single-shot and restarted by every slider move, so it fires once, kSaveQuietMs after the last
  // move.
  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveQuietMs);
  // Never early: a coarse timer may fire up to 5 % before the interval, while the slider may still move.
  save_timer_.setTimerType(Qt::PreciseTimer);
  connect(&save_timer_, &QTimer::timeout, this, [this] { flush_pending_save(); });
  setup_ui();
}

// The pending save is flushed before the inventory is replaced, so a drag still in progress is
// written to the inventory it was made on.
void BallastManagerUIImpl::set_services(const ServiceSet& services) {
  flush_pending_save();
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  inventory_ = services.ballast_inventory;
  update_ui();
}

BallastManagerUIImpl::~BallastManagerUIImpl() {
  // The last position of a drag is written, not lost with the tab.
  flush_pending_save();
}

// Places the list group and the control group side by side above the status chart, with the chart
// given three times the stretch. It ends by filling the list and the chart.
void BallastManagerUIImpl::setup_ui() {
  QWidget* w = get_widget();
  w->setObjectName("ballast_manager_tab");
  w->setAttribute(Qt::WA_StyledBackground, true);
  w->setStyleSheet(tab_style());
  auto* root = new QVBoxLayout(w);

  auto* top = new QHBoxLayout();
  auto* list_group = new QGroupBox("Ballast List", w);
  list_group->setMaximumHeight(220);
  auto* list_box = new QVBoxLayout(list_group);
  list_ = new QListWidget(list_group);
  list_->setObjectName("ballast_list");
  list_->setAccessibleName("Ballast List");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumHeight(100);
  list_->setMaximumHeight(150);
  list_box->addWidget(list_);
  auto* list_buttons = new QHBoxLayout();
  add_button_ = new QPushButton("Add Ballast", list_group);
  add_button_->setObjectName("add_ballast_button");
  edit_button_ = new QPushButton("Edit Ballast", list_group);
  edit_button_->setObjectName("edit_ballast_button");
  remove_button_ = new QPushButton("Remove Ballast", list_group);
  remove_button_->setObjectName("remove_ballast_button");
  for (QPushButton* b : {add_button_, edit_button_, remove_button_}) list_buttons->addWidget(b);
  list_box->addLayout(list_buttons);
  top->addWidget(list_group);

  auto* control_group = new QGroupBox("Ballast Control", w);
  control_group->setMaximumHeight(220);
  auto* control_box = new QVBoxLayout(control_group);
  info_ = new QLabel("No ballast selected", control_group);
  info_->setObjectName("ballast_info");
  info_->setTextFormat(Qt::PlainText);  // tank names are the crew's text
  info_->setWordWrap(true);
  control_box->addWidget(info_);
  auto* volume_row = new QHBoxLayout();
  auto* volume_label = new QLabel("Volume:", control_group);
  slider_ = new QSlider(Qt::Horizontal, control_group);
  slider_->setObjectName("volume_slider");
  // The slider's value is a percentage of the selected tank's capacity.
  slider_->setRange(0, 100);
  volume_label->setBuddy(slider_);  // the slider is named "Volume:" for assistive technology
  percent_ = new QLabel("0%", control_group);
  percent_->setObjectName("volume_percent");
  percent_->setMinimumWidth(40);
  volume_row->addWidget(volume_label);
  volume_row->addWidget(slider_, 1);
  volume_row->addWidget(percent_);
  control_box->addLayout(volume_row);
  auto* fill_row = new QHBoxLayout();
  full_button_ = new QPushButton("Full", control_group);
  full_button_->setObjectName("full_button");
  empty_button_ = new QPushButton("Empty", control_group);
  empty_button_->setObjectName("empty_button");
  fill_row->addWidget(full_button_);
  fill_row->addWidget(empty_button_);
  control_box->addLayout(fill_row);
  top->addWidget(control_group);
  root->addLayout(top, 1);

  auto* status_group = new QGroupBox("Ballast Status", w);
  auto* status_box = new QVBoxLayout(status_group);
  chart_ = new BallastChartWidget(status_group);
  status_box->addWidget(chart_);
  root->addWidget(status_group, 3);

  // valueChanged reaches on_slider_moved_by_hand only for moves by hand, because every
  // programmatic set goes through set_slider_quietly. Release saves immediately instead of waiting
  // for the timer.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { on_selection_changed(); });
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { on_slider_moved_by_hand(v); });
  connect(slider_, &QSlider::sliderReleased, this, [this] { flush_pending_save(); });
  connect(add_button_, &QPushButton::clicked, this, [this] { add_ballast(); });
  connect(edit_button_, &QPushButton::clicked, this, [this] { edit_selected(); });
  connect(remove_button_, &QPushButton::clicked, this, [this] { remove_selected(); });
  connect(full_button_, &QPushButton::clicked, this, [this] { fill_selected(true); });
  connect(empty_button_, &QPushButton::clicked, this, [this] { fill_selected(false); });

  update_ballast_list();
  update_visualization();
}

void BallastManagerUIImpl::update_ui() {
  update_ballast_list();
  update_visualization();
}

// Flushes first, because rebuilding loses the selection the pending save belongs to. The blocker
// stops clear() and addItem from firing on_selection_changed once per item. After the rebuild
// nothing is selected, so the controls are reset.
void BallastManagerUIImpl::update_ballast_list() {
  flush_pending_save();
  {
    const QSignalBlocker block(list_);
    list_->clear();
    if (inventory_) {
      for (BallastInterface* t : inventory_->get_all_ballasts()) {
        // Shown as "name (position)"; the id in UserRole is what selected_id reads back.
        auto* item = new QListWidgetItem(q(t->name() + " (" + t->position() + ")"));
        item->setData(Qt::UserRole, q(t->id()));
        list_->addItem(item);
      }
    }
  }
  reset_controls();
}

// Rebuilt from every tank on each call, so the chart always matches the inventory as a whole.
void BallastManagerUIImpl::update_visualization() {
  charts::BallastChartModel model;
  if (inventory_)
    for (BallastInterface* t : inventory_->get_all_ballasts())
      model.tanks.push_back({t->name(), t->capacity(), t->current_volume(), t->get_full_percentage()});
  chart_->set_model(std::move(model));
}

// The list is single-selection, so the first selected item is the only one. The result is empty
// when nothing is selected.
std::string BallastManagerUIImpl::selected_id() const {
  const auto items = list_->selectedItems();
  if (items.isEmpty()) return {};
  return items.first()->data(Qt::UserRole).toString().toStdString();
}

// Null when nothing is selected or there is no inventory; otherwise whatever get_ballast returns
// for the id.
BallastInterface* BallastManagerUIImpl::selected_tank() const {
  const std::string id = selected_id();
  return id.empty() || !inventory_ ? nullptr : inventory_->get_ballast(id);
}

// The label is read back from the slider, not from the argument, so a clamped value shows as the
// slider holds it: 150 shows "100%".
void BallastManagerUIImpl::set_slider_quietly(int value) {
  const QSignalBlocker block(slider_);
  slider_->setValue(value);
  percent_->setText(QString("%1%").arg(slider_->value()));
}

// Leaves only Add enabled, since every other action needs a selected tank.
void BallastManagerUIImpl::reset_controls() {
  info_->setText("No ballast selected");
  set_slider_quietly(0);
  slider_->setEnabled(false);
  for (QPushButton* b : {full_button_, empty_button_, edit_button_, remove_button_}) b->setEnabled(false);
}

void BallastManagerUIImpl::show_tank_info() {
  BallastInterface* t = selected_tank();
  if (!t) {
    info_->setText("No ballast selected");
    return;
  }
  // The first arg fills %1 to %4 with plain strings, and the next two calls fill %5 and %6 in
  // turn. A 200 L tank holding 50 L reads "Capacity: 200.0 L", "Current Volume: 50.0 L (25.0%)".
  info_->setText(QString("Name: %1\nPosition: %2\nCapacity: %3 L\nCurrent Volume: %4 L (%5%)\nState: %6")
                     .arg(q(t->name()), q(t->position()), q(shortest_decimal(t->capacity())),
                          q(shortest_decimal(t->current_volume())))
                     .arg(t->get_full_percentage(), 0, 'f', 1)
                     .arg(q(t->state())));
}

void BallastManagerUIImpl::on_selection_changed() {
  flush_pending_save();
  BallastInterface* t = selected_tank();
  if (!t) {
    reset_controls();
    return;
  }
  show_tank_info();
  slider_->setEnabled(true);
  // Shows the level only: selecting never changes the tank's volume.
  set_slider_quietly(static_cast<int>(std::trunc(t->get_full_percentage())));
  for (QPushButton* b : {full_button_, empty_button_, edit_button_, remove_button_}) b->setEnabled(true);
}

// The volume becomes value / 100 × capacity. For example, 40 on a 250 L tank sets 100 L. The file
// write waits for the timer or the release.
void BallastManagerUIImpl::on_slider_moved_by_hand(int value) {
  percent_->setText(QString("%1%").arg(value));
  BallastInterface* t = selected_tank();
  if (!t) return;
  t->set_volume(value / 100.0 * t->capacity());
  save_pending_ = true;
  save_timer_.start();  // restarts: written once the slider rests (or at once on release)
  show_tank_info();
  update_visualization();
}

// Stopping the timer first keeps a queued timeout from saving a second time.
void BallastManagerUIImpl::save_now() {
  save_timer_.stop();
  save_pending_ = false;
  if (inventory_) inventory_->save_inventory();
}

void BallastManagerUIImpl::flush_pending_save() {
  if (save_pending_) save_now();
}

// Sets the volume to the full capacity or to 0 and saves immediately. The slider is then set
// quietly to match.
void BallastManagerUIImpl::fill_selected(bool full) {
  BallastInterface* t = selected_tank();
  if (!t) return;
  t->set_volume(full ? t->capacity() : 0.0);
  save_now();
  set_slider_quietly(full ? 100 : 0);
  show_tank_info();
  update_visualization();
}

// Only moves the slider when the changed tank is the selected one. The info panel always shows the
// selected tank, whichever tank changed.
void BallastManagerUIImpl::full_ballast(const std::string& id, double amount) {
  BallastInterface* t = inventory_ ? inventory_->get_ballast(id) : nullptr;
  if (!t) return;
  t->full(amount);
  save_now();
  if (t == selected_tank()) set_slider_quietly(static_cast<int>(std::trunc(t->get_full_percentage())));
  show_tank_info();
  update_visualization();
}

void BallastManagerUIImpl::empty_ballast(const std::string& id, double amount) {
  BallastInterface* t = inventory_ ? inventory_->get_ballast(id) : nullptr;
  if (!t) return;
  t->empty(amount);
  save_now();
  if (t == selected_tank()) set_slider_quietly(static_cast<int>(std::trunc(t->get_full_percentage())));
  show_tank_info();
  update_visualization();
}

// The slider is left alone, because only the state changed and not the volume.
void BallastManagerUIImpl::set_ballast_state(const std::string& id, const std::string& state) {
  BallastInterface* t = inventory_ ? inventory_->get_ballast(id) : nullptr;
  if (!t) return;
  t->set_state(state);
  save_now();
  show_tank_info();
  update_visualization();
}

// A new tank always starts empty, at volume 0.0, whatever the dialog held.
void BallastManagerUIImpl::add_ballast() {
  if (!inventory_) return;
  BallastDialog dialog(get_widget());
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  const BallastDialogValues v = dialog.values();
  inventory_->add_ballast(std::make_unique<BallastImpl>(v.name, v.capacity, 0.0, v.position));
  save_timer_.stop();
  save_pending_ = false;  // the add wrote the whole inventory
  update_ballast_list();
  update_visualization();
}

void BallastManagerUIImpl::edit_selected() {
  const std::string id = selected_id();
  if (id.empty()) {
    show_warning(get_widget(), "No Selection", "Please select a ballast to edit");
    return;
  }
  edit_ballast(id);
}

// Any failure after the dialog is thrown and reported in one critical message box. The tank is
// looked up again after the modal dialog, and a missing tank is reported the same way. Name and
// position are set on the tank directly, while the capacity goes through update_ballast.
void BallastManagerUIImpl::edit_ballast(const std::string& id) {
  if (!inventory_) {
    show_warning(get_widget(), "Error", "Ballast inventory not initialized");
    return;
  }
  BallastInterface* t = inventory_->get_ballast(id);
  if (!t) {
    show_warning(get_widget(), "Error", QString("Ballast with ID %1 not found").arg(q(id)));
    return;
  }
  BallastDialog dialog(get_widget(), t);
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  const BallastDialogValues v = dialog.values();
  try {
    t = inventory_->get_ballast(id);
    if (!t) throw std::runtime_error("the ballast was removed meanwhile");
    t->set_name(v.name);
    t->set_position(v.position);  // as typed; the next load lower-cases it
    // The capacity goes through the inventory: it lowers the volume to it when above, recomputes
    // the state and writes the file once.
    if (!inventory_->update_ballast(id, Json{{"capacity", v.capacity}}))
      throw std::runtime_error("the capacity could not be applied");
    save_timer_.stop();
    save_pending_ = false;
    update_ui();
    // Raised only after the list and chart are rebuilt, so listeners see the tab already updated.
    raise(events::BallastEdited{id});
    show_information(get_widget(), "Success", QString("Ballast '%1' updated successfully").arg(q(v.name)));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to update ballast: ") + QString::fromUtf8(e.what()));
  }
}

// The id is taken before the question is asked, and the removal is made by id only after the crew
// confirms.
void BallastManagerUIImpl::remove_selected() {
  BallastInterface* t = selected_tank();
  if (!t) return;
  const std::string id = t->id();
  if (ask_question(get_widget(), "Remove Ballast",
                   QString("Are you sure you want to remove the ballast '%1'?").arg(q(t->name()))))
    remove_ballast(id);
}

// Does nothing when there is no inventory or the inventory refuses the removal. In both cases the
// list and chart are left untouched.
void BallastManagerUIImpl::remove_ballast(const std::string& id) {
  if (!inventory_ || !inventory_->remove_ballast(id)) return;
  save_timer_.stop();
  save_pending_ = false;  // the removal wrote the whole inventory
  update_ballast_list();
  update_visualization();
  reset_controls();
}

// One to_dict object per tank, in inventory order. Without an inventory the result is an empty
// array.
Json BallastManagerUIImpl::get_ballast_status() const {
  Json out = Json::array();
  if (inventory_)
    for (BallastInterface* t : inventory_->get_all_ballasts()) out.push_back(t->to_dict());
  return out;
}

Json BallastManagerUIImpl::get_config() const {
  return Json{{"enabled", is_enabled()}, {"ballasts", get_ballast_status()}};
}

// Input that is not an object is ignored. Only a boolean "enabled" is applied, and any "ballasts"
// key is not read back. The tab is refreshed either way.
void BallastManagerUIImpl::set_config(const Json& config) {
  if (!config.is_object()) return;
  if (auto it = config.find("enabled"); it != config.end() && it->is_boolean()) set_enabled(it->get<bool>());
  update_ui();
}

}  // namespace skv::ui
