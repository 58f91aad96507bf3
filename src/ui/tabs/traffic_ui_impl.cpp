/*
 * The Traffic page's refresh cycle. A one-second timer calls refresh(), which takes a snapshot
 * from the tracker at clock_(), raises one TrafficAlert per new alert, recounts the alerting
 * vessels into the title, and shows the snapshot only if the page is visible. A hidden page leaves
 * shown_ false, and eventFilter() draws the snapshot when the page is next shown. The table is
 * refilled in place under filling_, so its own selection signals are ignored, and the selection is
 * restored by MMSI from selected_. plot_range_ carries the plot's range from one figure to the
 * next.
 */
#include "ui/tabs/traffic_ui_impl.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <spdlog/logger.h>

#include "config/path_manager_interface.h"
#include "traffic/traffic_tracker.h"
#include "ui/display_text.h"
#include "ui/theme.h"
#include "ui/toggle_button.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.traffic_ui_impl";
// The vessel column's item carries the row's MMSI under this role; selected_mmsi() reads it back.
constexpr int kMmsiRole = Qt::UserRole;
// Day colours: each use passes them through theme::colour, so night and sun themes get their own
// shades.
const QColor kAlertBackground(0x5c, 0x1a, 0x1a);
const QColor kAlertText(0xff, 0xcd, 0xd2);
const QColor kPastText(0x9e, 0x9e, 0x9e);
const QString kNone = QStringLiteral("—");

// Fixed-point text, e.g. fixed(1.234, 2) is "1.23".
QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Rounds to a whole degree, wraps at 360 and pads to three digits: 5.2 gives "005", 359.6 rounds
// to 360 and gives "000".
QString three_digits(double deg) {
  const long d = std::lround(deg) % 360;
  return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
}

// A row has no CPA when there is no relative motion to project.
QString cpa_text(const traffic::TrafficRow& row) {
  return row.cpa_nm ? fixed(*row.cpa_nm, 2) : QStringLiteral("no motion");
}

// The checks run in order: no CPA gives the dash before "past" is considered, and "past" wins over
// any TCPA value.
QString tcpa_text(const traffic::TrafficRow& row) {
  if (!row.cpa_nm) return kNone;
  if (row.past) return QStringLiteral("past");
  return row.tcpa_min ? fixed(*row.tcpa_min, 1) : kNone;  // none: the two keep their distance
}

// Negative ages show as "0 s". From 60 s on, whole minutes are shown, truncated: 119.4 s rounds to
// 119 and shows "1 min", while 119.6 s rounds to 120 and shows "2 min".
QString age_text(double seconds) {
  const long s = std::max(0L, std::lround(seconds));
  if (s < 60) return QStringLiteral("%1 s").arg(s);
  return QStringLiteral("%1 min").arg(s / 60);
}

// Same order as the Column enum; fill_table() indexes its texts by that enum.
QStringList column_titles() {
  return {"Vessel", "Range (nm)", "Bearing (°T)", "CPA (nm)", "TCPA (min)", "SOG (kn)", "COG (°T)", "Age"};
}

}  // namespace

