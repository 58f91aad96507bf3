/*
 * The Polar Management tab: a left panel of four action buttons above two check-box filter lists
 * (sail configurations and TWS bins), and a right panel holding the polar diagram canvas and a
 * Sailect area that starts hidden. update_ui reads the configurations and bins from the polar
 * manager, rebuilds both lists with every box checked, then runs the filter handling. The filter
 * handling redraws the plot from the checked boxes, refreshes Sailect when it is shown, and raises
 * FiltersChanged. Build, export and import go through run_busy behind a progress dialog, and busy_
 * makes a second action do nothing while one runs. Without a polar manager, each action shows a
 * warning and returns.
 */
#include "ui/tabs/polar_manager_ui_impl.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSplitter>

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "polar/polar_manager_interface.h"
#include "polar/model/polar_table.h"
#include "polar/xlsx_reader.h"
#include "ui/qt_text.h"
#include "ui/dialogs/polar_build_dialog.h"
#include "ui/dialogs/polar_import_dialog.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/busy_task.h"

namespace skv::ui {
namespace {

// The logger name handed to BaseUIComponent; every logger() call in the tab writes under it.
constexpr const char* kLogger = "ui.implementations.polar_manager_ui_impl";
// Exports and imports show their progress dialog only when they take longer than this.
constexpr int kShowProgressAfterMs = 300;

// Purple colours for the export and import buttons; the build button uses the theme's teal.
const char* kPurple = "#5e35b1";
const char* kPurpleHover = "#7e57c2";
const char* kPurplePressed = "#4527a0";

// Gives each action button its object name, its style, a finger-sized minimum height of 40 px and
// a pointing cursor.
QPushButton* make_button(const QString& text, const char* name, const QString& style, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  theme::style(b, style);
  b->setMinimumHeight(40);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Wall-clock times travel through the date editors as UTC, which has no daylight-saving gaps: the
// editors then show exactly the recorded digits.
QDateTime to_qdatetime(Timestamp t) {
  // Splits the timestamp into calendar fields; microseconds are cut to milliseconds, so 123456 µs
  // shows as 123 ms.
  const CivilTime c = to_civil(t);
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.microsecond / 1000),
                   Qt::UTC);
}

// Converts to UTC first so the fields read back are the digits to_qdatetime stored. Sub-second
// time is dropped: 10:00:00.500 comes back as 10:00:00.
Timestamp from_qdatetime(const QDateTime& d) {
  const QDateTime u = d.toUTC();
  return from_civil(CivilTime{u.date().year(), u.date().month(), u.date().day(), u.time().hour(), u.time().minute(),
                              u.time().second(), 0});
}

// A SailSelection holding one name becomes a JSON string ("Jib"), a list becomes a JSON array
// (["Jib","Genoa"]), and any other alternative becomes null.
Json selection_json(const polar::SailSelection& s) {
  if (const auto* one = std::get_if<std::string>(&s)) return *one;
  if (const auto* list = std::get_if<std::vector<std::string>>(&s)) return *list;
  return nullptr;
}


// The starting file name of a save dialog: the configuration text, but never a folder change.
QString file_name_part(const std::string& configuration) {
  // Both slash kinds become underscores, so "Jib/Main" gives "Jib_Main" and the suggested file
  // stays in the chosen folder.
  QString name = q(configuration);
  name.replace('/', '_').replace('\\', '_');
  return name;
}

}  // namespace

PolarManagerUIImpl::PolarManagerUIImpl(QWidget* parent, const std::string& data_dir,
                                       std::shared_ptr<PolarManagerInterface> polar_manager)
    : BaseUIComponent(parent, data_dir, kLogger), polar_manager_(std::move(polar_manager)) {
  // The widgets exist as soon as the object is built. The polar manager may still be null here:
  // update_ui then returns early and the lists stay empty.
  setup_ui();
}

PolarManagerUIImpl::~PolarManagerUIImpl() = default;

