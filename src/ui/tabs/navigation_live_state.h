#pragma once
// What the Navigation tab computes from the live records, without Qt: the latest TWA, TWS and
// boat speed, the 10-value boat-speed and heading windows, the target speed under the active
// sail configuration, the percent of it the boat makes, each cell's text, and the 5-minute
// percent history the graph draws. Used on one thread (the GUI thread).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.h"
#include "core/record.h"
#include "ui/charts/percent_target_figure.h"

namespace skv {
class PolarManagerInterface;
class SailConfigurationManagerInterface;
}  // namespace skv

namespace skv::ui {

using charts::PercentPoint;

// The cells one record changes: metric key of the real-time vocabulary and its new text.
struct LiveCellText {
  const char* key;
  std::string text;
};

class NavigationLiveState {
 public:
  static constexpr std::size_t kWindowSize = 10;
  static constexpr std::int64_t kHistorySpanUs = charts::kPercentHistorySpanUs;
  static constexpr double kPercentCap = 999.9;
  static constexpr double kMinTargetKnots = 0.1;

  // Either may be null: no target speed is computed then.
  void set_services(PolarManagerInterface* polar_manager, const SailConfigurationManagerInterface* sail_config_manager) {
    polar_manager_ = polar_manager;
    sail_config_manager_ = sail_config_manager;
  }

  // Takes one record arriving at `now`: latest values and windows, target_speed and
  // percent_target_speed written into the record when the three inputs are known, the texts of
  // the cells it changes (in `cells`, cleared first), and a history point when it carries a
  // percent (the history keeps, per 1/2048 of its span, the first, lowest, highest and last
  // point, so its size is bounded whatever the rate). Returns whether the history changed. Throws what the services throw; what was
  // updated before stays.
  bool apply(Record& record, Timestamp now, std::vector<LiveCellText>& cells);

  const std::deque<PercentPoint>& history() const { return history_; }
  // Local time of the last record that added to the history (the graph's right edge).
  Timestamp history_now() const { return history_now_; }
  std::optional<double> latest_twa() const { return latest_twa_; }
  std::optional<double> latest_tws() const { return latest_tws_; }
  std::optional<double> latest_boat_speed() const { return latest_boat_speed_; }

  // Each heading reduced modulo 360; the angle of the mean of their unit vectors, in [0, 360).
  static double circular_mean_degrees(const std::deque<double>& headings);

 private:
  static void push_window(std::deque<double>& window, double v);
  std::optional<double> smoothed_boat_speed() const;

  PolarManagerInterface* polar_manager_ = nullptr;
  const SailConfigurationManagerInterface* sail_config_manager_ = nullptr;
  std::optional<double> latest_twa_, latest_tws_, latest_boat_speed_;
  std::deque<double> boat_speed_window_;
  std::deque<double> heading_window_;
  std::deque<PercentPoint> history_;
  Timestamp history_now_ = now_local();
};

}  // namespace skv::ui
