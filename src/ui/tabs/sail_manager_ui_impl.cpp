#include "ui/tabs/sail_manager_ui_impl.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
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
#include "ui/dialogs/sail_dialog.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/toggle_button.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.sail_manager_ui_impl";
constexpr int kIdRole = Qt::UserRole;
constexpr int kBaseLabelRole = Qt::UserRole + 1;
const QString kActivePrefix = QString::fromUtf8("✓ ACTIVE - ");

QString q(const std::string& s) { return QString::fromStdString(s); }

QString base_label(const SailInterface& sail) {
  return q(sail.name() + " (" + sail.sail_type() + ") - " + format_usage(sail.usage_seconds()));
}

// The row's look follows its check state (both lists): bright green with a mark when chosen.
void apply_item_selection_style(QListWidgetItem* item) {
  QString base = item->data(kBaseLabelRole).toString();
  if (base.isEmpty()) {
    base = item->text();
    if (base.startsWith(kActivePrefix)) base = base.mid(kActivePrefix.size());
  }
  QFont font = item->font();
  if (item->checkState() == Qt::Checked) {
    item->setBackground(QColor("#32CD32"));
    item->setForeground(QColor("#000000"));
    font.setBold(true);
    item->setText(kActivePrefix + base);
  } else {
    item->setBackground(Qt::transparent);
    item->setForeground(QColor(theme::kText));
    font.setBold(false);
    item->setText(base);
  }
  item->setFont(font);
}

QListWidgetItem* make_item(const SailInterface& sail, bool checkable, bool checked) {
  auto* item = new QListWidgetItem();
  item->setData(kIdRole, q(sail.id()));
  item->setData(kBaseLabelRole, base_label(sail));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkable) flags |= Qt::ItemIsUserCheckable;
  item->setFlags(flags);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  apply_item_selection_style(item);
  return item;
}

QGroupBox* group(const QString& title, const QString& object_name, const char* title_colour, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(object_name);
  g->setStyleSheet(theme::group_box(title_colour, "QGroupBox#" + object_name));
  return g;
}

QPushButton* button(const QString& text, const QString& object_name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(object_name);
  return b;
}

QString sail_line(const SailInterface& s) { return QString::fromUtf8("• ") + q(s.name() + " (" + s.sail_type() + ")"); }

// A copy of the wardrobe for the worker thread: the predictor reads every sail's name and id
// while the crew may add, edit or remove sails on the GUI thread.
class SailSnapshot : public SailInventoryInterface {
 public:
  explicit SailSnapshot(const SailInventoryInterface& source) {
    for (SailInterface* s : source.get_all_sails()) {
      auto copy = SailImpl::from_dict(s->to_dict());
      copy->set_sail_type(s->sail_type());  // an edited type is shown as typed
      sails_.push_back(std::move(copy));
    }
  }
  std::string add_sail(std::unique_ptr<SailInterface>) override { return {}; }
  bool remove_sail(const std::string&) override { return false; }
  SailInterface* get_sail(const std::string& id) const override {
    for (const auto& s : sails_)
      if (s->id() == id) return s.get();
    return nullptr;
  }
  std::vector<SailInterface*> get_all_sails() const override {
    std::vector<SailInterface*> out;
    for (const auto& s : sails_) out.push_back(s.get());
    return out;
  }
  std::vector<SailInterface*> get_sails_by_type(const std::string&) const override { return {}; }
  bool save_inventory() override { return true; }
  bool load_inventory() override { return true; }
  std::vector<SailInterface*> resolve(const std::vector<std::string>& ids) const {
    std::vector<SailInterface*> out;
    for (const auto& id : ids)
      if (SailInterface* s = get_sail(id)) out.push_back(s);
    return out;
  }

 private:
  std::vector<std::unique_ptr<SailImpl>> sails_;
};

