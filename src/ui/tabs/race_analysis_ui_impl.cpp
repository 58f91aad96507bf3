/*
 * Lists the recorded races of the boat data folder, opens one while a busy dialog may show, and
 * presents it as strip charts, a track, a maneuver table and a leg table, with CSV and image
 * exports. refresh_race_list fills the race table from the catalog; Open or a double-click goes
 * through open_race, which hands the loaded race to show_race, and show_race resets the figures,
 * rebuilds the charts, places the cursor, fills both tables and enables the exports. Every view
 * reads the one shared opened_ race, and busy_ keeps a second open, or a relist on Show, from
 * starting while a race is opening. Chart drags, track clicks and table selections all end in
 * set_cursor_time, so the chart cursor and the track marker move together. The channel check boxes
 * drive rebuild_charts, and each export button calls ask_and_export with a pointer to its writer.
 */
#include "ui/tabs/race_analysis_ui_impl.h"

#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>

#include "analysis/race_report.h"
#include "config/path_manager_interface.h"
#include "core/json_file.h"
#include "core/local_time.h"
#include "services/race_cleanup.h"
#include "ui/charts/image_export.h"
#include "ui/charts/strip_chart_renderer.h"
#include "ui/charts/track_renderer.h"
#include "ui/display_text.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/busy_task.h"

namespace skv::ui {

using analysis::Channel;

namespace {

// Logger name passed to BaseUIComponent; every logger() call in this page writes under it.
constexpr const char* kLogger = "ui.implementations.race_analysis_ui_impl";
// A race opens at once when small; the dialog shows only when reading takes longer.
constexpr int kShowProgressAfterMs = 300;

// Converts text from the analysis and from the disk for Qt widgets.
QString q(const std::string& s) { return QString::fromStdString(s); }
// The race's folder name as it is on the disk, behind the shown text of the list's first column.
constexpr int kRaceNameRole = Qt::UserRole;

// Fixed-point text for an optional figure: 6.456 with 2 decimals gives "6.46", while a missing,
// NaN or infinite value gives "--", so a gap in the data never shows as "nan".
QString number(const std::optional<double>& v, int decimals) {
  if (!v || !std::isfinite(*v)) return QStringLiteral("--");
  return QString::number(*v, 'f', decimals);
}

// Race names up to this length show whole in the list of races.
constexpr int kWholeNameCharacters = 26;

// A table item that can be selected but not edited; the table owns it once setItem takes it.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter) {
  auto* item = new QTableWidgetItem(text);  // shown as plain text
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setTextAlignment(align);
  return item;
}

// Builds a read-only table that selects one whole row at a time and hides row numbers, so each
// table's selection handler can read currentRow as an index.
QTableWidget* make_table(QWidget* parent, const char* name, const QStringList& headers) {
  auto* t = new QTableWidget(parent);
  t->setObjectName(name);
  t->setColumnCount(static_cast<int>(headers.size()));
  t->setHorizontalHeaderLabels(headers);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setAlternatingRowColors(true);
  t->verticalHeader()->setVisible(false);
  // Every column as wide as its title and figures, empty or not: a cut title loses its unit.
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The last column takes any width left over; the race table turns this off so the name column
  // takes it.
  t->horizontalHeader()->setStretchLastSection(true);
  t->setStyleSheet(theme::list() + theme::table() + theme::scroll_bar() +
                   QString("QTableWidget { alternate-background-color: #222222; gridline-color: %1; }").arg(theme::kBorder) +
                   // Seven or eight columns side by side with the other table: narrower title margins
                   // keep every column whole at 1280 px.
                   "QHeaderView::section { padding: 4px 2px; }");
  return t;
}

// A group box framed in the given theme colour.
QGroupBox* group(QWidget* parent, const QString& title, const char* colour) {
  auto* g = new QGroupBox(title, parent);
  g->setStyleSheet(theme::group_box(colour));
  return g;
}

// Clock text for a time in microseconds, as used for maneuver times and leg starts.
QString clock_of(std::int64_t us) { return q(format_clock(Timestamp{us})); }

}  // namespace