// Only the first byte is upper-cased, through the C locale's toupper. An empty status stays empty,
// which marks a known own ship.
std::string traffic_status_text(const traffic::TrafficSnapshot& snapshot) {
  std::string text = snapshot.status_text();
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// The figure's status is left empty whenever the own position is known. update_plot() relies on
// that to decide whether to keep the computed range.
charts::TrafficPlotFigure make_traffic_plot(const traffic::TrafficSnapshot& snapshot,
                                            charts::PlotOrientation orientation, std::optional<double> previous_range) {
  charts::TrafficPlotFigure fig;
  fig.orientation = orientation;
  // Without an own position there are no targets, and the range stays where it was, or takes the
  // default on the first figure, so the plot does not jump.
  if (snapshot.own_status == traffic::OwnShipStatus::NoPosition) {
    fig.status = traffic_status_text(snapshot);
    fig.range_nm = previous_range.value_or(charts::kDefaultPlotRangeNm);
    return fig;
  }
  if (snapshot.own_motion) {
    fig.own_sog_kn = snapshot.own_motion->sog_kn;
    fig.own_cog_deg = snapshot.own_motion->cog_deg;
  }
  fig.targets.reserve(snapshot.rows.size());
  for (const traffic::TrafficRow& row : snapshot.rows) {
    charts::TrafficPlotTarget t;
    t.mmsi = row.mmsi;
    t.name = display_text(traffic::display_name(row)).toStdString();
    t.x_nm = row.x_nm;
    t.y_nm = row.y_nm;
    t.range_nm = row.range_nm;
    t.bearing_deg = row.bearing_deg;
    t.sog_kn = row.sog_kn;
    t.cog_deg = row.cog_deg;
    t.cpa_nm = row.cpa_nm;
    t.tcpa_min = row.tcpa_min;
    t.past = row.past;
    t.alert = row.alert;
    fig.targets.push_back(std::move(t));
  }
  // Computed after all targets are in, from them and the range shown before.
  fig.range_nm = charts::plot_range_nm(fig.targets, previous_range);
  return fig;
}

// With no path manager the data directory is empty. The tracker may be null, in which case
// refresh() works on an empty snapshot.
TrafficUIImpl::TrafficUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      tracker_(services.traffic) {
  setup_ui();
  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshIntervalMs);
  // An exception thrown by a timed refresh is logged here so it does not leave the Qt slot; later
  // ticks keep running.
  connect(timer_, &QTimer::timeout, this, [this] {
    try {
      refresh();
    } catch (const std::exception& e) {
      logger()->error("Traffic refresh failed: {}", e.what());
    }
  });
  timer_->start();
  // Takes the first snapshot at once, so the title and alerts are current before the first tick.
  refresh();
}

TrafficUIImpl::~TrafficUIImpl() = default;

// The old selection and plot range belong to the previous tracker's vessels, so both are dropped
// before the new tracker's first refresh.
void TrafficUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  tracker_ = services.traffic;
  selected_.reset();
  plot_range_.reset();
  refresh();
}

void TrafficUIImpl::setup_ui() {
  QWidget* root = get_widget();
  theme::style(root, QString("QWidget { background-color: %1; color: %2; }").arg(theme::kWindow, theme::kText) +
                         theme::group_box(theme::kCyan) + theme::list() + theme::table() + theme::plain_button() +
                         theme::scroll_bar() +
                         QString("QPushButton:checked { background-color: %1; color: black; border: 1px solid %1; }")
                             .arg(theme::kCyan));
  // Row colours are set per row, not by a sheet: a new theme shows them again at once.
  theme::on_change(this, [this] {
    // A hidden page is not redrawn here; its rows pick up the new colours when it next shows a
    // snapshot.
    if (get_widget()->isVisible()) show_snapshot();
  });
  auto* layout = new QVBoxLayout(root);
  auto* title = new QLabel(kTitle, root);
  title->setObjectName("title_label");
  theme::style(title, theme::title(theme::kOrange, 20, 4));
  layout->addWidget(title);
  status_label_ = new QLabel(root);
  status_label_->setObjectName("status_label");
  status_label_->setTextFormat(Qt::PlainText);
  layout->addWidget(status_label_);

  auto* panels = new QHBoxLayout();
  auto* list_group = new QGroupBox("Vessels", root);
  list_group->setObjectName("vessels_group");
  auto* list_layout = new QVBoxLayout(list_group);
  table_ = new QTableWidget(0, kColumnCount, list_group);
  table_->setObjectName("traffic_table");
  table_->setAccessibleName("Vessels");
  table_->setHorizontalHeaderLabels(column_titles());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSortingEnabled(false);  // the snapshot's order: the closest points to come first
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The name column takes the spare width; the number columns get their own mode in the loop
  // below.
  table_->horizontalHeader()->setSectionResizeMode(kVessel, QHeaderView::Stretch);
  // The numbers' columns as wide as their titles ("Bearing (°T)"), whatever the font and theme.
  for (int c = kRange; c < kColumnCount; ++c) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  list_layout->addWidget(table_);
  panels->addWidget(list_group, 3);

  auto* plot_group = new QGroupBox("Relative Plot", root);
  plot_group->setObjectName("plot_group");
  auto* plot_layout = new QVBoxLayout(plot_group);
  auto* plot_bar = new QHBoxLayout();
  course_up_button_ = new QPushButton("Course up", plot_group);
  course_up_button_->setObjectName("course_up_button");
  course_up_button_->setCheckable(true);
  course_up_button_->setToolTip("Turn the plot so that the own course points up; north up when off");
  plot_bar->addWidget(course_up_button_);
  plot_bar->addStretch();
  plot_layout->addLayout(plot_bar);
  canvas_ = new TrafficPlotCanvas(plot_group);
  plot_layout->addWidget(canvas_, 1);
  panels->addWidget(plot_group, 2);
  layout->addLayout(panels, 1);

  on_user_toggled(course_up_button_, this, [this](bool on) {
    // set_orientation() also re-checks the button quietly, so the button and orientation_ cannot
    // disagree.
    set_orientation(on ? charts::PlotOrientation::CourseUp : charts::PlotOrientation::NorthUp);
  });
  // Selections made by fill_table() while filling_ is set are ignored, so selected_ keeps the
  // crew's vessel even when that vessel has dropped out of the list.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (filling_) return;
    selected_ = selected_mmsi();
    // Only the plot is redrawn, to move the highlight. The table already shows the selection.
    if (snapshot_ && shown_) update_plot();
  });
  // Lets eventFilter() see the page's Show event.
  root->installEventFilter(this);
}