QStringList prediction_lines(const ManeuverPredictionResult& r) {
  QStringList out;
  if (!r.success || !r.prediction) {
    out << QString::fromUtf8("❌ ") + q(r.message);
    if (r.traceback && !r.traceback->empty()) out << q(*r.traceback);
    return out;
  }
  const double p = *r.prediction;
  const double minutes = std::floor(p / 60.0);
  const double seconds = std::floor(p - 60.0 * minutes);
  out << QString::fromUtf8("🔮 Predicted maneuver time: %1 seconds").arg(p, 0, 'f', 2);
  out << QString::fromUtf8("⏱️ That's approximately %1 minutes and %2 seconds")
             .arg(static_cast<long long>(minutes))
             .arg(static_cast<long long>(seconds));
  out << "" << QString::fromUtf8("📋 Currently active sails:");
  for (const SailInterface* s : r.details.current_sails) out << sail_line(*s);
  out << "" << QString::fromUtf8("🎯 Target sail configuration:");
  for (const SailInterface* s : r.details.target_sails) out << sail_line(*s);
  if (!r.details.sails_to_install.empty()) {
    out << "" << QString::fromUtf8("➕ Sails to be installed:");
    for (const SailInterface* s : r.details.sails_to_install) out << sail_line(*s);
  }
  if (!r.details.sails_to_remove.empty()) {
    out << "" << QString::fromUtf8("➖ Sails to be removed:");
    for (const SailInterface* s : r.details.sails_to_remove) out << sail_line(*s);
  }
  return out;
}

QStringList training_lines(const ManeuverTrainingResult& r, const std::string& model_path) {
  QStringList out;
  if (!r.success) {
    out << QString::fromUtf8("❌ ") + q(r.message);
    if (r.traceback && !r.traceback->empty()) out << q(*r.traceback);
    return out;
  }
  auto metric = [&](const char* k) {
    auto it = r.metrics.find(k);
    return it == r.metrics.end() ? 0.0 : it->second;
  };
  out << QString::fromUtf8("🧪 MAE: %1 seconds").arg(metric("mae"), 0, 'f', 2);
  out << QString::fromUtf8("📈 R²: %1").arg(metric("r2"), 0, 'f', 3);
  out << "" << QString::fromUtf8("✅ ") + q(r.message);
  out << QString::fromUtf8("📁 Model saved to: ") + q(model_path);
  return out;
}

QStringList error_lines(const char* what) { return {QString::fromUtf8("❌ Error: ") + QString::fromUtf8(what)}; }

}  // namespace