// Built once and shared. Each entry gives the key stored in the channel list, the label, the
// plotted channel, an optional dashed overlay channel, an optional reference line (100 for the
// percentages), whether it starts checked, the decimals and the line colour. The order here is the
// order of the check boxes and of the chart panels; the first six start checked.
const std::vector<ChannelChoice>& channel_choices() {
  static const std::vector<ChannelChoice> choices = {
      {"bsp", "Boat speed", Channel::BoatSpeed, Channel::TargetSpeed, std::nullopt, true, 2, 0x1f77b4},
      {"percent_target_speed", "% target speed", Channel::PercentTargetSpeed, std::nullopt, 100.0, true, 1, 0x2ca02c},
      {"tws", "TWS", Channel::Tws, std::nullopt, std::nullopt, true, 1, 0x9467bd},
      {"twa", "TWA", Channel::Twa, Channel::TargetTwa, std::nullopt, true, 0, 0xd62728},
      {"twd", "TWD", Channel::Twd, std::nullopt, std::nullopt, true, 0, 0x8c564b},
      {"heading", "Heading", Channel::Heading, std::nullopt, std::nullopt, true, 0, 0x17becf},
      {"vmg", "VMG", Channel::Vmg, Channel::TargetVmg, std::nullopt, false, 2, 0x1f77b4},
      {"percent_target_vmg", "% target VMG", Channel::PercentTargetVmg, std::nullopt, 100.0, false, 1, 0x2ca02c},
      {"sog", "SOG", Channel::Sog, std::nullopt, std::nullopt, false, 2, 0xbcbd22},
      {"cog", "COG", Channel::Cog, std::nullopt, std::nullopt, false, 0, 0x7f7f7f},
      {"awa", "AWA", Channel::Awa, std::nullopt, std::nullopt, false, 0, 0xe377c2},
      {"aws", "AWS", Channel::Aws, std::nullopt, std::nullopt, false, 1, 0x9467bd},
      {"heel", "Heel", Channel::Heel, std::nullopt, std::nullopt, false, 1, 0x8c564b},
  };
  return choices;
}

// One decimator per channel over the race's time column, built from the member analysis after the
// move, since the parameter a is then empty.
OpenedRace::OpenedRace(analysis::RaceAnalysis a) : analysis(std::move(a)) {
  const auto& s = analysis.series;
  for (std::size_t c = 0; c < analysis::kChannelCount; ++c)
    decimators[c] = std::make_unique<analysis::ColumnDecimator>(s.time, s.values[c], analysis::kMaxHoldUs);
}

// Without a path service the data folder is empty, and ask_and_export falls back to the home
// folder.
RaceAnalysisUIImpl::RaceAnalysisUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      services_(services) {
  // The widgets exist before the event filter can call refresh_race_list, which uses them.
  setup_ui();
  // The list follows the disk each time the page is shown (races are recorded and deleted
  // on other pages).
  get_widget()->installEventFilter(this);
}

// For a new data folder: a fresh catalog, the opened race closed (which clears charts, tables and
// exports) and the list read again.
void RaceAnalysisUIImpl::set_services(const ServiceSet& services) {
  services_ = services;
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  catalog_ = analysis::RaceCatalog{};
  show_race(nullptr);
  refresh_race_list();
}

// Relists each time the page is shown, except while a race is opening; the event then goes on to
// the base filter as usual.
bool RaceAnalysisUIImpl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == get_widget() && event->type() == QEvent::Show && !busy_) refresh_race_list();
  return BaseUIComponent::eventFilter(watched, event);
}