void PolarManagerUIImpl::setup_ui() {
  QWidget* root = get_widget();
  root->setObjectName("polar_manager_ui");
  // The sheet goes on root before any child is made, so each child picks up its rules when
  // created.
  apply_style_sheet(root);
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* title = new QLabel("Polar Management", root);
  theme::style(title, theme::title("orange", 20, 15));
  layout->addWidget(title);

  auto* row = new QHBoxLayout();
  // Stretch 1 lets the two panels take all the height below the title.
  layout->addLayout(row, 1);
  // Left panel: the actions, as high as their buttons, then the two filter lists side by side,
  // each as high as the rest of the page: thirteen wind speeds and the sail configurations show
  // whole on a 1280x800 screen. Right panel: the diagram or the Sailect table.
  auto* left = new QVBoxLayout();
  // The left panel and the plot group share the width 1:4.
  row->addLayout(left, 1);
  left->addWidget(build_actions_group(root));
  // Only the filter lists stretch; the actions group has a fixed vertical size policy, so the
  // lists get the extra height.
  left->addWidget(build_filter_lists(root), 1);
  row->addWidget(build_plot_group(root), 4);
  // Fills the lists and draws the first plot when a polar manager was given.
  update_ui();
}

// %1 is the window colour and %2 the field colour. The check indicator rules are appended after
// the tab's own rules.
void PolarManagerUIImpl::apply_style_sheet(QWidget* root) {
  // The window's own sheet paints every widget black; the tab asks for its grey, clear labels,
  // field-coloured lists and check boxes whose state shows on a dark background (a filled square
  // when checked), large enough for a finger.
  theme::style(root, QString("QWidget#polar_manager_ui { background-color: %1; color: white; }"
                             "QLabel { background: transparent; }"
                             "QWidget#sails_filter_list, QWidget#tws_filter_list { background-color: %2; }"
                             "QCheckBox { spacing: 8px; background: transparent; }")
                             .arg(theme::kWindow, theme::kField) +
                         theme::check_indicator());
}

// Fixed vertical size policy with a 500 px cap, so the group never takes height from the filter
// lists below it.
QGroupBox* PolarManagerUIImpl::build_actions_group(QWidget* root) {
  auto* generate_group = new QGroupBox("Generate Polars", root);
  generate_group->setObjectName("generate_group");
  theme::style(generate_group, theme::group_box(theme::kCyan));
  generate_group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  generate_group->setMaximumHeight(500);
  // Two by two: a column of four finger-sized buttons would take the height the lists need.
  auto* actions = new QGridLayout(generate_group);
  const QString purple = theme::button(kPurple, kPurpleHover, kPurplePressed);
  QPushButton* generate = make_button("Generate Polar Data", "generate_button",
                                      theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed), generate_group);
  QPushButton* export_all = make_button("Export all data to Excel", "export_all_button", purple, generate_group);
  QPushButton* export_one = make_button("Export polar to excel", "export_polar_button", purple, generate_group);
  QPushButton* import = make_button("Import Polar", "import_button", purple, generate_group);
  actions->addWidget(generate, 0, 0);
  actions->addWidget(export_all, 0, 1);
  actions->addWidget(export_one, 1, 0);
  actions->addWidget(import, 1, 1);
  // Each button only calls its action. The action checks the manager and busy_ itself, so a click
  // during a running job does nothing.
  connect(generate, &QPushButton::clicked, this, [this] { open_build_dialog(); });
  connect(export_all, &QPushButton::clicked, this, [this] { export_all_selected(); });
  connect(export_one, &QPushButton::clicked, this, [this] { export_single_polar(); });
  connect(import, &QPushButton::clicked, this, [this] { import_polar(); });

  return generate_group;
}