std::string format_usage(double seconds) {
  long long total = 0;
  if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e18) total = static_cast<long long>(seconds);
  // Floor division, so a (damaged) negative usage still gives hours and minutes in range.
  auto floor_div = [](long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  const long long days = floor_div(total, 86400);
  long long rest = total - days * 86400;
  const long long hours = rest / 3600;
  rest -= hours * 3600;
  const long long minutes = rest / 60;
  return std::to_string(days) + "j " + std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

SailManagerUIImpl::SailManagerUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      inventory_(services.sail_inventory),
      manager_(services.sail_config_manager),
      paths_(services.paths),
      predictor_(services.predictor),
      predictor_error_(services.predictor ? std::string() : services.predictor_error) {
  if (!predictor_ && predictor_error_.empty()) predictor_error_ = "the maneuver-time predictor is not available";
  setup_ui();
}

SailManagerUIImpl::~SailManagerUIImpl() {
  // A training in progress finishes first; its result is then dropped with this object.
  if (worker_.joinable()) worker_.join();
}

void SailManagerUIImpl::setup_ui() {
  QWidget* w = get_widget();
  w->setObjectName("sail_manager_tab");
  w->setStyleSheet(theme::list() + theme::inputs() + theme::plain_button() +
                   "QLabel { color: #e0e0e0; background-color: transparent; }");
  auto* root = new QVBoxLayout(w);

  auto* title = new QLabel("Sail Management", w);
  title->setObjectName("sail_title");
  title->setStyleSheet(theme::title(theme::kOrange, 14, 5));
  root->addWidget(title);

  auto* panels = new QHBoxLayout();
  auto* left = new QVBoxLayout();

  // Maneuver control.
  QGroupBox* control = group("Maneuver Control", "maneuver_control_group", theme::kOrange, w);
  auto* control_row = new QHBoxLayout(control);
  start_button_ = button("Start Maneuver", "start_maneuver_button", control);
  start_button_->setStyleSheet(theme::button(theme::kGreen, "#43A047", "#388E3C"));
  end_button_ = button("End Maneuver", "end_maneuver_button", control);
  end_button_->setStyleSheet(theme::button(theme::kRed, "#E53935", "#C62828"));
  indicator_ = new QLabel(control);
  indicator_->setObjectName("maneuver_indicator");
  indicator_->setMinimumWidth(100);
  indicator_->setAlignment(Qt::AlignCenter);
  save_toggle_ = button("Save maneuver time: OFF", "save_maneuver_times_toggle", control);
  save_toggle_->setCheckable(true);
  save_toggle_->setToolTip("Toggle to save maneuver times (independent of Save Data)");
  control_row->addWidget(start_button_, 2);
  control_row->addWidget(end_button_, 2);
  control_row->addWidget(indicator_, 0);
  control_row->addWidget(save_toggle_, 1);
  left->addWidget(control);

  // The sails.
  QGroupBox* sails = group("Sails", "sails_group", theme::kCyan, w);
  auto* sails_box = new QVBoxLayout(sails);
  sail_list_ = new QListWidget(sails);
  sail_list_->setObjectName("sail_list");
  sail_list_->setAccessibleName("Sails");
  sail_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  sail_list_->setMinimumHeight(80);
  sails_box->addWidget(sail_list_);
  left->addWidget(sails, 1);

  // Edit / remove.
  QGroupBox* edit = group("Select Sail for Edit/Remove", "edit_group", theme::kOrange, w);
  auto* edit_box = new QVBoxLayout(edit);
  auto* combo_row = new QHBoxLayout();
  edit_combo_ = new QComboBox(edit);
  edit_combo_->setObjectName("edit_combo");
  edit_combo_->setAccessibleName("Sail for edit or remove");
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
  left->addWidget(edit);

  // The predictor.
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
  target_list_ = new QListWidget(predict);
  target_list_->setObjectName("target_list");
  target_list_->setAccessibleName("Target sails");
  target_list_->setMinimumHeight(40);
  predict_box->addWidget(target_list_, 1);
  predict_button_ = button("Predict Maneuver Time", "predict_button", predict);
  predict_button_->setStyleSheet(theme::button("#008080", "#009999", "#006666"));
  predict_button_->setToolTip("Predict maneuver time based on selected sails");
  predict_box->addWidget(predict_button_);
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
  train_button_->setStyleSheet(theme::button("#4b0082", "#5c1a99", "#3a0066"));
  train_button_->setToolTip("Train an AI model to predict maneuver duration based on historical data");
  results_box->addWidget(train_button_);
  prediction_box->addWidget(results, 1);

  panels->addLayout(left, 1);
  panels->addWidget(prediction, 1);
  root->addLayout(panels, 1);

  info_ = new QTextEdit(w);
  info_->setObjectName("info_text");
  info_->setAccessibleName("Sail information");
  info_->setReadOnly(true);
  info_->setMaximumHeight(100);
  root->addWidget(info_);

  connect(start_button_, &QPushButton::clicked, this, [this] { start_maneuver(); });
  connect(end_button_, &QPushButton::clicked, this, [this] { end_maneuver(); });
  on_user_toggled(save_toggle_, this, [this](bool on) { on_save_toggle(on); });
  connect(sail_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { on_sail_item_clicked(i); });
  connect(sail_list_, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* i) { on_item_check_changed(sail_list_, i); });
  connect(target_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { on_target_item_clicked(i); });
  connect(target_list_, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* i) { on_item_check_changed(target_list_, i); });
  connect(select_button_, &QPushButton::clicked, this, [this] { select_from_combo(); });
  connect(add_button_, &QPushButton::clicked, this, [this] { add_sail(); });
  connect(edit_button_, &QPushButton::clicked, this, [this] { edit_selected(); });
  connect(remove_button_, &QPushButton::clicked, this, [this] { remove_selected(); });
  connect(predict_button_, &QPushButton::clicked, this, [this] { predict_maneuver_time(); });
  connect(train_button_, &QPushButton::clicked, this, [this] { train_model(); });

  update_toggle_look();
  {
    // The size hint measures the text in the regular weight the style sheet then makes bold:
    // wide enough for either text in bold, so the row's stretch never clips it.
    save_toggle_->ensurePolished();
    QFont bold = save_toggle_->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    save_toggle_->setMinimumWidth(std::max(fm.horizontalAdvance("Save maneuver time: OFF"),
                                           fm.horizontalAdvance("Save maneuver time: ON")) + 2 * 8 + 8);
  }
  if (manager_) {
    try {
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
      // The hand-over is retried at every End Maneuver.
    }
  }
  update_ui();
}