void RaceAnalysisUIImpl::setup_ui() {
  QWidget* root = get_widget();
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  auto* title = new QLabel("Race Analysis", root);
  title->setStyleSheet(theme::title(theme::kCyan, 20, 6));
  layout->addWidget(title);

  // Kept so that refresh_race_list can move the handle when the race list needs more width.
  auto* split = side_split_ = new QSplitter(Qt::Horizontal, root);
  split->setChildrenCollapsible(false);
  layout->addWidget(split, 1);

  // Left: races, channels, exports, status.
  auto* side = new QWidget(split);
  auto* side_layout = new QVBoxLayout(side);
  side_layout->setContentsMargins(0, 0, 0, 0);
  auto* races = group(side, "Recorded races", theme::kCyan);
  auto* races_layout = new QVBoxLayout(races);
  race_table_ = make_table(races, "race_table", {"Race", "Date", "Duration", "Rows"});
  // The name column takes the spare width and the other three fit their contents.
  race_table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  race_table_->horizontalHeader()->setStretchLastSection(false);
  races_layout->addWidget(race_table_);
  auto* race_buttons = new QHBoxLayout();
  refresh_button_ = new QPushButton("Refresh", races);
  refresh_button_->setObjectName("refresh_races");
  refresh_button_->setStyleSheet(theme::plain_button());
  open_button_ = new QPushButton("Open Race", races);
  open_button_->setObjectName("open_race");
  open_button_->setStyleSheet(theme::button(theme::kTeal, theme::kTealHover, theme::kTealPressed));
  // Stays disabled until a row is selected; the selection handler and refresh_race_list turn it
  // on.
  open_button_->setEnabled(false);
  race_buttons->addWidget(refresh_button_);
  race_buttons->addStretch();
  race_buttons->addWidget(open_button_);
  races_layout->addLayout(race_buttons);
  // The race list gets three parts of the height to the channel list's two.
  side_layout->addWidget(races, 3);

  auto* channels = group(side, "Channels", theme::kOrange);
  auto* channels_layout = new QVBoxLayout(channels);
  channel_list_ = new QListWidget(channels);
  channel_list_->setObjectName("channel_list");
  // Check boxes of one size in every look, the channel's name beside them: the touch-sized box
  // lay over the first letters of the names.
  theme::style_as_given(channel_list_, [] {
    return theme::themed(theme::list() + theme::scroll_bar()) + theme::item_check_indicator();
  });
  // One checkable item per channel choice, its key kept under Qt::UserRole; shown_channels and
  // set_shown_channels match on that key, not on the label.
  for (const ChannelChoice& c : channel_choices()) {
    auto* item = new QListWidgetItem(c.label, channel_list_);
    item->setData(Qt::UserRole, QString(c.key));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(c.shown_by_default ? Qt::Checked : Qt::Unchecked);
  }
  channels_layout->addWidget(channel_list_);
  side_layout->addWidget(channels, 2);

  auto* exports = group(side, "Export", theme::kPink);
  auto* exports_layout = new QVBoxLayout(exports);
  // One entry per export button; write points to the member that writes the chosen file and is
  // called through ask_and_export.
  struct ExportButton {
    const char* text;
    const char* name;
    const char* caption;
    const char* stem;
    bool image;
    bool (RaceAnalysisUIImpl::*write)(const std::string&);
  };
  const ExportButton buttons[] = {
      {"Maneuvers (CSV)", "export_maneuvers", "Export Maneuvers", "maneuvers", false, &RaceAnalysisUIImpl::export_maneuvers},
      {"Legs (CSV)", "export_legs", "Export Legs", "legs", false, &RaceAnalysisUIImpl::export_legs},
      {"Charts Image", "save_charts_image", "Save Charts Image", "charts", true, &RaceAnalysisUIImpl::save_charts_image},
      {"Track Image", "save_track_image", "Save Track Image", "track", true, &RaceAnalysisUIImpl::save_track_image},
  };
  auto* grid = new QHBoxLayout();
  auto* column_a = new QVBoxLayout();
  auto* column_b = new QVBoxLayout();
  grid->addLayout(column_a);
  grid->addLayout(column_b);
  // The two CSV exports stack in the first column and the two images in the second.
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    const ExportButton& b = buttons[i];
    auto* button = new QPushButton(b.text, exports);
    button->setObjectName(b.name);
    button->setStyleSheet(theme::plain_button());
    // update_exports_enabled turns these on once a race is open.
    button->setEnabled(false);
    (i < 2 ? column_a : column_b)->addWidget(button);
    export_buttons_.push_back(button);
    // Copied out of the entry so the lambda keeps its own values after setup_ui returns.
    const QString caption = b.caption, stem = b.stem;
    const bool image = b.image;
    const auto write = b.write;
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, caption, stem, image, write] { ask_and_export(caption, stem, image, write); });
  }
  exports_layout->addLayout(grid);
  side_layout->addWidget(exports);

  status_label_ = new QLabel("Choose a race and open it.", side);
  status_label_->setObjectName("race_status");
  // Plain text, so markup in a race name is shown as typed.
  status_label_->setTextFormat(Qt::PlainText);  // race names come from the disk
  status_label_->setWordWrap(true);
  status_label_->setStyleSheet(QString("color: %1;").arg(theme::kMutedText));
  side_layout->addWidget(status_label_);
  // Wide enough for a race's name, date, duration and rows side by side.
  side->setMinimumWidth(400);
  // Caps the side panel so the charts keep most of a wide window.
  side->setMaximumWidth(540);

  // Right: charts and track above, tables below.
  auto* main = new QSplitter(Qt::Vertical, split);
  main->setChildrenCollapsible(false);
  auto* views = new QSplitter(Qt::Horizontal, main);
  views->setChildrenCollapsible(false);
  strip_charts_ = new StripChartCanvas(views);
  track_ = new TrackCanvas(views);
  views->addWidget(strip_charts_);
  views->addWidget(track_);
  // Charts take three parts of the width to the track's two.
  views->setStretchFactor(0, 3);
  views->setStretchFactor(1, 2);
  // One above the other: each table gets the whole width its seven or eight columns need.
  auto* tables = new QSplitter(Qt::Vertical, main);
  tables->setChildrenCollapsible(false);
  auto* maneuvers = group(tables, "Maneuvers", theme::kCyan);
  auto* maneuvers_layout = new QVBoxLayout(maneuvers);
  maneuver_table_ = make_table(maneuvers, "maneuver_table",
                               {"Time", "Type", "Entry BSP (kn)", "Lowest BSP (kn)", "Duration (s)", "Lost (m)", "Note"});
  maneuvers_layout->addWidget(maneuver_table_);
  auto* legs = group(tables, "Legs", theme::kAmber);
  auto* legs_layout = new QVBoxLayout(legs);
  leg_table_ = make_table(legs, "leg_table",
                          {"Leg", "Start", "Duration", "Distance (NM)", "BSP (kn)", "% target", "VMG (kn)",
                           "% target VMG"});
  legs_layout->addWidget(leg_table_);
  tables->addWidget(maneuvers);
  tables->addWidget(legs);
  main->addWidget(views);
  main->addWidget(tables);
  main->setStretchFactor(0, 3);
  main->setStretchFactor(1, 2);
  // Proportions, applied to whatever size the page gets: charts and track above, the tables
  // tall enough for a beat's tacks below.
  main->setSizes({560, 360});
  views->setSizes({640, 440});
  split->addWidget(side);
  split->addWidget(main);
  // The side panel keeps its width on resizing; the views take the rest.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);

  // Open is allowed only with a row selected and no race opening.
  QObject::connect(race_table_, &QTableWidget::itemSelectionChanged, this,
                   [this] { open_button_->setEnabled(!busy_ && selected_race().has_value()); });
  QObject::connect(race_table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { on_open_clicked(); });
  QObject::connect(open_button_, &QPushButton::clicked, this, [this] { on_open_clicked(); });
  QObject::connect(refresh_button_, &QPushButton::clicked, this, [this] { refresh_race_list(); });
  QObject::connect(channel_list_, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { rebuild_charts(); });
  // A cursor moved on the charts also moves the track marker through set_cursor_time.
  QObject::connect(strip_charts_, &StripChartCanvas::cursorMoved, this, [this](qint64 t) { set_cursor_time(t); });
  // A click on the track moves the chart cursor to that point's time.
  QObject::connect(track_, &TrackCanvas::positionClicked, this, [this](qulonglong index) {
    // Ignored without a race or for an index past the track.
    if (!opened_ || index >= opened_->analysis.track.size()) return;
    const std::int64_t t = opened_->analysis.track.time[index];
    const auto& f = strip_charts_->figure();
    // The cursor stays in view: the window moves to it, keeping its width.
    if (t < f.start_us || t > f.end_us) {
      // Half the current width: a 10:00–10:20 window with a click at 10:40 becomes 10:30–10:50.
      const std::int64_t half = (f.end_us - f.start_us) / 2;
      strip_charts_->set_window(t - half, t + half);
    }
    set_cursor_time(t);
  });
  QObject::connect(maneuver_table_, &QTableWidget::itemSelectionChanged, this, [this] { on_maneuver_selected(); });
  QObject::connect(leg_table_, &QTableWidget::itemSelectionChanged, this, [this] { on_leg_selected(); });
}

