#include "ui/tabs/navigation_ui_impl.h"

#include <QGridLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ais/ais_positions_reader.h"
#include "config/path_manager_interface.h"
#include "performance/live_text.h"
#include "services/recording_session_factory.h"
#include "core/logging_setup.h"
#include "storage/storage_router_impl.h"
#include "ui/tabs/ais_manager_ui_interface.h"
#include "ui/theme.h"
#include "ui/toggle_button.h"
#include "ui/widgets/panels_reflow_layout.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.navigation_ui_impl";

}  // namespace

NavigationUIImpl::NavigationUIImpl(QWidget* parent, const ServiceSet& services, AISManagerUIInterface* ais_manager)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      paths_(services.paths),
      polar_manager_(services.polar_manager),
      sail_config_manager_(services.sail_config_manager),
      ais_manager_(ais_manager),
      layout_(read_realtime_layout(services.paths ? services.paths->get_config_file_path() : std::string())) {
  state_.set_services(polar_manager_.get(), sail_config_manager_.get());
  setup_ui();
  subscribe_live(services);
  if (ais_manager_) update_ais_table();
}

NavigationUIImpl::~NavigationUIImpl() {
  // No listener thread may hand over a record once the hand-off goes.
  live_subscription_.reset();
  // The page may outlive this object inside the window; it must not paint a freed history.
  if (canvas_) canvas_->set_figure(PercentTargetFigure{});
}