void TrafficUIImpl::set_orientation(charts::PlotOrientation orientation) {
  orientation_ = orientation;
  set_checked_quietly(course_up_button_, orientation == charts::PlotOrientation::CourseUp);
  // The picture of the last snapshot, turned: a new snapshot would disturb the tracker's rates.
  if (snapshot_ && shown_) update_plot();
}

void TrafficUIImpl::update_ui() { refresh(); }

void TrafficUIImpl::refresh() {
  // Each call asks the tracker for a new snapshot. shown_ goes false until this snapshot reaches
  // the table and the plot.
  auto snapshot = tracker_ ? tracker_->snapshot(clock_()) : std::make_shared<const traffic::TrafficSnapshot>();
  snapshot_ = snapshot;
  shown_ = false;
  // Least urgent first, so that the status line ends on the most urgent of them.
  for (auto it = snapshot->new_alerts.rbegin(); it != snapshot->new_alerts.rend(); ++it) {
    const std::string text = traffic::alert_text(*it);
    logger()->warn("{}", text);
    // The status line shows it: the vessel's name as one line that reads as written.
    raise_logging_failures(events::TrafficAlert{display_text(text).toStdString()}, "Traffic UI: error notifying {}: {}");
  }
  // A title of "Traffic (2)" means two rows are alerting now, not two new alerts.
  const auto alerting = std::count_if(snapshot->rows.begin(), snapshot->rows.end(),
                                      [](const traffic::TrafficRow& r) { return r.alert; });
  set_title(alerting > 0 ? std::string(kTitle) + " (" + std::to_string(alerting) + ")" : std::string(kTitle));
  if (get_widget()->isVisible()) show_snapshot();
}

bool TrafficUIImpl::eventFilter(QObject* watched, QEvent* event) {
  // Only the root's Show, and only when the latest snapshot is not yet displayed. The event is
  // always passed on to the base class.
  if (watched == get_widget() && event->type() == QEvent::Show && snapshot_ && !shown_) show_snapshot();
  return BaseUIComponent::eventFilter(watched, event);
}

void TrafficUIImpl::set_title(const std::string& title) {
  // Unchanged titles raise nothing, so listeners hear of each change once, not every second.
  if (title == title_) return;
  title_ = title;
  raise_logging_failures(events::TrafficTitleChanged{title}, "Traffic UI: error notifying {}: {}");
}

void TrafficUIImpl::show_snapshot() {
  if (!snapshot_) return;
  show_status(*snapshot_);
  fill_table(*snapshot_);
  update_plot();
  // Set last: the snapshot counts as shown only once the status, the table and the plot all show
  // it.
  shown_ = true;
}