// Builds the two lists side by side in a splitter that cannot collapse either one.
QSplitter* PolarManagerUIImpl::build_filter_lists(QWidget* root) {
  auto* splitter = new QSplitter(Qt::Horizontal, root);
  splitter->setObjectName("filter_splitter");
  splitter->setChildrenCollapsible(false);
  const QString plain = theme::button("#303030", "#404040", {}, "QPushButton", "font-weight: normal;");
  // list and list_layout are references to the tab's own members, so each call fills
  // sail_list_/sail_list_layout_ or tws_list_/tws_list_layout_. select receives true from Select
  // All and false from Deselect All.
  const auto filter_group = [&](const char* title_text, const char* name, const char* colour, QWidget*& list,
                                QVBoxLayout*& list_layout, const std::function<void(bool)>& select) {
    auto* group = new QGroupBox(title_text, splitter);
    group->setObjectName(name);
    theme::style(group, theme::group_box(colour));
    auto* v = new QVBoxLayout(group);
    auto* scroll = new QScrollArea(group);
    scroll->setObjectName(QString(name) + "_scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    theme::style(scroll, "QScrollArea { border: none; background: transparent; }" + theme::scroll_bar(colour));
    list = new QWidget(scroll);
    list->setObjectName(QString(name) + "_list");
    list->setAccessibleName(title_text);
    list_layout = new QVBoxLayout(list);
    list_layout->setContentsMargins(4, 4, 4, 4);
    list_layout->setSpacing(6);
    // This stretch stays last in the layout. Each rebuild inserts rows at count() - 1, so the rows
    // pack at the top.
    list_layout->addStretch();
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout();
    // The object names are built from the group name, for example "sails_filter_select_all" and
    // "tws_filter_deselect_all".
    QPushButton* all = make_button("Select All", (std::string(name) + "_select_all").c_str(), plain, group);
    QPushButton* none = make_button("Deselect All", (std::string(name) + "_deselect_all").c_str(), plain, group);
    buttons->addWidget(all);
    buttons->addWidget(none);
    v->addLayout(buttons);
    // select is captured by value: the std::function the caller passed is a temporary that dies
    // when filter_group returns.
    connect(all, &QPushButton::clicked, this, [select] { select(true); });
    connect(none, &QPushButton::clicked, this, [select] { select(false); });
    splitter->addWidget(group);
  };
  filter_group("Sails Filter", "sails_filter", theme::kPink, sail_list_, sail_list_layout_,
               [this](bool on) { select_all_sails(on); });
  filter_group("TWS Filter", "tws_filter", theme::kAmber, tws_list_, tws_list_layout_,
               [this](bool on) { select_all_tws(on); });
  // Equal sizes give each list half of the splitter's width.
  splitter->setSizes({1000, 1000});

  return splitter;
}

// The diagram canvas is not built here; display_polar_plot creates it inside plot_area_ on first
// use. The granularity button and the Sailect area start hidden, and toggle_canvas switches the
// view.
QGroupBox* PolarManagerUIImpl::build_plot_group(QWidget* root) {
  plot_group_ = new QGroupBox("Polar Diagram", root);
  plot_group_->setObjectName("plot_group");
  theme::style(plot_group_, theme::group_box(theme::kOrange));
  auto* right = new QVBoxLayout(plot_group_);
  // Black on these light colours: white would read at 2:1 to 3:1.
  switch_button_ = make_button("Switch to Sailect", "switch_view_button",
                               theme::button(theme::kOrange, "#ffaa40", {}, "QPushButton", "color: black;"), plot_group_);
  granularity_button_ = make_button("Switch to detailed view", "granularity_button",
                                    theme::button("#2196F3", "#42A5F5", {}, "QPushButton", "color: black;"),
                                    plot_group_);
  granularity_button_->hide();
  right->addWidget(switch_button_);
  right->addWidget(granularity_button_);
  plot_area_ = new QWidget(plot_group_);
  plot_area_->setObjectName("plot_area");
  plot_area_->setMinimumSize(500, 500);
  // Parenting the layout to plot_area_ installs it, and later code reaches it through
  // plot_area_->layout().
  new QVBoxLayout(plot_area_);
  plot_area_->layout()->setContentsMargins(0, 0, 0, 0);
  right->addWidget(plot_area_, 1);
  sailect_area_ = new QWidget(plot_group_);
  sailect_area_->setObjectName("sailect_area");
  sailect_area_->setMinimumSize(500, 500);
  new QVBoxLayout(sailect_area_);
  sailect_area_->layout()->setContentsMargins(0, 0, 0, 0);
  sailect_area_->hide();
  right->addWidget(sailect_area_, 1);
  connect(switch_button_, &QPushButton::clicked, this, [this] { toggle_canvas(); });
  connect(granularity_button_, &QPushButton::clicked, this, [this] { toggle_granularity(); });

  return plot_group_;
}

// with_box decides whether a missing manager is also shown in an error box or only reported by the
// false result.
bool PolarManagerUIImpl::has_manager(bool with_box) {
  if (polar_manager_) return true;
  if (with_box) show_warning(get_widget(), "Error", "Polar manager not initialized");
  return false;
}

void PolarManagerUIImpl::set_polar_manager(std::shared_ptr<PolarManagerInterface> polar_manager,
                                           const std::string& data_dir) {
  // The new manager (possibly null) replaces the old one before the lists are rebuilt from it.
  polar_manager_ = std::move(polar_manager);
  set_data_dir(data_dir);
  update_ui();
}

void PolarManagerUIImpl::set_services(const ServiceSet& services) {
  // Without a path manager the data folder becomes an empty string.
  set_polar_manager(services.polar_manager, services.paths ? services.paths->get_data_dir() : std::string());
}

// ---- Lists and selection ---------------------------------------------------------------------

void PolarManagerUIImpl::update_ui() {
  // Without a manager the lists keep whatever they showed before.
  if (!polar_manager_) return;
  const std::vector<std::string> configurations = polar_manager_->get_sail_configurations();
  // Colours are synced before the rebuild so each configuration has its colour when its row is
  // made.
  colors_.sync(configurations);
  // Two separate try blocks: a failure while building the sail list still lets the TWS list be
  // rebuilt.
  try {
    rebuild_sail_list(configurations);
  } catch (const std::exception& e) {
    logger()->error("Error updating sail checkboxes: {}", e.what());
  }
  try {
    rebuild_tws_list(polar_manager_->get_tws_bins());
  } catch (const std::exception& e) {
    logger()->error("Error updating TWS checkboxes: {}", e.what());
  }
  // Runs even after a failed rebuild, so the plot matches whatever boxes now exist.
  run_filter_handling();
}

void PolarManagerUIImpl::rebuild_sail_list(const std::vector<std::string>& configurations) {
  // Old rows are deleted outright; sail_rows_ owns no other reference to them.
  for (auto& [name, row] : sail_rows_) delete row;
  sail_rows_.clear();
  const std::vector<std::string> colours = colors_.lookup(configurations);
  for (std::size_t i = 0; i < configurations.size(); ++i) {
    auto* row = new ColoredCheckboxWidget(q(configurations[i]), q(colours[i]), sail_list_);
    // The box is checked before its signal is connected, so building a row does not trigger a
    // filter run.
    row->setChecked(true);
    connect(row, &ColoredCheckboxWidget::stateChanged, this, [this] { on_filter_changed(); });
    sail_list_layout_->insertWidget(sail_list_layout_->count() - 1, row);  // above the stretch
    sail_rows_.emplace_back(configurations[i], row);
  }
}

void PolarManagerUIImpl::rebuild_tws_list(const std::vector<double>& bins) {
  for (auto& [value, box] : tws_rows_) delete box;
  tws_rows_.clear();
  // Deleting a null pointer is a no-op, so this is correct on the first rebuild and after a
  // rebuild that had bins.
  delete no_tws_label_;
  no_tws_label_ = nullptr;
  // With no bins, the placeholder label goes at index 0 and tws_rows_ stays empty, so
  // checked_tws() returns nothing.
  if (bins.empty()) {
    no_tws_label_ = new QLabel("No TWS data available", tws_list_);
    no_tws_label_->setObjectName("no_tws_label");
    no_tws_label_->setAlignment(Qt::AlignCenter);
    theme::style(no_tws_label_, "color: #aaaaaa; font-style: italic;");
    tws_list_layout_->insertWidget(0, no_tws_label_);
    return;
  }
  for (const double v : bins) {
    // The text is the bin value as formatted by join_reals, followed by " kt".
    auto* box = new QCheckBox(q(polar::join_reals({v}, "")) + " kt", tws_list_);
    theme::style(box, "QCheckBox { color: white; }");
    box->setChecked(true);
    connect(box, &QCheckBox::stateChanged, this, [this] { on_filter_changed(); });
    tws_list_layout_->insertWidget(tws_list_layout_->count() - 1, box);
    tws_rows_.emplace_back(v, box);
  }
}

// Names come back in list order, which is the order get_sail_configurations returned.
std::vector<std::string> PolarManagerUIImpl::checked_sails() const {
  std::vector<std::string> out;
  for (const auto& [name, row] : sail_rows_)
    if (row->isChecked()) out.push_back(name);
  return out;
}

std::vector<double> PolarManagerUIImpl::checked_tws() const {
  std::vector<double> out;
  for (const auto& [value, box] : tws_rows_)
    if (box->isChecked()) out.push_back(value);
  return out;
}

// One checked name gives a plain string, none gives an empty string, and several give the list:
// {"Jib"} becomes "Jib", {"Jib","Genoa"} stays a vector.
polar::SailSelection PolarManagerUIImpl::selected_sails() const {
  std::vector<std::string> checked = checked_sails();
  if (checked.size() == 1) return checked.front();
  if (checked.empty()) return std::string();
  return checked;
}

void PolarManagerUIImpl::on_filter_changed() {
  // During Select All or Deselect All each box's signal is ignored; select_all_* runs the handling
  // once at the end.
  if (bulk_change_) return;
  run_filter_handling();
}

void PolarManagerUIImpl::run_filter_handling() {
  // Counts every run, including runs whose body throws.
  ++filter_runs_;
  // A box's signal has no caller to report to: a failure here (a listener's included) is logged.
  try {
    const polar::SailSelection selection = selected_sails();
    const std::vector<double> tws = checked_tws();
    display_polar_plot(selection, tws);
    // The Sailect table is refreshed only while it is the shown view.
    if (sailect_shown_) show_sailect(selection, tws);
    // get_config reads the same boxes, so the event carries the filters just plotted.
    raise(events::FiltersChanged{get_config()});
  } catch (const std::exception& e) {
    logger()->error("Error handling filter change: {}", e.what());
  }
}

// bulk_change_ is cleared before the single run, so later clicks on single boxes are handled
// again.
void PolarManagerUIImpl::select_all_sails(bool checked) {
  bulk_change_ = true;
  for (auto& [name, row] : sail_rows_) row->setChecked(checked);
  bulk_change_ = false;
  run_filter_handling();
}

void PolarManagerUIImpl::select_all_tws(bool checked) {
  bulk_change_ = true;
  for (auto& [value, box] : tws_rows_) box->setChecked(checked);
  bulk_change_ = false;
  run_filter_handling();
}

// Both values are lists of the checked boxes in list order; an empty list means nothing is
// checked.
Json PolarManagerUIImpl::get_config() const {
  Json cfg = Json::object();
  cfg["sail_configurations"] = checked_sails();
  cfg["tws_filters"] = checked_tws();
  return cfg;
}

void PolarManagerUIImpl::set_config(const Json& config) {
  // A config that is not a JSON object is ignored and no box changes.
  if (!config.is_object()) return;
  // Each box that changes runs the filter handling, as a click on it would.
  if (auto it = config.find("sail_configurations"); it != config.end() && it->is_array()) {
    std::vector<std::string> wanted;
    for (const Json& v : *it)
      if (v.is_string()) wanted.push_back(v.get<std::string>());
    // When the key is present, every row is set: a name missing from the list is unchecked.
    // Entries that are not strings are skipped.
    for (auto& [name, row] : sail_rows_) row->setChecked(std::find(wanted.begin(), wanted.end(), name) != wanted.end());
  }
  if (auto it = config.find("tws_filters"); it != config.end() && it->is_array()) {
    std::vector<double> wanted;
    for (const Json& v : *it)
      if (v.is_number()) wanted.push_back(v.get<double>());
    // Values are matched by exact double equality, so a bin of 10 matches 10 or 10.0 in the config
    // but not 10.0001. Entries that are not numbers are skipped.
    for (auto& [value, box] : tws_rows_) box->setChecked(std::find(wanted.begin(), wanted.end(), value) != wanted.end());
  }
}

// ---- Plot -----------------------------------------------------------------------------------

void PolarManagerUIImpl::display_polar_plot(const std::optional<polar::SailSelection>& sail_configuration,
                                            const std::optional<std::vector<double>>& tws_filters) {
  // With no manager this shows an error box on every call, including calls from filter changes.
  if (!has_manager(true)) return;
  try {
    // An argument left as nullopt falls back to the current boxes.
    const polar::SailSelection selection = sail_configuration ? *sail_configuration : selected_sails();
    const std::vector<double> tws = tws_filters ? *tws_filters : checked_tws();
    auto content = std::make_shared<charts::PolarFigureContent>(
        polar_manager_->create_polar_plot_figure(selection, std::nullopt, tws, &colors_.colors()));
    // The canvas is created once; later calls only swap its content.
    if (plot_canvas_) {
      plot_canvas_->set_content(std::move(content));
    } else {
      plot_canvas_ = new ScrollableFigureCanvas(std::move(content), plot_area_);
      plot_canvas_->setObjectName("polar_canvas");
      plot_canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      plot_canvas_->set_image_folder(q(data_dir()));
      plot_area_->layout()->addWidget(plot_canvas_);
    }
    // Raised only after the plot is drawn; a throw above skips it.
    raise(events::PolarPlotDisplayed{selection_json(selection)});
  } catch (const std::exception& e) {
    // Failures are logged, not shown in a box.
    logger()->error("Failed to display polar plot: {}", e.what());
  }
}

// ---- Long jobs ------------------------------------------------------------------------------

namespace {
// The one busy guard of the tab's long jobs: while a build, an import or an export runs behind
// its progress dialog, a second action does nothing; the mark is cleared however the job ends,
// before its result is shown.
template <typename T, typename Job>
T run_marked_busy(bool& busy, QWidget* parent, const QString& label, int show_after_ms, Job job) {
  // busy is set before the job starts. Clear's destructor resets it on both return and exception,
  // before the caller reads the result.
  busy = true;
  const struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{busy};
  // Returns the job's result, or passes on what the job throws.
  return run_busy<T>(parent, label, show_after_ms, std::move(job));
}
}  // namespace

// ---- Build ----------------------------------------------------------------------------------

void PolarManagerUIImpl::open_build_dialog() {
  // Starts nothing while another job runs or when there is no manager.
  if (!has_manager(true) || busy_) return;
  // The presets need only the first and last recorded times; reading them may take a moment on a
  // long history, so it runs off the GUI thread too.
  std::optional<std::pair<Timestamp, Timestamp>> range;
  try {
    // The job gets its own copy of the shared pointer, so the manager stays alive while it runs.
    auto pm = polar_manager_;
    range = run_marked_busy<std::optional<std::pair<Timestamp, Timestamp>>>(
        busy_, get_widget(), "Reading recorded times…", kShowProgressAfterMs,
        [pm] { return pm->get_recorded_time_range(); });
  } catch (const std::exception& e) {
    // A failed read leaves range empty, and the dialog then opens with the fallback times.
    logger()->error("Error reading the recorded time range: {}", e.what());
  }
  const Timestamp now = now_local();
  // With no recorded range, the presets are the last 24 hours: 86400 seconds times
  // kMicrosPerSecond microseconds before now.
  const Timestamp earliest = range ? range->first : Timestamp{now.us - 86400 * kMicrosPerSecond};
  const Timestamp latest = range ? range->second : now;

  PolarBuildDialog dialog(to_qdatetime(earliest), to_qdatetime(latest), get_widget());
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  // "All data" calls create_polar_data with no times; otherwise the dialog's start and end become
  // the bounds.
  if (dialog.use_all_data()) {
    create_polar_data();
  } else {
    create_polar_data(Value(from_qdatetime(dialog.start())), Value(from_qdatetime(dialog.end())));
  }
}

void PolarManagerUIImpl::create_polar_data(const Value& start_datetime, const Value& end_datetime) {
  if (!has_manager(true) || busy_) return;
  try {
    auto pm = polar_manager_;
    // A delay of 0 shows the progress dialog at once, because a build is expected to take a while.
    const RecordTable table = run_marked_busy<RecordTable>(busy_, get_widget(), QString::fromUtf8("Building polar…"), 0,
                                                    [pm, start_datetime, end_datetime] {
                                                      return pm->create_polar_data(nullptr, std::nullopt, true,
                                                                                   start_datetime, end_datetime);
                                                    });
    // An empty table counts as a failed build: the lists and the plot are not touched.
    if (table.empty()) {
      show_warning(get_widget(), "Warning", "Failed to create polar data");
      return;
    }
    // The lists are rebuilt from the new data, which checks every box again, before the success
    // box appears.
    update_ui();
    display_polar_plot();
    raise(events::PolarDataCreated{"Polar data created successfully"});
    show_information(get_widget(), "Success", "Polar data refreshed successfully");
  } catch (const std::exception& e) {
    // Exceptions from the job surface here through run_marked_busy, and busy_ is already cleared.
    show_critical(get_widget(), "Error", QString("Failed to create polar data: ") + QString::fromUtf8(e.what()));
  }
}

// ---- Export ---------------------------------------------------------------------------------

void PolarManagerUIImpl::export_all_selected() {
  if (!has_manager(true) || busy_) return;
  const std::vector<std::string> checked = checked_sails();
  // Nothing checked means nothing to export: a warning, and no file dialog.
  if (checked.empty()) {
    show_warning(get_widget(), "Warning", "Please select at least one sail configuration to export");
    return;
  }
  // Exactly one checked sail goes to export_polar_data, which asks for its own file.
  if (checked.size() == 1) {
    export_polar_data(checked.front());
    return;
  }
  const std::optional<QString> path =
      choose_save_file(get_widget(), "Export All Selected Sail Data", QDir(q(data_dir())).filePath("polar_selected.xlsx"),
                       "Excel Files (*.xlsx);;All Files (*)");
  // A cancelled dialog or an empty path ends without a message.
  if (!path || path->isEmpty()) return;
  try {
    auto pm = polar_manager_;
    const std::string file = path->toStdString();
    const bool ok = run_marked_busy<bool>(busy_, get_widget(), QString::fromUtf8("Exporting polar…"), kShowProgressAfterMs,
                                   [pm, checked, file] { return pm->export_polar_to_excel(checked, file, false); });
    if (!ok) {
      show_warning(get_widget(), "Warning", "Failed to export polar data");
      return;
    }
    raise(events::PolarDataExported{file});
    // The message counts the sails exported, for example "for 3 sails".
    show_information(get_widget(), "Success",
                     QString("Exported polar data for %1 sails to %2").arg(checked.size()).arg(*path));
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to export polar data: ") + QString::fromUtf8(e.what()));
  }
}

// Needs exactly one checked sail; it exports with only_polar_sheet set to true.
void PolarManagerUIImpl::export_single_polar() {
  if (!has_manager(true) || busy_) return;
  const std::vector<std::string> checked = checked_sails();
  if (checked.empty()) {
    show_warning(get_widget(), "Warning", "Please select a sail configuration to export");
    return;
  }
  if (checked.size() > 1) {
    show_warning(get_widget(), "Warning", "Please select only one sail configuration to export");
    return;
  }
  export_polar_data(checked.front(), std::nullopt, true);
}

bool PolarManagerUIImpl::export_polar_data(const std::string& sail_configuration,
                                           const std::optional<std::string>& file_path, bool only_polar_sheet) {
  if (!has_manager(true) || busy_) return false;
  // An empty configuration means "the one checked sail": none or several checked gives a warning
  // and false.
  std::string configuration = sail_configuration;
  if (configuration.empty()) {
    const std::vector<std::string> checked = checked_sails();
    if (checked.empty()) {
      show_warning(get_widget(), "Warning", "Please select a sail configuration to export");
      return false;
    }
    if (checked.size() > 1) {
      show_warning(get_widget(), "Warning", "Please select only one sail configuration to export");
      return false;
    }
    configuration = checked.front();
  }
  std::string file;
  // A given path skips the save dialog.
  if (file_path) {
    file = *file_path;
  } else {
    const std::optional<QString> path = choose_save_file(
        get_widget(), "Export Polar Data",
        QDir(q(data_dir())).filePath("polar_" + file_name_part(configuration) + ".xlsx"),
        "Excel Files (*.xlsx);;CSV Files (*.csv);;All Files (*)");
    if (!path || path->isEmpty()) return false;
    file = path->toStdString();
  }
  // A file named .csv is written as CSV (a workbook under that name opens nowhere).
  const bool csv = QString::fromStdString(file).endsWith(".csv", Qt::CaseInsensitive);
  try {
    auto pm = polar_manager_;
    const bool ok = run_marked_busy<bool>(busy_, get_widget(), QString::fromUtf8("Exporting polar…"), kShowProgressAfterMs,
                                   [pm, configuration, file, only_polar_sheet, csv] {
                                     // CSV export writes the one configuration with ',' as the
                                     // separator; only_polar_sheet applies only to the workbook.
                                     return csv ? pm->export_polar_to_text(configuration, file, ',')
                                                : pm->export_polar_to_excel({configuration}, file, only_polar_sheet);
                                   });
    if (!ok) {
      show_warning(get_widget(), "Warning", "Failed to export polar data");
      return false;
    }
    raise(events::PolarDataExported{file});
    show_information(get_widget(), "Success",
                     QString(only_polar_sheet ? "Polar sheet exported successfully to %1"
                                              : "Polar data exported successfully to %1")
                         .arg(q(file)));
    // true only after a successful write; each failure path shows a box and returns false.
    return true;
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to export polar data: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

// ---- Import ---------------------------------------------------------------------------------

void PolarManagerUIImpl::import_polar() {
  if (!has_manager(true) || busy_) return;
  const std::optional<QString> path =
      choose_open_file(get_widget(), "Import Polar from Excel", q(data_dir()), "Excel Files (*.xlsx);;All Files (*)");
  // A cancelled dialog ends silently.
  if (!path || path->isEmpty()) return;
  const std::string file = path->toStdString();

  QStringList candidates;
  try {
    // The workbook is only opened to list its sheets, on the GUI thread; the import itself runs
    // later through run_marked_busy.
    polar::XlsxReader reader(file);
    for (const std::string& name : reader.sheet_names()) {
      const QString sheet = q(name);
      // The prefix test ignores case and includes the space: "Polar Jib" and "polar genoa"
      // qualify, while "Polars" does not.
      if (sheet.toLower().startsWith("polar ")) candidates << sheet;
    }
  } catch (const std::exception& e) {
    // An unreadable file ends here, before the sheet dialog.
    show_critical(get_widget(), "Error", QString("Failed to open Excel file: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (candidates.isEmpty()) {
    show_warning(get_widget(), "No Polar Sheets", "No sheets starting with 'Polar ' were found in the file.");
    return;
  }
  PolarImportDialog dialog(candidates, get_widget());
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  // An accepted dialog that maps no sheet imports nothing and says so.
  const auto mapping = dialog.mapping();
  if (mapping.empty()) {
    show_information(get_widget(), "Nothing to import", "No sheets selected.");
    return;
  }
  const bool replace = dialog.replace_existing();
  try {
    auto pm = polar_manager_;
    const bool ok = run_marked_busy<bool>(busy_, get_widget(), QString::fromUtf8("Importing polar…"), kShowProgressAfterMs,
                                   [pm, file, mapping, replace] { return pm->import_polar_from_excel(file, mapping, replace); });
    if (!ok) {
      show_warning(get_widget(), "Warning", "Failed to import polar data.");
      return;
    }
    // Cells the import left out (text, NaN) are said, so that a typo in a workbook is noticed.
    QString text = QStringLiteral("Polar data imported successfully.");
    // Read after the job has finished, on the GUI thread, from the same manager that did the
    // import.
    const std::string skipped = pm->last_import_skipped();
    if (!skipped.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(skipped) + QStringLiteral(".");
    show_information(get_widget(), "Success", text);
    // The lists are rebuilt so that configurations added by the import appear, each checked,
    // before the plot is redrawn.
    update_ui();
    run_filter_handling();
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Error", QString("Failed to import polar data: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace skv::ui