void SailManagerUIImpl::update_toggle_look() {
  const bool on = save_toggle_->isChecked();
  save_toggle_->setText(on ? "Save maneuver time: ON" : "Save maneuver time: OFF");
  save_toggle_->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; font-weight: bold;"
                                      " font-size: 12px; border: 1px solid %3; border-radius: 4px; padding: 8px; }"
                                      "QPushButton:checked { background-color: %1; }"
                                      "QPushButton:pressed { background-color: %4; }")
                                  .arg(theme::kField, on ? "#00c853" : "#d50000", theme::kBorder, theme::kFieldHover));
}

void SailManagerUIImpl::on_save_toggle(bool) {
  update_toggle_look();
  if (!manager_) return;
  try {
    manager_->set_save_maneuver_times(save_toggle_->isChecked());
  } catch (const std::exception&) {
    // Ignored: End Maneuver hands the toggle's state over again.
  }
}

void SailManagerUIImpl::update_ui() {
  update_sail_list();
  update_maneuver_state();
  update_info_text();
}

std::vector<SailInterface*> SailManagerUIImpl::active_sails_in_order() const {
  std::vector<SailInterface*> out;
  if (!inventory_ || !manager_) return out;
  std::set<std::string> active;
  for (SailInterface* s : manager_->get_active_sails()) active.insert(s->id());
  for (SailInterface* s : inventory_->get_all_sails())
    if (active.count(s->id())) out.push_back(s);
  return out;
}

void SailManagerUIImpl::update_sail_list() {
  if (!inventory_ || !manager_) return;
  const QSignalBlocker block_sails(sail_list_);
  const QSignalBlocker block_targets(target_list_);
  const QSignalBlocker block_combo(edit_combo_);
  flipped_by_view_ = nullptr;
  sail_list_->clear();
  edit_combo_->clear();
  target_list_->clear();
  const bool maneuver = manager_->in_maneuver_mode();
  std::set<std::string> active;
  for (SailInterface* s : manager_->get_active_sails()) active.insert(s->id());
  for (SailInterface* s : inventory_->get_all_sails()) {
    sail_list_->addItem(make_item(*s, maneuver, active.count(s->id()) > 0));
    edit_combo_->addItem(base_label(*s), q(s->id()));
    target_list_->addItem(make_item(*s, true, false));
  }
}

void SailManagerUIImpl::update_maneuver_state() {
  const bool maneuver = manager_ && manager_->in_maneuver_mode();
  start_button_->setEnabled(!maneuver);
  end_button_->setEnabled(maneuver);
  indicator_->setText(maneuver ? "ACTIVE" : "INACTIVE");
  indicator_->setStyleSheet(QString("QLabel { font-weight: bold; padding: 5px; border-radius: 5px; color: %1;"
                                    " background-color: %2; }")
                                .arg(maneuver ? "white" : "black", maneuver ? "#ff9900" : "#d3d3d3"));
}

void SailManagerUIImpl::update_info_text() {
  if (!manager_) return;
  // Names and types are the crew's text: escaped, so "<b>" in a name shows as typed.
  auto line = [](const SailInterface& s) {
    return QString::fromUtf8("• ") + q(s.name()).toHtmlEscaped() + " (" + q(s.sail_type()).toHtmlEscaped() + ") - " +
           q(format_usage(s.usage_seconds())) + "<br>";
  };
  QString html;
  if (manager_->in_maneuver_mode()) {
    html = "<b>MANEUVER MODE ACTIVE</b><br>"
           "Click on sails to select/deselect them. Checked items with bright green background are selected.<br>"
           "When you end the maneuver, only the selected sails will remain active.<br><br>";
    std::vector<SailInterface*> chosen;
    if (inventory_)
      for (const std::string& id : checked_ids(sail_list_))
        if (SailInterface* s = inventory_->get_sail(id)) chosen.push_back(s);
    if (!chosen.empty()) {
      html += "<b>Currently selected sails (will be active after maneuver):</b><br>";
      for (SailInterface* s : chosen) html += line(*s);
    } else {
      html += "<b>No sails selected. All sails will be deactivated when maneuver ends.</b><br>";
    }
  } else {
    html = "<b>Sail changes locked.</b> Click 'Start Maneuver' to change sails.<br><br>";
    const auto active = active_sails_in_order();
    if (!active.empty()) {
      html += "<b>Current active sails:</b><br>";
      for (SailInterface* s : active) html += line(*s);
    } else {
      html += "<b>No active sails.</b>";
    }
  }
  info_->setHtml(html);
}