// Rebuilds the race table from the catalog, reselects the previously selected race if it is still
// there, and widens the side panel so the list fits.
void RaceAnalysisUIImpl::refresh_race_list() {
  // The disk name of the selected race, so the same race is selected again after the refill.
  const auto keep = selected_race();
  std::vector<analysis::RaceListing> races;
  // A listing failure is logged and leaves the table empty; it is not shown as an error box.
  try {
    if (services_.race_cleanup && services_.paths)
      races = catalog_.list(*services_.race_cleanup, services_.paths->get_boat_data_dir());
  } catch (const std::exception& e) {
    logger()->error("Cannot list the recorded races: {}", e.what());
  }
  // No selection signals while the rows are cleared and refilled; the Open button is set once at
  // the end.
  const QSignalBlocker block(race_table_);
  race_table_->clearContents();
  race_table_->setRowCount(static_cast<int>(races.size()));
  for (std::size_t i = 0; i < races.size(); ++i) {
    const analysis::RaceListing& r = races[i];
    const int row = static_cast<int>(i);
    // The folder's own name stays behind the shown one: opening needs it as it is on the disk.
    QTableWidgetItem* name = cell(display_text(r.name), Qt::AlignLeft | Qt::AlignVCenter);
    name->setData(kRaceNameRole, q(r.name));
    name->setToolTip(name->text());  // whole, should the list be too narrow for it
    race_table_->setItem(row, 0, name);
    // The start time cut to its first 16 characters, "--" when unknown.
    race_table_->setItem(row, 1, cell(r.start_us ? q(format_datetime(Timestamp{*r.start_us})).left(16) : QStringLiteral("--"),
                                      Qt::AlignLeft | Qt::AlignVCenter));
    race_table_->setItem(row, 2, cell(r.duration_s ? q(charts::format_span(*r.duration_s)) : QStringLiteral("--")));
    // English grouping: 12345 rows show as "12,345".
    race_table_->setItem(row, 3, cell(r.rows ? QLocale(QLocale::English).toString(static_cast<qulonglong>(*r.rows))
                                             : QStringLiteral("--")));
    if (keep && r.name == *keep) race_table_->selectRow(row);
  }
  race_table_->resizeColumnsToContents();
  // Back to stretch after the resize, so the name column again takes the spare width.
  race_table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The list as wide as its columns, names up to kWholeNameCharacters shown whole (the default
  // race_YYYYMMDD_HHMMSS among them); a longer name may be cut, its tooltip holds it whole.
  QHeaderView* header = race_table_->horizontalHeader();
  // A column needs the larger of its contents' width and its title's width.
  const auto needed = [&](int c) {
    return std::max(static_cast<QAbstractItemView*>(race_table_)->sizeHintForColumn(c), header->sectionSizeHint(c));
  };
  // The width of kWholeNameCharacters digits in the table's font, the cap for the name column's
  // share.
  const int longest_name = race_table_->fontMetrics().horizontalAdvance(QString(kWholeNameCharacters, QLatin1Char('0')));
  // Name column up to that cap, both frame edges and a vertical scroll bar, then every other
  // column at full need.
  int width = std::min(needed(0), longest_name) + 2 * race_table_->frameWidth() +
              race_table_->verticalScrollBar()->sizeHint().width();
  for (int c = 1; c < race_table_->columnCount(); ++c) width += needed(c);
  race_table_->setMinimumWidth(width);
  // A splitter keeps its handle where it was: moved, so that the list shows whole. The layouts
  // between the list and the splitter learn its new minimum now, not at their next pass.
  if (side_split_ && side_split_->count() == 2) {
    // Each widget between the table and the splitter recomputes its size hint now, so
    // minimumSizeHint below already includes the new minimum.
    for (QWidget* w = race_table_->parentWidget(); w && w != side_split_; w = w->parentWidget()) w->updateGeometry();
    QList<int> sizes = side_split_->sizes();
    // How far the side panel is below its minimum, limited by what the right side can give above
    // its own minimum: sizes {380, 900} with minimums 420 and 600 give min(40, 300) = 40, so {420,
    // 860}; zero or less moves nothing.
    const int grow = std::min(side_split_->widget(0)->minimumSizeHint().width() - sizes[0],
                              sizes[1] - side_split_->widget(1)->minimumSizeHint().width());
    if (grow > 0) {
      sizes[0] += grow;
      sizes[1] -= grow;
      side_split_->setSizes(sizes);
    }
  }
  open_button_->setEnabled(!busy_ && selected_race().has_value());
}

// The disk name stored in the first column of the first selected row; nullopt with no selection or
// no item there.
std::optional<std::string> RaceAnalysisUIImpl::selected_race() const {
  const auto rows = race_table_->selectionModel() ? race_table_->selectionModel()->selectedRows() : QModelIndexList{};
  if (rows.isEmpty()) return std::nullopt;
  const QTableWidgetItem* item = race_table_->item(rows.first().row(), 0);
  if (!item) return std::nullopt;
  return item->data(kRaceNameRole).toString().toStdString();
}

void RaceAnalysisUIImpl::on_open_clicked() {
  if (const auto race = selected_race()) open_race(*race);
}

// Refused, returning false, while another race is opening. On failure a warning is shown and false
// returned; on success the race is shown and true returned.
bool RaceAnalysisUIImpl::open_race(const std::string& race) {
  if (busy_) return false;
  struct Outcome {
    std::shared_ptr<const OpenedRace> race;
    std::string error;
  };
  // The sources are taken from services_ here; the loader lambda captures only copies of them and
  // of the race name, never this.
  const analysis::RaceSources sources = analysis::race_sources(services_);
  busy_ = true;
  open_button_->setEnabled(false);
  Outcome outcome;
  try {
    // The progress dialog appears only if opening takes longer than kShowProgressAfterMs. A loader
    // failure comes back as a null race with its error text; success is wrapped as a shared, const
    // OpenedRace.
    outcome = run_busy<Outcome>(get_widget(), QString::fromUtf8("Opening race…"), kShowProgressAfterMs,
                                [sources, race]() -> Outcome {
                                  std::string error;
                                  auto a = analysis::RaceLoader(sources).open(race, error);
                                  if (!a) return {nullptr, error};
                                  return {std::make_shared<const OpenedRace>(std::move(*a)), {}};
                                });
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  // Cleared before anything is shown, so the Open button and Show relists work again even on
  // failure.
  busy_ = false;
  open_button_->setEnabled(selected_race().has_value());
  if (!outcome.race) {
    logger()->error("Cannot open race {}: {}", race, outcome.error);
    show_warning(get_widget(), "Error", QString("Cannot open race '%1': %2").arg(display_text(race), without_direction_controls(q(outcome.error))));
    return false;
  }
  // Replaces the opened race only on success; a failed open leaves the previous race shown.
  show_race(outcome.race);
  return true;
}

// Switches every view to the given race, or to the empty page when it is null.
void RaceAnalysisUIImpl::show_race(std::shared_ptr<const OpenedRace> race) {
  // Figures that point into the previous race go before it does.
  strip_charts_->set_figure({});
  track_->set_figure({});
  opened_ = std::move(race);
  // No race: empty tables, disabled exports and the first-use status.
  if (!opened_) {
    status_label_->setText("Choose a race and open it.");
    fill_maneuver_table();
    fill_leg_table();
    update_exports_enabled();
    return;
  }
  const analysis::RaceAnalysis& a = opened_->analysis;
  // The span runs from the first to the last series time, else the track's, else 0 to 0.
  std::int64_t first = 0, last = 0;
  if (!a.series.empty()) {
    first = a.series.time.front();
    last = a.series.time.back();
  } else if (!a.track.empty()) {
    first = a.track.time.front();
    last = a.track.time.back();
  }
  strip_charts_->set_bounds(first, last);
  // Rebuilt after the bounds are set and before the window is placed.
  rebuild_charts();
  // At least kMinWindowUs wide, so a race with a single row or no rows still gets a window with a
  // width.
  strip_charts_->set_window(first, std::max(last, first + StripChartCanvas::kMinWindowUs));

  charts::TrackFigure track;
  track.title = "Track — % of target speed";
  // Points into opened_, which set_figure above and the clearing at the start of the next
  // show_race rely on.
  track.track = &a.track;
  track_->set_figure(track);
  // The cursor starts where the boat is sailing: the first row with a boat speed and a wind angle.
  std::int64_t cursor = first;
  // Falls back to the first time when no row has both a boat speed and a wind angle.
  for (std::size_t k = 0; k < a.series.size(); ++k) {
    if (analysis::known(a.series[Channel::BoatSpeed][k]) && analysis::known(a.series[Channel::Twa][k])) {
      cursor = a.series.time[k];
      break;
    }
  }
  set_cursor_time(cursor);

  fill_maneuver_table();
  fill_leg_table();
  update_exports_enabled();

  // The span goes to format_span in seconds: first and last 5,400,000,000 µs apart give 5400. The
  // analysis messages follow, one per line.
  QString status = QString("%1: %2, %3 rows, %4 maneuvers.")
                       .arg(display_text(a.race), q(charts::format_span(static_cast<double>(last - first) / 1e6)),
                            QLocale(QLocale::English).toString(static_cast<qulonglong>(a.series.size())))
                       .arg(a.maneuvers.size());
  for (const std::string& m : a.messages) status += "\n" + q(m);
  status_label_->setText(status);
}

// Keys of the checked channels, in list order.
std::vector<std::string> RaceAnalysisUIImpl::shown_channels() const {
  std::vector<std::string> keys;
  for (int i = 0; i < channel_list_->count(); ++i) {
    const QListWidgetItem* item = channel_list_->item(i);
    if (item->checkState() == Qt::Checked) keys.push_back(item->data(Qt::UserRole).toString().toStdString());
  }
  return keys;
}

// Checks exactly the given keys and unchecks the rest; unknown keys are ignored. Signals are
// blocked so the charts rebuild once, not once per item.
void RaceAnalysisUIImpl::set_shown_channels(const std::vector<std::string>& keys) {
  {
    const QSignalBlocker block(channel_list_);
    for (int i = 0; i < channel_list_->count(); ++i) {
      QListWidgetItem* item = channel_list_->item(i);
      const std::string key = item->data(Qt::UserRole).toString().toStdString();
      item->setCheckState(std::find(keys.begin(), keys.end(), key) != keys.end() ? Qt::Checked : Qt::Unchecked);
    }
  }
  rebuild_charts();
}

// One panel per checked channel in channel_choices order, plus a mark per maneuver; without a race
// the figure is empty, which clears the charts.
void RaceAnalysisUIImpl::rebuild_charts() {
  charts::StripChartFigure figure;
  if (opened_) {
    const analysis::RaceAnalysis& a = opened_->analysis;
    figure.title = "Strip charts — " + display_text(a.race).toStdString();
    figure.max_hold_us = analysis::kMaxHoldUs;
    const auto& series = a.series;
    // A series borrowing the race's time column, the channel's values and its decimator from
    // opened_.
    auto series_of = [&](Channel c, std::uint32_t rgb, bool dashed) {
      const analysis::ChannelInfo& info = analysis::channel_info(c);
      return charts::StripSeries{std::string(info.label), series.time, series[c], &opened_->decimator(c), rgb, dashed};
    };
    const std::vector<std::string> keys = shown_channels();
    for (const ChannelChoice& choice : channel_choices()) {
      if (std::find(keys.begin(), keys.end(), choice.key) == keys.end()) continue;
      charts::StripPanel panel;
      const analysis::ChannelInfo& info = analysis::channel_info(choice.main);
      // The unit follows the label in brackets, except when empty or "%", whose labels already say
      // percent.
      panel.title = std::string(choice.label) + (info.unit.empty() || info.unit == "%" ? "" : " (" + std::string(info.unit) + ")");
      panel.unit = std::string(info.unit);
      panel.decimals = choice.decimals;
      panel.reference = choice.reference;
      panel.series.push_back(series_of(choice.main, choice.rgb, false));
      // The overlay, such as the target for boat speed, is drawn dashed in one fixed colour.
      if (choice.dashed) panel.series.push_back(series_of(*choice.dashed, 0xff7f0e, true));
      figure.panels.push_back(std::move(panel));
    }
    // Each maneuver becomes a mark; any type other than Tack is drawn as a gybe.
    for (const analysis::Maneuver& m : a.maneuvers)
      figure.marks.push_back({m.time_us, m.type == analysis::ManeuverType::Tack ? charts::StripMarkKind::Tack
                                                                             : charts::StripMarkKind::Gybe});
  }
  strip_charts_->set_figure(figure);
}

// Moves the chart cursor, then the track marker to the track point nearest in time, if there is a
// track.
void RaceAnalysisUIImpl::set_cursor_time(std::int64_t t) {
  strip_charts_->set_cursor(t);
  if (!opened_ || opened_->analysis.track.empty()) return;
  track_->set_cursor(opened_->analysis.track.nearest(t));
}

// One row per maneuver in the analysis's order, so a row number is its maneuver's index; without a
// race the table empties.
void RaceAnalysisUIImpl::fill_maneuver_table() {
  const QSignalBlocker block(maneuver_table_);
  maneuver_table_->clearContents();
  const std::vector<analysis::Maneuver> none;
  const auto& maneuvers = opened_ ? opened_->analysis.maneuvers : none;
  maneuver_table_->setRowCount(static_cast<int>(maneuvers.size()));
  for (std::size_t i = 0; i < maneuvers.size(); ++i) {
    const analysis::Maneuver& m = maneuvers[i];
    const int row = static_cast<int>(i);
    maneuver_table_->setItem(row, 0, cell(clock_of(m.time_us), Qt::AlignLeft | Qt::AlignVCenter));
    maneuver_table_->setItem(row, 1, cell(m.type == analysis::ManeuverType::Tack ? "Tack" : "Gybe", Qt::AlignLeft | Qt::AlignVCenter));
    maneuver_table_->setItem(row, 2, cell(number(m.entry_boat_speed, 2)));
    maneuver_table_->setItem(row, 3, cell(number(m.lowest_boat_speed, 2)));
    maneuver_table_->setItem(row, 4, cell(number(m.duration_s, 1)));
    maneuver_table_->setItem(row, 5, cell(number(m.distance_lost_m, 1)));
    maneuver_table_->setItem(row, 6, cell(q(m.note), Qt::AlignLeft | Qt::AlignVCenter));
  }
  maneuver_table_->resizeColumnsToContents();
}

// One row per leg, then one bold total row per leg kind with at least one leg.
void RaceAnalysisUIImpl::fill_leg_table() {
  const QSignalBlocker block(leg_table_);
  leg_table_->clearContents();
  if (!opened_) {
    leg_table_->setRowCount(0);
    return;
  }
  const analysis::LegSummary& legs = opened_->analysis.legs;
  int totals = 0;
  // Kinds with legs count as extra rows: 5 legs with 3 upwind, 2 downwind and none reaching give 5
  // + 2 = 7 rows.
  for (const analysis::LegTotals& t : legs.totals) totals += t.legs > 0;
  leg_table_->setRowCount(static_cast<int>(legs.legs.size()) + totals);
  // Fills the eight columns in the order of the table's titles, in bold for total rows.
  auto put = [&](int row, const QString& name, const QString& start, const analysis::LegFigures& f, bool bold) {
    QTableWidgetItem* items[] = {
        cell(name, Qt::AlignLeft | Qt::AlignVCenter), cell(start, Qt::AlignLeft | Qt::AlignVCenter),
        cell(q(charts::format_span(f.duration_s))),  cell(number(f.distance_nm, 2)),
        cell(number(f.mean_boat_speed, 2)),           cell(number(f.mean_percent_target_speed, 1)),
        cell(number(f.mean_vmg, 2)),                  cell(number(f.mean_percent_target_vmg, 1)),
    };
    for (int c = 0; c < 8; ++c) {
      if (bold) {
        QFont font = items[c]->font();
        font.setBold(true);
        items[c]->setFont(font);
      }
      leg_table_->setItem(row, c, items[c]);
    }
  };
  // Text for a leg kind, empty for any other value.
  auto kind_name = [](analysis::LegKind k) {
    switch (k) {
      case analysis::LegKind::Upwind: return QStringLiteral("Upwind");
      case analysis::LegKind::Reaching: return QStringLiteral("Reaching");
      case analysis::LegKind::Downwind: return QStringLiteral("Downwind");
    }
    return QString();
  };
  int row = 0;
  for (std::size_t i = 0; i < legs.legs.size(); ++i, ++row) {
    const analysis::Leg& leg = legs.legs[i];
    // Numbered from 1, as "3. Downwind", with its start clock.
    put(row, QString("%1. %2").arg(i + 1).arg(kind_name(leg.kind)), clock_of(leg.start_us), leg.figures, false);
  }
  for (const analysis::LegTotals& t : legs.totals) {
    if (t.legs == 0) continue;
    // The start column of a total row holds its leg count: "1 leg" or "3 legs".
    put(row++, "Total " + kind_name(t.kind).toLower(), QString("%1 leg%2").arg(t.legs).arg(t.legs == 1 ? "" : "s"),
        t.figures, true);
  }
  leg_table_->resizeColumnsToContents();
}

// Shows the selected maneuver from kManeuverBeforeUs before to kManeuverAfterUs after it and puts
// the cursor on it.
void RaceAnalysisUIImpl::on_maneuver_selected() {
  const int row = maneuver_table_->currentRow();
  if (!opened_ || row < 0 || static_cast<std::size_t>(row) >= opened_->analysis.maneuvers.size()) return;
  const std::int64_t t = opened_->analysis.maneuvers[static_cast<std::size_t>(row)].time_us;
  strip_charts_->set_window(t - kManeuverBeforeUs, t + kManeuverAfterUs);
  set_cursor_time(t);
}

void RaceAnalysisUIImpl::on_leg_selected() {
  const int row = leg_table_->currentRow();
  // Total rows lie past the legs, so selecting one does nothing.
  if (!opened_ || row < 0 || static_cast<std::size_t>(row) >= opened_->analysis.legs.legs.size()) return;
  const analysis::Leg& leg = opened_->analysis.legs.legs[static_cast<std::size_t>(row)];
  // The leg's span, at least kMinWindowUs wide, with the cursor at its start.
  strip_charts_->set_window(leg.start_us, std::max(leg.end_us, leg.start_us + StripChartCanvas::kMinWindowUs));
  set_cursor_time(leg.start_us);
}

// Export buttons are enabled exactly while a race is open.
void RaceAnalysisUIImpl::update_exports_enabled() {
  for (QPushButton* b : export_buttons_) b->setEnabled(opened_ != nullptr);
}

// Asks for a file named after the race and the export, e.g. "<race>_legs.csv" in the data folder
// or the home folder, then calls the given writer on it.
void RaceAnalysisUIImpl::ask_and_export(const QString& caption, const QString& stem, bool image,
                                        bool (RaceAnalysisUIImpl::*write)(const std::string&)) {
  if (!opened_) return;
  const QString csv = QStringLiteral("CSV Files (*.csv)");
  const QString png = QStringLiteral("PNG Image (*.png)");
  const QString svg = QStringLiteral("SVG Image (*.svg)");
  const QString folder = data_dir().empty() ? QDir::homePath() : q(data_dir());
  const QString start = QDir(folder).filePath(q(opened_->analysis.race) + "_" + stem + (image ? ".png" : ".csv"));
  QString chosen;
  auto path = choose_save_file(get_widget(), caption, start, image ? png + ";;" + svg : csv, &chosen);
  // A cancelled or empty choice writes nothing.
  if (!path || path->isEmpty()) return;
  // An image path without a known format gets the extension of the chosen filter: "track" with the
  // SVG filter becomes "track.svg". A CSV path not ending in .csv gets it added, so "legs.txt"
  // becomes "legs.txt.csv".
  if (image && !charts::image_format_for(*path)) *path += chosen == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
  if (!image && !path->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) *path += QStringLiteral(".csv");
  // The writers show their own errors; success is reported only when the writer returns true.
  if ((this->*write)(path->toStdString())) show_information(get_widget(), "Success", "Saved to " + *path);
}

// The maneuvers as CSV, written through write_file_atomic; a failure shows a warning and returns
// false.
bool RaceAnalysisUIImpl::export_maneuvers(const std::string& path) {
  if (!opened_) return false;
  try {
    write_file_atomic(path, analysis::maneuvers_csv(opened_->analysis.maneuvers));
    return true;
  } catch (const std::exception& e) {
    show_warning(get_widget(), "Error", QString("Failed to export the maneuvers: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

// The legs as CSV, handled as the maneuvers are.
bool RaceAnalysisUIImpl::export_legs(const std::string& path) {
  if (!opened_) return false;
  try {
    write_file_atomic(path, analysis::legs_csv(opened_->analysis.legs));
    return true;
  } catch (const std::exception& e) {
    show_warning(get_widget(), "Error", QString("Failed to export the legs: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

// Draws a copy of the charts' current figure into the chosen file at the canvas's size.
bool RaceAnalysisUIImpl::save_charts_image(const std::string& path) {
  const charts::StripChartFigure figure = strip_charts_->figure();
  QString error;
  // A canvas with no size yet (a page never shown) uses its size hint instead.
  const QSize size = strip_charts_->size().isEmpty() ? strip_charts_->sizeHint() : strip_charts_->size();
  const bool ok = charts::save_figure_image(
      q(path), size, [&figure](QPainter& p, const QRectF& r) { charts::StripChartRenderer::draw(p, r, figure); },
      q(figure.title), &error);
  if (!ok) show_warning(get_widget(), "Error", "Failed to save image: " + error);
  return ok;
}

// The track figure, saved the same way as the charts.
bool RaceAnalysisUIImpl::save_track_image(const std::string& path) {
  const charts::TrackFigure figure = track_->figure();
  QString error;
  const QSize size = track_->size().isEmpty() ? track_->sizeHint() : track_->size();
  const bool ok = charts::save_figure_image(
      q(path), size, [&figure](QPainter& p, const QRectF& r) { charts::TrackRenderer::draw(p, r, figure); },
      q(figure.title), &error);
  if (!ok) show_warning(get_widget(), "Error", "Failed to save image: " + error);
  return ok;
}

}  // namespace skv::ui
