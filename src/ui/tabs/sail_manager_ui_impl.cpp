/*
 * Builds and drives the Sail Management tab. The build_ helpers create the widgets once,
 * connect_controls wires them, and update_ui redraws the sail list, the maneuver state and the
 * info text together. The sail inventory, configuration manager, path manager and maneuver-time
 * predictor come from the ServiceSet, and any of them may be null; set_services swaps all of them
 * at once and redraws. The tab owns the save-maneuver-times toggle and hands its state to the
 * configuration manager at setup, in set_config and on each service change. get_config and
 * set_config turn the toggle, the active sail ids and the maneuver mode into JSON and back.
 */
#include "ui/tabs/sail_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_parts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "config/path_manager_interface.h"
#include "core/logging_setup.h"
#include "sails/ai_maneuver_predictor_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "sails/sail_impl.h"
#include "sails/sail_inventory_interface.h"
#include "ui/qt_text.h"
#include "ui/dialogs/sail_dialog.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/lazy_list_model.h"
#include "ui/widgets/load_problems_label.h"
#include "ui/toggle_button.h"

namespace skv::ui {

using namespace sail_tab;

namespace {

constexpr const char* kLogger = "ui.implementations.sail_manager_ui_impl";

}  // namespace

// Non-finite input, or a magnitude of 9e18 or more, gives 0, which keeps the cast to long long in
// range; fractions of a second are truncated. Example: 90061 s gives 1 day, leaving 3661 s, which
// is 1 hour and 1 minute, so "1j 1h 1m".
std::string format_usage(double seconds) {
  long long total = 0;
  if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e18) total = static_cast<long long>(seconds);
  // Floor division, so a (damaged) negative usage still gives hours and minutes in range.
  auto floor_div = [](long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  // With floor division, -60 s gives days = -1 and rest = 86340, so the text is "-1j 23h 59m"
  // rather than a negative hour count.
  const long long days = floor_div(total, 86400);
  long long rest = total - days * 86400;
  const long long hours = rest / 3600;
  rest -= hours * 3600;
  const long long minutes = rest / 60;
  return std::to_string(days) + "j " + std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

// predictor_error_ is kept only when no predictor is given, so it is empty whenever a predictor
// exists.
SailManagerUIImpl::SailManagerUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      inventory_(services.sail_inventory),
      manager_(services.sail_config_manager),
      paths_(services.paths),
      predictor_(services.predictor),
      predictor_error_(services.predictor ? std::string() : services.predictor_error) {
  // The fallback text ensures a non-empty reason whenever the predictor is missing.
  if (!predictor_ && predictor_error_.empty()) predictor_error_ = "the maneuver-time predictor is not available";
  setup_ui();
}

// The join is required: destroying a std::thread that is still joinable calls std::terminate.
SailManagerUIImpl::~SailManagerUIImpl() {
  // A training in progress finishes first; its result is then dropped with this object.
  if (worker_.joinable()) worker_.join();
}

void SailManagerUIImpl::setup_ui() {
  QWidget* w = get_widget();
  w->setObjectName("sail_manager_tab");
  // The tab's sheet covers the lists, inputs and plain buttons inside it; labels get light text on
  // a transparent background.
  theme::style(w, theme::list() + theme::inputs() + theme::plain_button() +
                   "QLabel { color: #e0e0e0; background-color: transparent; }");
  auto* root = new QVBoxLayout(w);
  auto* title = new QLabel("Sail Management", w);
  title->setObjectName("sail_title");
  // As large as every other page's title: the crew finds the page by it at arm's length.
  theme::style(title, theme::title(theme::kOrange, 20, 5));
  root->addWidget(title);
  load_problems_ = new LoadProblemsLabel(w);
  root->addWidget(load_problems_);

  auto* panels = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  // The maneuver controls and the edit group keep their natural height, and the sail group takes
  // the left column's spare height. The left column and the prediction panel split the width
  // equally.
  left->addWidget(build_maneuver_control(w));
  left->addWidget(build_sail_group(w), 1);
  left->addWidget(build_edit_group(w));
  panels->addLayout(left, 1);
  panels->addWidget(build_prediction_panel(w), 1);
  root->addLayout(panels, 1);
  root->addWidget(build_info_panel(w));

  connect_controls();
  // Row colours are not in a sheet: both lists draw theirs again in the theme's.
  theme::on_change(this, [this] {
    sail_model_->restyle();
    target_model_->restyle();
  });
  // Problems from loading the inventory are shown, and logged, from the start.
  show_load_problems();
  // These run after the widgets exist, so they see the toggle's final text and style.
  update_toggle_look();
  size_save_toggle();
  if (manager_) {
    try {
      // The toggle is still unchecked here, so the manager starts from the same OFF state the
      // button shows.
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
      // The hand-over is retried at every End Maneuver.
    }
  }
  // Runs last, so the first draw sees the services and the toggle state set above.
  update_ui();
}

QGroupBox* SailManagerUIImpl::build_maneuver_control(QWidget* w) {
  QGroupBox* control = group("Maneuver Control", "maneuver_control_group", theme::kOrange, w);
  auto* control_row = new QHBoxLayout(control);
  start_button_ = button("Start Maneuver", "start_maneuver_button", control);
  // Green and red dark enough for their white text (4.5:1 and more).
  theme::style(start_button_, theme::button("#008000", "#2e7d32", "#1b5e20"));
  end_button_ = button("End Maneuver", "end_maneuver_button", control);
  theme::style(end_button_, theme::button("#d32f2f", "#c62828", "#b71c1c"));
  indicator_ = new QLabel(control);
  indicator_->setObjectName("maneuver_indicator");
  indicator_->setMinimumWidth(100);
  indicator_->setAlignment(Qt::AlignCenter);
  save_toggle_ = button("Save maneuver time: OFF", "save_maneuver_times_toggle", control);
  save_toggle_->setCheckable(true);
  save_toggle_->setToolTip("Toggle to save maneuver times (independent of Save Data)");
  // Start and End each get twice the toggle's share of spare width; the indicator gets none beyond
  // its 100 px minimum.
  control_row->addWidget(start_button_, 2);
  control_row->addWidget(end_button_, 2);
  control_row->addWidget(indicator_, 0);
  control_row->addWidget(save_toggle_, 1);
  return control;
}

QGroupBox* SailManagerUIImpl::build_sail_group(QWidget* w) {
  QGroupBox* sails = group("Sails", "sails_group", theme::kCyan, w);
  auto* sails_box = new QVBoxLayout(sails);
  sail_list_ = new QListView(sails);
  sail_list_->setObjectName("sail_list");
  sail_list_->setAccessibleName("Sails");
  sail_model_ = new LazyListModel(this);
  sail_model_->set_look(row_look);
  show_list(sail_list_, sail_model_);
  // Only one row of the sail list can be selected at a time.
  sail_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A check box that shows on the dark list (the style's own is dark grey on grey) and keeps off
  // the row's text, touch sizes or not.
  theme::style_as_given(sail_list_, [] { return theme::item_check_indicator("QListView"); });
  sail_list_->setMinimumHeight(80);
  sails_box->addWidget(sail_list_);
  return sails;
}

QGroupBox* SailManagerUIImpl::build_edit_group(QWidget* w) {
  QGroupBox* edit = group("Select Sail for Edit/Remove", "edit_group", theme::kOrange, w);
  auto* edit_box = new QVBoxLayout(edit);
  auto* combo_row = new QHBoxLayout();
  edit_combo_ = new QComboBox(edit);
  edit_combo_->setObjectName("edit_combo");
  edit_combo_->setAccessibleName("Sail for edit or remove");
  combo_model_ = new LazyListModel(this);
  // The combo has a model of its own, separate from the sail list's model.
  show_in(edit_combo_, combo_model_);
  select_button_ = button("Select", "select_button", edit);
  combo_row->addWidget(edit_combo_, 1);
  combo_row->addWidget(select_button_);
  auto* button_row = new QHBoxLayout();
  add_button_ = button("Add", "add_button", edit);
  edit_button_ = button("Edit", "edit_button", edit);
  remove_button_ = button("Remove", "remove_button", edit);
  for (QPushButton* b : {add_button_, edit_button_, remove_button_}) button_row->addWidget(b);
  edit_box->addLayout(combo_row);
  edit_box->addLayout(button_row);
  return edit;
}

QGroupBox* SailManagerUIImpl::build_prediction_panel(QWidget* w) {
  QGroupBox* prediction = group("Maneuver Time Prediction", "prediction_group", theme::kCyan, w);
  auto* prediction_box = new QVBoxLayout(prediction);
  // Long texts wrap, so that the predictor panel leaves the maneuver controls their width.
  auto* estimate_text = new QLabel("Estimated time to complete maneuver based on sail changes:", prediction);
  estimate_text->setWordWrap(true);
  prediction_box->addWidget(estimate_text);
  QGroupBox* predict = group("Predict", "predict_group", theme::kOrange, prediction);
  auto* predict_box = new QVBoxLayout(predict);
  auto* select_text = new QLabel("Select sails to predict maneuver time:", predict);
  select_text->setWordWrap(true);
  predict_box->addWidget(select_text);
  target_list_ = new QListView(predict);
  target_list_->setObjectName("target_list");
  target_list_->setAccessibleName("Target sails");
  target_model_ = new LazyListModel(this);
  target_model_->set_look(row_look);
  show_list(target_list_, target_model_);
  target_list_->setMinimumHeight(40);
  theme::style_as_given(target_list_, [] { return theme::item_check_indicator("QListView"); });
  // The target list takes the Predict group's spare height and starts at no less than 40 px.
  predict_box->addWidget(target_list_, 1);
  predict_button_ = button("Predict Maneuver Time", "predict_button", predict);
  theme::style(predict_button_, theme::button("#008080", "#007c7c", "#006666"));
  predict_button_->setToolTip("Predict maneuver time based on selected sails");
  predict_box->addWidget(predict_button_);
  // The Predict group and the results group share the panel's spare height equally.
  prediction_box->addWidget(predict, 1);
  QGroupBox* results = group("Results and Training", "results_group", theme::kOrange, prediction);
  auto* results_box = new QVBoxLayout(results);
  results_ = new QPlainTextEdit(results);
  results_->setObjectName("results_text");
  results_->setAccessibleName("Results");
  results_->setReadOnly(true);
  results_box->addWidget(results_, 1);
  results_box->addSpacing(5);
  train_button_ = button("Train AI Model", "train_button", results);
  theme::style(train_button_, theme::button("#4b0082", "#5c1a99", "#3a0066"));
  train_button_->setToolTip("Train an AI model to predict maneuver duration based on historical data");
  results_box->addWidget(train_button_);
  prediction_box->addWidget(results, 1);
  return prediction;
}

QTextEdit* SailManagerUIImpl::build_info_panel(QWidget* w) {
  info_ = new QTextEdit(w);
  info_->setObjectName("info_text");
  info_->setAccessibleName("Sail information");
  info_->setReadOnly(true);
  // Capped at 100 px so the sail panels keep most of the height.
  info_->setMaximumHeight(100);
  return info_;
}

void SailManagerUIImpl::connect_controls() {
  connect(start_button_, &QPushButton::clicked, this, [this] { start_maneuver(); });
  connect(end_button_, &QPushButton::clicked, this, [this] { end_maneuver(); });
  on_user_toggled(save_toggle_, this, [this](bool on) { on_save_toggle(on); });
  // The list handlers receive only the clicked row number.
  connect(sail_list_, &QListView::clicked, this, [this](const QModelIndex& i) { on_sail_item_clicked(i.row()); });
  // Check changes from both lists go to one handler, which is given the model that changed so it
  // can tell the sail list from the target list.
  connect(sail_model_, &LazyListModel::user_toggled, this, [this](int row) { on_item_check_changed(sail_model_, row); });
  connect(target_list_, &QListView::clicked, this, [this](const QModelIndex& i) { on_target_item_clicked(i.row()); });
  connect(target_model_, &LazyListModel::user_toggled, this,
          [this](int row) { on_item_check_changed(target_model_, row); });
  connect(select_button_, &QPushButton::clicked, this, [this] { select_from_combo(); });
  connect(add_button_, &QPushButton::clicked, this, [this] { add_sail(); });
  connect(edit_button_, &QPushButton::clicked, this, [this] { edit_selected(); });
  connect(remove_button_, &QPushButton::clicked, this, [this] { remove_selected(); });
  connect(predict_button_, &QPushButton::clicked, this, [this] { predict_maneuver_time(); });
  connect(train_button_, &QPushButton::clicked, this, [this] { train_model(); });
}

void SailManagerUIImpl::size_save_toggle() {
  // The size hint measures the text in the regular weight the style sheet then makes bold:
  // wide enough for either text in bold, so the row's stretch never clips it.
  save_toggle_->ensurePolished();
  QFont bold = save_toggle_->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // The width is the longer of the two labels in bold, plus 24 px (2 * 8 + 8).
  save_toggle_->setMinimumWidth(std::max(fm.horizontalAdvance("Save maneuver time: OFF"),
                                         fm.horizontalAdvance("Save maneuver time: ON")) + 2 * 8 + 8);
}

// setup_ui, set_config and set_services all end here.
void SailManagerUIImpl::update_ui() {
  update_sail_list();
  update_maneuver_state();
  update_info_text();
}

// Each active sail becomes an object with id, name, type, area, manufacturer and year, in the
// order active_sails_in_order gives. A missing year becomes JSON null.
Json SailManagerUIImpl::get_active_sails() const {
  Json out = Json::array();
  for (SailInterface* s : active_sails_in_order()) {
    Json o = Json::object();
    o["id"] = s->id();
    o["name"] = s->name();
    o["type"] = s->sail_type();
    o["area"] = s->area();
    o["manufacturer"] = s->manufacturer();
    o["year"] = s->year() ? Json(*s->year()) : Json(nullptr);
    out.push_back(std::move(o));
  }
  return out;
}

Json SailManagerUIImpl::get_config() const {
  Json cfg = Json::object();
  // Without a manager, the mode is reported as false.
  cfg["in_maneuver_mode"] = manager_ ? manager_->in_maneuver_mode() : false;
  Json ids = Json::array();
  // The ids come from get_active_sails, so they follow its order.
  for (const auto& s : get_active_sails()) ids.push_back(s["id"]);
  cfg["active_sail_ids"] = std::move(ids);
  cfg["save_maneuver_times"] = save_toggle_->isChecked();
  return cfg;
}

void SailManagerUIImpl::set_config(const Json& config) {
  // Without a manager, or with a config that is not an object, the call changes nothing and does
  // not redraw.
  if (!manager_ || !config.is_object()) return;
  try {
    // An absent key keeps the toggle as it is, as for every key of every tab.
    if (auto it = config.find("save_maneuver_times"); it != config.end() && it->is_boolean())
      set_checked_quietly(save_toggle_, it->get<bool>());
    // The look is refreshed even when the key is absent.
    update_toggle_look();
    try {
      // The manager gets the toggle's state on every set_config; a failure is ignored here as at
      // setup.
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
    }
    if (auto it = config.find("active_sail_ids"); it != config.end() && it->is_array()) {
      std::vector<std::string> ids;
      for (const auto& v : *it)
        if (v.is_string()) ids.push_back(v.get<std::string>());
      const auto stay = config.find("in_maneuver_mode");
      const bool stay_in_maneuver = stay != config.end() && stay->is_boolean() && stay->get<bool>();
      // The active sails are set inside maneuver mode, which is entered if needed and left again
      // unless in_maneuver_mode is true. Example: {"active_sail_ids": ["a"]} with the manager idle
      // starts a maneuver, sets ["a"] and ends it. An absent or non-boolean in_maneuver_mode
      // counts as false, so this also ends a maneuver that was already under way.
      if (!manager_->in_maneuver_mode()) manager_->start_maneuver();
      manager_->set_active_sails(ids);
      if (!stay_in_maneuver) manager_->end_maneuver();
    }
  } catch (const std::exception& e) {
    // A failure skips the rest of the configuration and is logged; the redraw below still runs.
    logger()->error("Sail Manager: cannot apply the stored configuration: {}", e.what());
  }
  update_ui();
}

void SailManagerUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  inventory_ = services.sail_inventory;
  manager_ = services.sail_config_manager;
  paths_ = services.paths;
  predictor_ = services.predictor;
  // The predictor error is worked out the same way as in the constructor.
  predictor_error_ = predictor_ ? std::string() : services.predictor_error;
  if (!predictor_ && predictor_error_.empty()) predictor_error_ = "the maneuver-time predictor is not available";
  if (manager_) {
    try {
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
    }
  }
  // Results shown under the previous services are cleared.
  results_->clear();
  update_ui();
  // Problems are reloaded from the new inventory.
  show_load_problems();
}

void SailManagerUIImpl::show_load_problems() {
  // Without an inventory the problem list is empty, and without a path manager the file name is
  // "".
  const std::vector<std::string> problems = inventory_ ? inventory_->load_problems() : std::vector<std::string>{};
  const std::string file = paths_ ? paths_->get_sail_inventory_file_path() : std::string();
  // Each problem is logged as a warning together with the inventory file, and the label receives
  // the same list.
  for (const std::string& p : problems) logger()->warn("Sail inventory {}: {}", file, p);
  load_problems_->set_problems(file, problems);
}

}  // namespace skv::ui