void NavigationUIImpl::setup_ui() {
  QWidget* root = get_widget();
  root->setObjectName("navigation_tab");
  auto* main = new QVBoxLayout(root);

  auto* title = new QLabel("Navigation", root);
  title->setObjectName("navigation_title");
  theme::style(title, QString("font-size: 20px; font-weight: bold; color: %1;").arg(theme::kCyan));
  main->addWidget(title);

  // Left: the hidden data-saving group (the corner switch of the window does the same), then
  // the AIS table; right: the real-time grid above the graph. A window too narrow for the table's
  // columns beside the grid puts the grid and the graph side by side above the table instead.
  auto* panels = new PanelsReflowLayout();
  main->addLayout(panels, 1);
  auto* ais_panel = new QWidget(root);
  ais_panel->setObjectName("ais_panel");
  auto* left = new QVBoxLayout(ais_panel);
  left->setContentsMargins(0, 0, 0, 0);
  data_saving_group_ = new QGroupBox("Data Saving", root);
  data_saving_group_->setObjectName("data_saving_group");
  theme::style(data_saving_group_, theme::group_box(theme::kCyan));
  auto* saving_layout = new QVBoxLayout(data_saving_group_);
  auto* description = new QLabel("Toggle saving UDP data to /data_maneuver and /data_boat directories.", data_saving_group_);
  description->setWordWrap(true);
  saving_layout->addWidget(description);
  data_saving_button_ = new QPushButton(data_saving_group_);
  data_saving_button_->setObjectName("data_saving_button");
  data_saving_button_->setCheckable(true);
  saving_layout->addWidget(data_saving_button_);
  on_user_toggled(data_saving_button_, this, [this](bool) { toggle_data_saving(); });
  show_data_saving_state(StorageRouterImpl::is_data_saving_enabled());
  data_saving_group_->setVisible(false);
  left->addWidget(data_saving_group_);

  auto* ais_group = new QGroupBox("AIS Data", root);
  ais_group->setObjectName("ais_data_group");
  theme::style(ais_group, theme::group_box(theme::kOrange));
  auto* ais_layout = new QVBoxLayout(ais_group);
  ais_layout->setContentsMargins(4, 4, 4, 4);
  ais_table_ = new AISPositionsTableWidget(ais_group, true);
  // Beside the grid it has the page's height; below it, at 1280x800, room for four vessels at
  // least, and it scrolls for more.
  ais_table_->setMinimumHeight(140);
  ais_table_->horizontalHeader()->setFixedHeight(22);
  ais_table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ais_table_->horizontalHeader()->setMinimumSectionSize(30);
  theme::style(ais_table_, theme::list() + theme::table() + theme::scroll_bar());
  ais_layout->addWidget(ais_table_);
  refresh_button_ = new QPushButton("Refresh", ais_group);
  refresh_button_->setObjectName("ais_refresh_button");
  refresh_button_->setToolTip("Refresh AIS positions table");
  theme::style(refresh_button_, theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  connect(refresh_button_, &QPushButton::clicked, this, [this] { update_ais_table(); });
  ais_layout->addWidget(refresh_button_);
  left->addWidget(ais_group, 1);

  auto* grid_group = new QGroupBox("Real-time Data", root);
  grid_group->setObjectName("realtime_group");
  theme::style(grid_group, theme::group_box(theme::kCyan));
  auto* grid = new QGridLayout(grid_group);
  grid->setSpacing(10);
  tw_source_label_ = new QLabel("True wind: --", grid_group);
  tw_source_label_->setObjectName("tw_source_label");
  theme::style(tw_source_label_, QString("color: %1; background: transparent;").arg(theme::kMutedText));
  grid->addWidget(tw_source_label_, kLayoutRows, 0, 1, kLayoutColumns);
  for (int r = 0; r < kLayoutRows; ++r) {
    for (int c = 0; c < kLayoutColumns; ++c) {
      const std::string& metric = layout_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // One display element per metric: a metric placed twice shows in its first cell, the
      // others stay blank like `empty`.
      const bool shows = metric != "empty" && !value_labels_.count(metric);
      grid->addWidget(build_cell(metric, c, shows), r, c);
    }
  }

  auto* graph_group = new QGroupBox("% Target Speed History (Last 5 Minutes)", root);
  graph_group->setObjectName("percent_graph_group");
  theme::style(graph_group, theme::group_box(theme::kCyan));
  auto* graph_layout = new QVBoxLayout(graph_group);
  canvas_ = new PercentTargetCanvas(graph_group);
  canvas_->set_figure(PercentTargetFigure{&state_.history(), clock_()});
  graph_layout->addWidget(canvas_);
  panels->set_panels(ais_panel, grid_group, graph_group);
}

QWidget* NavigationUIImpl::build_cell(const std::string& metric, int column, bool shows_value) {
  const QString colour = kRealtimeColumnColours[static_cast<std::size_t>(column)];
  auto* frame = new QFrame(get_widget());
  if (!shows_value) {
    frame->setObjectName("cell_empty");
    // Blank: the group's own background shows through (the window's black would read as a hole).
    theme::style(frame, "QFrame#cell_empty { background: transparent; border: none; }");
    return frame;
  }
  frame->setObjectName(QString::fromStdString("cell_" + metric));
  theme::style(frame, QString("QFrame#%1 { background-color: rgba(42, 42, 42, 0.7); border-left: 4px solid %2;"
                               " border-radius: 4px; padding: 2px; }")
                           .arg(frame->objectName(), colour));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const RealtimeMetric* m = find_realtime_metric(metric);
  auto* caption = new QLabel(m ? m->caption : "", frame);
  caption->setObjectName(QString::fromStdString("caption_" + metric));
  caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  theme::style(caption, QString("font-size: 14px; font-weight: bold; color: %1; padding: 4px 6px 0px 6px;"
                                 " background: transparent;")
                             .arg(colour));
  auto* value = new QLabel("--", frame);
  value->setObjectName(QString::fromStdString("value_" + metric));
  value->setTextFormat(Qt::PlainText);
  value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  theme::style(value, QString("font-size: 20px; font-weight: bold; color: %1; padding: 0px 6px 4px 6px;"
                               " background: transparent;")
                           .arg(colour));
  // A fixed size, wide enough for any value ("-180.0°", "1000%", "99.9 kn"): a label whose size
  // can change asks every layout up to the tab widget to run again on each new text, and the
  // tab widget then repaints the whole page, graph included, for every record.
  QFont value_font = value->font();
  value_font.setPixelSize(20);
  value_font.setBold(true);
  const QFontMetrics metrics(value_font);
  value->setFixedSize(metrics.horizontalAdvance("-000.00 kn") + 12, metrics.height() + 8);
  layout->addWidget(caption);
  layout->addWidget(value);
  value_labels_[metric] = value;
  return frame;
}

QLabel* NavigationUIImpl::value_label(const std::string& metric) const {
  const auto it = value_labels_.find(metric);
  return it == value_labels_.end() ? nullptr : it->second;
}

std::map<std::string, std::string> NavigationUIImpl::cell_texts() const {
  std::map<std::string, std::string> texts;
  for (const auto& [metric, label] : value_labels_) texts[metric] = label->text().toStdString();
  return texts;
}

void NavigationUIImpl::update_ui() { update_ais_table(); }

Json NavigationUIImpl::get_config() const { return Json{{"enabled", is_enabled()}}; }

void NavigationUIImpl::set_config(const Json& config) {
  if (!config.is_object()) return;
  if (const auto it = config.find("enabled"); it != config.end() && it->is_boolean()) set_enabled(it->get<bool>());
}

void NavigationUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  paths_ = services.paths;
  polar_manager_ = services.polar_manager;
  sail_config_manager_ = services.sail_config_manager;
  state_.set_services(polar_manager_.get(), sail_config_manager_.get());
  subscribe_live(services);
}

void NavigationUIImpl::subscribe_live(const ServiceSet& services) {
  std::shared_ptr<LiveChannel> live = services.recording ? services.recording->live() : nullptr;
  if (live == live_) return;
  live_subscription_.reset();
  live_ = std::move(live);
  if (!live_) return;
  // Listener thread: only the hand-off to the GUI thread happens here.
  live_subscription_ = live_->subscribe([this](const LiveRecord& r) {
    if (r.stream == LiveStream::Nmea) live_records_.post(r);
  });
}

void NavigationUIImpl::show_live(std::vector<LiveRecord>& batch) {
  // Every record enters the state (windows, history, target), but the labels and the graph
  // change once per batch: during a flood a batch holds thousands of records, and redrawing the
  // cells for each of them is what kept the window from answering the crew.
  const performance::PerformanceState* latest = nullptr;
  bool history_changed = false;
  for (LiveRecord& live : batch) {
    history_changed |= take_record(live.record);
    if (live.performance) latest = &*live.performance;
  }
  show_taken(history_changed);
  // The engine's cells show its newest state: the ones before it in the batch are older.
  if (latest) update_performance(*latest);
}