std::vector<std::string> SailManagerUIImpl::checked_ids(const QListWidget* list) const {
  std::vector<std::string> ids;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    if (item->checkState() == Qt::Checked) ids.push_back(item->data(kIdRole).toString().toStdString());
  }
  return ids;
}

QListWidgetItem* SailManagerUIImpl::sail_item(const std::string& id) const {
  const QString wanted = q(id);
  for (int i = 0; i < sail_list_->count(); ++i)
    if (sail_list_->item(i)->data(kIdRole).toString() == wanted) return sail_list_->item(i);
  return nullptr;
}

void SailManagerUIImpl::flip_item(QListWidget* list, QListWidgetItem* item) {
  {
    const QSignalBlocker block(list);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    apply_item_selection_style(item);
  }
  // The selection highlight would hide the green look of the row just chosen.
  list->clearSelection();
  if (list == sail_list_) update_info_text();
}

void SailManagerUIImpl::on_item_check_changed(QListWidget* list, QListWidgetItem* item) {
  // Only the view changes items with the list's signals on: the user flipped a check box
  // (indicator click, space key, or assistive technology's toggle).
  {
    const QSignalBlocker block(list);
    apply_item_selection_style(item);
  }
  flipped_by_view_ = item;
  QTimer::singleShot(0, this, [this] { flipped_by_view_ = nullptr; });
  list->clearSelection();
  if (list == sail_list_) update_info_text();
}

void SailManagerUIImpl::on_sail_item_clicked(QListWidgetItem* item) {
  if (item == flipped_by_view_) {
    flipped_by_view_ = nullptr;
    return;
  }
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  if (!manager_->in_maneuver_mode()) {
    show_information(get_widget(), "Maneuver Mode Required",
                     "You must start a maneuver to change sail selections.\n\n"
                     "Click the 'Start Maneuver' button to enter maneuver mode.");
    return;
  }
  flip_item(sail_list_, item);
}

void SailManagerUIImpl::on_target_item_clicked(QListWidgetItem* item) {
  if (item == flipped_by_view_) {
    flipped_by_view_ = nullptr;
    return;
  }
  flip_item(target_list_, item);
}

void SailManagerUIImpl::toggle_sail(const std::string& id) {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  QListWidgetItem* item = sail_item(id);
  if (!item) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found in the list").arg(q(id)));
    return;
  }
  flipped_by_view_ = nullptr;
  on_sail_item_clicked(item);
}

