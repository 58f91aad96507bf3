#pragma once
// The Traffic page: which vessels will come close, when, and how close. Once a second it takes
// the live traffic tracker's snapshot (the tracker is fed by every recording session; this page
// is the one consumer of its snapshots, whose bearing rates and alert memory follow their
// sequence) and shows it as a list sorted as the snapshot is and as a relative plot.
//
// A vessel that starts alerting raises "traffic_alert" once, until its alert clears; the page's
// title counts the vessels alerting. Alerts and the title follow every snapshot, whether or not
// the page is shown; the list and the plot are refreshed only while it is, and catch up when it
// is shown again. Without an own position nothing is computed and the page says so.
//
// Names come from the radio: shown as plain text. GUI thread only.

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/local_time.h"
#include "traffic/traffic_snapshot.h"
#include "ui/base_ui_component.h"
#include "ui/charts/traffic_plot_figure.h"
#include "ui/tabs/traffic_ui_interface.h"
#include "ui/widgets/traffic_plot_canvas.h"

namespace skv::traffic {
class TrafficTracker;
}

namespace skv::ui {

// The plot of a snapshot: every row, the own motion, the status when nothing is known.
// previous_range: the range shown before (see charts::plot_range_nm).
charts::TrafficPlotFigure make_traffic_plot(const traffic::TrafficSnapshot& snapshot,
                                            charts::PlotOrientation orientation,
                                            std::optional<double> previous_range = std::nullopt);

// The status line of a snapshot with its first letter upper-cased ("No own position"); empty
// when the own ship is known.
std::string traffic_status_text(const traffic::TrafficSnapshot& snapshot);

class TrafficUIImpl : public BaseUIComponent, public TrafficUIInterface {
  Q_OBJECT
 public:
  static constexpr int kRefreshIntervalMs = 1000;
  static constexpr const char* kTitle = "Traffic";
  // The list's columns, in order.
  enum Column { kVessel, kRange, kBearing, kCpa, kTcpa, kSog, kCog, kAge, kColumnCount };

  // services.traffic: the live tracker (none: the page stays empty and says so).
  TrafficUIImpl(QWidget* parent, const ServiceSet& services);
  ~TrafficUIImpl() override;

  void setup_ui() override;
  // Same as refresh().
  void update_ui() override;
  void refresh() override;
  std::string page_title() const override { return title_; }
  // A data folder change: the new folder's tracker.
  void set_services(const ServiceSet& services) override;

  // The instant of each snapshot (tests).
  void set_clock(std::function<Timestamp()> clock) { clock_ = std::move(clock); }
  void set_orientation(charts::PlotOrientation orientation);
  charts::PlotOrientation orientation() const { return orientation_; }

  // The snapshot shown last (null before the first refresh).
  const std::shared_ptr<const traffic::TrafficSnapshot>& snapshot() const { return snapshot_; }
  QTableWidget* table() const { return table_; }
  TrafficPlotCanvas* canvas() const { return canvas_; }
  QLabel* status_label() const { return status_label_; }
  QPushButton* course_up_button() const { return course_up_button_; }
  QTimer* refresh_timer() const { return timer_; }

 protected:
  // Shows the newest snapshot when the page comes into view.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_snapshot();
  void fill_table(const traffic::TrafficSnapshot& snapshot);
  void update_plot();
  void show_status(const traffic::TrafficSnapshot& snapshot);
  void set_title(const std::string& title);
  std::optional<std::int64_t> selected_mmsi() const;

  std::shared_ptr<traffic::TrafficTracker> tracker_;
  std::function<Timestamp()> clock_ = [] { return now_local(); };
  std::shared_ptr<const traffic::TrafficSnapshot> snapshot_;
  bool shown_ = false;  // snapshot_ is on the list and the plot
  std::string title_ = kTitle;
  charts::PlotOrientation orientation_ = charts::PlotOrientation::NorthUp;
  std::optional<double> plot_range_;
  // The vessel the crew selected in the list, kept across refreshes (the rows move).
  std::optional<std::int64_t> selected_;
  bool filling_ = false;

  QTimer* timer_ = nullptr;
  QLabel* status_label_ = nullptr;
  QTableWidget* table_ = nullptr;
  TrafficPlotCanvas* canvas_ = nullptr;
  QPushButton* course_up_button_ = nullptr;
};

}  // namespace skv::ui