void NavigationUIImpl::update_performance(const performance::PerformanceState& state) {
  // Keys the tab computes itself keep the tab's rule; the engine's own keys come from it.
  static constexpr const char* kEngineKeys[] = {"vmg",        "target_twa",         "target_boat_speed", "target_vmg",
                                                "percent_target_vmg", "aws", "tw_source"};
  for (const char* key : kEngineKeys) {
    QLabel* label = value_label(key);
    if (!label) continue;
    if (auto text = performance::cell_text(key, state)) label->setText(QString::fromStdString(*text));
  }
  const QString source = state.tw_source == performance::TwSource::None
                             ? QString("--")
                             : QString::fromUtf8(performance::tw_source_name(state.tw_source).data(),
                                                 static_cast<int>(performance::tw_source_name(state.tw_source).size()));
  tw_source_label_->setText("True wind: " + source);
}

void NavigationUIImpl::flush_live() { live_records_.drain(); }

void NavigationUIImpl::update_real_time_data(Record& record) { show_taken(take_record(record)); }

bool NavigationUIImpl::take_record(Record& record) {
  ++records_handled_;
  const Timestamp now = clock_();
  last_record_time_ = now;
  try {
    const bool history_changed = state_.apply(record, now, changed_cells_);
    for (LiveCellText& cell : changed_cells_) {
      const auto same = [&](const TakenText& t) { return std::strcmp(t.first, cell.key) == 0; };
      if (auto it = std::find_if(taken_texts_.begin(), taken_texts_.end(), same); it != taken_texts_.end()) {
        it->second = std::move(cell.text);
      } else {
        taken_texts_.emplace_back(cell.key, std::move(cell.text));
      }
    }
    return history_changed;
  } catch (const std::exception& e) {
    // Only this record is lost; the cells keep what they show and the next record is handled.
    logger()->error("Navigation UI: Error updating real-time data: {}", e.what());
    return false;
  }
}

void NavigationUIImpl::show_taken(bool history_changed) {
  for (const auto& [key, text] : taken_texts_) {
    if (QLabel* label = value_label(key)) label->setText(QString::fromStdString(text));
  }
  taken_texts_.clear();
  if (history_changed) {
    canvas_->set_figure(PercentTargetFigure{&state_.history(), state_.history_now()});
    canvas_->request_repaint();
  }
}

std::string NavigationUIImpl::position_boats_path() const {
  namespace fs = std::filesystem;
  // Always the newest race on disk, whatever race the Connection tab records: the crew sees
  // the fleet of the race being sailed even before connecting.
  fs::path p(paths_->get_ais_data_dir());
  const std::string race = paths_->get_latest_ais_race_name();
  if (!race.empty()) p /= race;
  return (p / "position_boats.parquet").string();
}

void NavigationUIImpl::update_ais_table() {
  try {
    if (!ais_manager_ || !paths_) {
      ais_table_->clear_rows();
      return;
    }
    std::vector<std::string> ids;
    const AISInventoryInterface* inventory = nullptr;
    try {
      ids = ais_manager_->get_selected_recorded_entries();
      inventory = ais_manager_->get_ais_inventory();
    } catch (const std::exception&) {
      ids.clear();  // the AIS Manager could not answer: no vessel is followed
    }
    if (ids.empty() || !inventory) {
      ais_table_->clear_rows();
      return;
    }
    ais_table_->show_rows(load_ais_position_rows(position_boats_path(), ids, *inventory, clock_()));
  } catch (const std::exception& e) {
    logger()->error("Navigation UI: Error updating AIS positions table: {}", e.what());
    ais_table_->clear_rows();
  }
}

void NavigationUIImpl::update_map() {
  logger()->debug("NavigationUIImpl.update_map() redirected to update_ais_table() per UI change to table-only");
  try {
    update_ais_table();
  } catch (const std::exception& e) {
    logger()->error("Navigation UI: Error updating AIS table via update_map(): {}", e.what());
  }
}

void NavigationUIImpl::show_data_saving_state(bool enabled) {
  set_checked_quietly(data_saving_button_, enabled);
  data_saving_button_->setText(enabled ? "Data Saving: ENABLED" : "Data Saving: DISABLED");
  // Black on both: white reads at under 4:1 on this green and red.
  theme::style(data_saving_button_, enabled ? theme::button("#4CAF50", "#4CAF50", {}, "QPushButton", "color: black;")
                                            : theme::button("#F44336", "#F44336", {}, "QPushButton", "color: black;"));
}

void NavigationUIImpl::toggle_data_saving() {
  const bool enabled = StorageRouterImpl::toggle_data_saving();
  show_data_saving_state(enabled);
  raise_logging_failures(events::DataSavingToggled{enabled}, "Navigation UI: error notifying data_saving_toggled: {}",
                         false);
}

}  // namespace skv::ui