void SailManagerUIImpl::start_maneuver() {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  try {
    if (manager_->start_maneuver()) {
      update_ui();
      raise(events::ManeuverStarted{});
    } else {
      show_warning(get_widget(), "Warning", "Failed to start maneuver (already in maneuver mode)");
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to start maneuver: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::end_maneuver() {
  if (!manager_) {
    show_warning(get_widget(), "Error", "Sail configuration manager not initialized");
    return;
  }
  try {
    const std::vector<std::string> chosen = checked_ids(sail_list_);
    manager_->set_active_sails(chosen);
    try {
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
      // Ignored, as every hand-over of the toggle.
    }
    if (manager_->end_maneuver()) {
      update_ui();
      raise(events::ManeuverEnded{chosen});
    } else {
      show_warning(get_widget(), "Warning", "Failed to end maneuver (not in maneuver mode)");
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to end maneuver: ") + QString::fromUtf8(e.what()));
  }
}

std::string SailManagerUIImpl::chosen_sail_id() const {
  const auto selected = sail_list_->selectedItems();
  if (!selected.isEmpty()) return selected.first()->data(kIdRole).toString().toStdString();
  if (edit_combo_->currentIndex() >= 0) return edit_combo_->currentData().toString().toStdString();
  return {};
}

void SailManagerUIImpl::edit_selected() {
  const std::string id = chosen_sail_id();
  if (id.empty()) {
    show_warning(get_widget(), "No Selection", "Please select a sail to edit");
    return;
  }
  edit_sail(id);
}

void SailManagerUIImpl::remove_selected() {
  const std::string id = chosen_sail_id();
  if (id.empty()) {
    show_warning(get_widget(), "No Selection", "Please select a sail to remove");
    return;
  }
  remove_sail(id);
}

void SailManagerUIImpl::select_from_combo() {
  if (edit_combo_->currentIndex() < 0) {
    show_warning(get_widget(), "No Selection", "Please select a sail from the dropdown");
    return;
  }
  QListWidgetItem* item = sail_item(edit_combo_->currentData().toString().toStdString());
  if (!item) {
    show_warning(get_widget(), "Selection Error", "Could not find the selected sail in the list");
    return;
  }
  const bool was_enabled = sail_list_->isEnabled();
  sail_list_->setEnabled(true);
  sail_list_->setCurrentItem(item);
  item->setSelected(true);
  sail_list_->setEnabled(was_enabled);
  show_information(get_widget(), "Selection",
                   QString("Selected sail: %1 for edit/remove").arg(edit_combo_->currentText()));
}

void SailManagerUIImpl::add_sail() {
  if (!inventory_) {
    show_warning(get_widget(), "Error", "Sail inventory not initialized");
    return;
  }
  try {
    SailDialog dialog(get_widget());
    if (exec_dialog(dialog) != QDialog::Accepted) return;
    const SailDialogValues v = dialog.values();
    auto sail = std::make_unique<SailImpl>(v.name, v.type, v.area, v.manufacturer, v.year);
    sail->metadata()["angle_min_deg"] = v.angle_min_deg;
    sail->metadata()["angle_max_deg"] = v.angle_max_deg;
    const std::string id = inventory_->add_sail(std::move(sail));
    update_ui();
    raise(events::SailAdded{id});
    show_information(get_widget(), "Success", QString("Sail '%1' added successfully").arg(q(v.name)));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to add sail: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::edit_sail(const std::string& id) {
  if (!inventory_) {
    show_warning(get_widget(), "Error", "Sail inventory not initialized");
    return;
  }
  SailInterface* sail = inventory_->get_sail(id);
  if (!sail) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
    return;
  }
  try {
    SailDialog dialog(get_widget(), sail);
    if (exec_dialog(dialog) != QDialog::Accepted) return;
    const SailDialogValues v = dialog.values();
    // The dialog may have run a nested event loop: look the record up again.
    sail = inventory_->get_sail(id);
    if (!sail) {
      show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
      return;
    }
    sail->set_name(v.name);
    sail->set_sail_type(v.type);
    sail->set_area(v.area);
    sail->set_manufacturer(v.manufacturer);
    sail->set_year(v.year);
    if (!sail->metadata().is_object()) sail->metadata() = Json::object();
    sail->metadata()["angle_min_deg"] = v.angle_min_deg;
    sail->metadata()["angle_max_deg"] = v.angle_max_deg;
    inventory_->save_inventory();
    update_ui();
    raise(events::SailEdited{id});
    show_information(get_widget(), "Success", QString("Sail '%1' updated successfully").arg(q(v.name)));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to update sail: ") + QString::fromUtf8(e.what()));
  }
}

void SailManagerUIImpl::remove_sail(const std::string& id) {
  if (!inventory_ || !manager_) {
    show_warning(get_widget(), "Error", "Sail inventory or configuration manager not initialized");
    return;
  }
  SailInterface* sail = inventory_->get_sail(id);
  if (!sail) {
    show_warning(get_widget(), "Error", QString("Sail with ID %1 not found").arg(q(id)));
    return;
  }
  const QString name = q(sail->name());
  try {
    if (!ask_question(get_widget(), "Confirm Deletion", QString("Are you sure you want to delete the sail '%1'?").arg(name)))
      return;
    bool active = false;
    for (SailInterface* s : manager_->get_active_sails()) active = active || s->id() == id;
    // Ends its activation during a maneuver; outside one the id stays in the active set,
    // where it is skipped as unknown from now on.
    if (active) manager_->toggle_sail(id);
    if (inventory_->remove_sail(id)) {
      update_ui();
      raise(events::SailRemoved{id});
      show_information(get_widget(), "Success", QString("Sail '%1' removed successfully").arg(name));
    } else {
      show_warning(get_widget(), "Warning", QString("Failed to remove sail '%1'").arg(name));
    }
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to remove sail: ") + QString::fromUtf8(e.what()));
  }
}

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
  cfg["in_maneuver_mode"] = manager_ ? manager_->in_maneuver_mode() : false;
  Json ids = Json::array();
  for (const auto& s : get_active_sails()) ids.push_back(s["id"]);
  cfg["active_sail_ids"] = std::move(ids);
  cfg["save_maneuver_times"] = save_toggle_->isChecked();
  return cfg;
}

void SailManagerUIImpl::set_config(const Json& config) {
  if (!manager_ || !config.is_object()) return;
  try {
    // An absent key keeps the toggle as it is, as for every key of every tab.
    if (auto it = config.find("save_maneuver_times"); it != config.end() && it->is_boolean())
      set_checked_quietly(save_toggle_, it->get<bool>());
    update_toggle_look();
    try {
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
    }
    if (auto it = config.find("active_sail_ids"); it != config.end() && it->is_array()) {
      std::vector<std::string> ids;
      for (const auto& v : *it)
        if (v.is_string()) ids.push_back(v.get<std::string>());
      const auto stay = config.find("in_maneuver_mode");
      const bool stay_in_maneuver = stay != config.end() && stay->is_boolean() && stay->get<bool>();
      if (!manager_->in_maneuver_mode()) manager_->start_maneuver();
      manager_->set_active_sails(ids);
      if (!stay_in_maneuver) manager_->end_maneuver();
    }
  } catch (const std::exception& e) {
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
  predictor_error_ = predictor_ ? std::string() : services.predictor_error;
  if (!predictor_ && predictor_error_.empty()) predictor_error_ = "the maneuver-time predictor is not available";
  if (manager_) {
    try {
      manager_->set_save_maneuver_times(save_toggle_->isChecked());
    } catch (const std::exception&) {
    }
  }
  results_->clear();
  update_ui();
}

// ---- Predictor -----------------------------------------------------------------------------

void SailManagerUIImpl::set_predictor_busy(bool busy) {
  busy_ = busy;
  predict_button_->setEnabled(!busy);
  train_button_->setEnabled(!busy);
}

void SailManagerUIImpl::show_results(const QStringList& lines) {
  for (const QString& l : lines) results_->appendPlainText(l);
}

void SailManagerUIImpl::start_worker(std::function<QStringList()> job) {
  if (worker_.joinable()) worker_.join();  // the previous job has delivered its result
  set_predictor_busy(true);
  // The job's lines, or its failure as error lines, reach the results pane on the GUI thread.
  worker_ = std::thread([this, job = std::move(job)] {
    QStringList lines;
    try {
      lines = job();
    } catch (const std::exception& e) {
      lines = error_lines(e.what());
    } catch (...) {
      lines = error_lines("unknown error");
    }
    QMetaObject::invokeMethod(
        this,
        [this, lines] {
          show_results(lines);
          set_predictor_busy(false);
        },
        Qt::QueuedConnection);
  });
}

void SailManagerUIImpl::predict_maneuver_time() {
  if (busy_) return;
  results_->clear();
  if (!inventory_ || !manager_) {
    show_results({QString::fromUtf8("❌ Error: Sail inventory or configuration manager not initialized")});
    return;
  }
  const std::vector<std::string> target_ids = checked_ids(target_list_);
  if (target_ids.empty()) {
    show_results({QString::fromUtf8("❌ Please select at least one sail for prediction by clicking it (it will be "
                                    "checked and highlighted in bright green).")});
    return;
  }
  bool any_known = false;
  for (const auto& id : target_ids) any_known = any_known || inventory_->get_sail(id) != nullptr;
  if (!any_known) {
    show_results({QString::fromUtf8("❌ Error: Could not find selected sails.")});
    return;
  }
  if (!predictor_) {
    show_results(error_lines(predictor_error_.c_str()));
    return;
  }
  std::vector<std::string> current_ids;
  for (SailInterface* s : active_sails_in_order()) current_ids.push_back(s->id());
  auto snapshot = std::make_shared<SailSnapshot>(*inventory_);
  auto predictor = predictor_;
  start_worker([snapshot, predictor, current_ids, target_ids] {
    const ManeuverPredictionResult r =
        predictor->predict_maneuver_time(snapshot->resolve(current_ids), snapshot->resolve(target_ids), *snapshot);
    return prediction_lines(r);
  });
}

void SailManagerUIImpl::train_model() {
  if (busy_) return;
  results_->clear();
  results_->appendPlainText("Training AI model for maneuver time prediction...");
  if (!predictor_ || !paths_) {
    show_results(error_lines(predictor_error_.c_str()));
    return;
  }
  auto predictor = predictor_;
  auto paths = paths_;
  start_worker([predictor, paths] {
    return training_lines(predictor->train_model(*paths), predictor->get_model_path());
  });
}

}  // namespace skv::ui