void TrafficUIImpl::show_status(const traffic::TrafficSnapshot& snapshot) {
  // Without a tracker the alert limits are the default settings' values.
  const traffic::TrafficSettings limits = tracker_ ? tracker_->settings() : traffic::TrafficSettings{};
  const QString alert = QStringLiteral("alert below %1 nm within %2 min")
                            .arg(QString::number(limits.cpa_alert_nm, 'g', 4), QString::number(limits.tcpa_alert_min, 'g', 4));
  const std::string status = traffic_status_text(snapshot);
  QString text;
  if (snapshot.own_status == traffic::OwnShipStatus::NoPosition) {
    text = QString::fromStdString(status);
  } else if (snapshot.own_status == traffic::OwnShipStatus::NoMotion) {
    text = QString::fromStdString(status) + QStringLiteral(": ranges and bearings only");
  } else {
    // For example, one row with limits 0.5 and 12 reads "1 vessel · alert below 0.5 nm within 12
    // min"; the 'g' format drops trailing zeros.
    text = QStringLiteral("%1 vessel%2 · %3").arg(snapshot.rows.size()).arg(snapshot.rows.size() == 1 ? "" : "s", alert);
  }
  status_label_->setText(text);
  // Through the theme: a sheet set here each second in day colours would undo the night's red.
  theme::style(status_label_, status.empty() ? QString("color: %1;").arg(theme::kMutedText)
                                             : QString("color: %1; font-weight: bold;").arg(theme::kWarningText));
}

void TrafficUIImpl::fill_table(const traffic::TrafficSnapshot& snapshot) {
  // Blocks the selection handler while rows, items and the selection change below.
  filling_ = true;
  const int n = static_cast<int>(snapshot.rows.size());
  // Shrinking drops the surplus rows' items. Growing adds empty rows, whose items the loop
  // creates.
  table_->setRowCount(n);
  for (int r = 0; r < n; ++r) {
    const traffic::TrafficRow& row = snapshot.rows[static_cast<std::size_t>(r)];
    const QString texts[kColumnCount] = {
        display_text(traffic::display_name(row)),
        fixed(row.range_nm, 2),
        three_digits(row.bearing_deg),
        cpa_text(row),
        tcpa_text(row),
        row.sog_kn ? fixed(*row.sog_kn, 1) : kNone,
        row.cog_deg ? three_digits(*row.cog_deg) : kNone,
        age_text(row.age_s),
    };
    // Items are reused from one second to the next: only changed texts are set.
    for (int c = 0; c < kColumnCount; ++c) {
      QTableWidgetItem* item = table_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem();
        item->setTextAlignment(c == kVessel ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
        table_->setItem(r, c, item);
      }
      if (item->text() != texts[c]) item->setText(texts[c]);
      // Colours are set on every pass: an empty QVariant clears the alert or past colour of an
      // item that now shows a different vessel.
      item->setData(Qt::BackgroundRole,
                    row.alert ? QVariant(theme::colour(kAlertBackground, ColourRole::Background)) : QVariant());
      // The alert colour takes precedence over the past colour.
      item->setData(Qt::ForegroundRole, row.alert  ? QVariant(theme::colour(kAlertText, ColourRole::Text))
                                        : row.past ? QVariant(theme::colour(kPastText, ColourRole::Text))
                                                   : QVariant());
    }
    // Stored on every pass because the vessel in a row changes as the order changes.
    table_->item(r, kVessel)->setData(kMmsiRole, QVariant::fromValue<qlonglong>(row.mmsi));
  }
  // The selection follows the vessel, not the row.
  table_->clearSelection();
  if (selected_) {
    for (int r = 0; r < n; ++r) {
      if (snapshot.rows[static_cast<std::size_t>(r)].mmsi == *selected_) {
        table_->selectRow(r);
        break;
      }
    }
  }
  filling_ = false;
}

std::optional<std::int64_t> TrafficUIImpl::selected_mmsi() const {
  // Single selection: at most one row, read through its vessel column, where the MMSI is stored.
  const auto rows = table_->selectionModel()->selectedRows(kVessel);
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().data(kMmsiRole).toLongLong();
}

void TrafficUIImpl::update_plot() {
  charts::TrafficPlotFigure fig = make_traffic_plot(*snapshot_, orientation_, plot_range_);
  // The range is remembered only from figures with targets, so a spell without a position keeps
  // the last real range.
  if (fig.status.empty()) plot_range_ = fig.range_nm;
  fig.selected_mmsi = selected_;
  canvas_->set_figure(std::move(fig));
}

}  // namespace skv::ui
