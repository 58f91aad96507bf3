#pragma once
// The percent-of-target-speed graph of the Navigation tab as data: the history it draws, the
// ranges, the time ticks, and the reduction of a long history to at most four vertices per
// pixel column, so the cost of a frame follows the width, not the record rate. No Qt.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/local_time.h"

namespace skv::charts {

struct PercentPoint {
  Timestamp time;  // local time of arrival
  double percent = 0.0;
};

// The graph shows, and the tab keeps, the last five minutes.
inline constexpr std::int64_t kPercentHistorySpanUs = 5 * 60 * kMicrosPerSecond;

struct PercentTargetFigure {
  static constexpr double kWidthInches = 6.0;
  static constexpr double kHeightInches = 4.0;
  // Axes area in figure fractions (left, right from the left; bottom, top from the bottom).
  static constexpr double kLeft = 0.12, kRight = 0.95, kBottom = 0.15, kTop = 0.9;
  static constexpr double kMinYMax = 150.0;

  // Null or empty: the empty axes shown before the first percent.
  const std::deque<PercentPoint>* history = nullptr;
  // Right edge of the time axis.
  Timestamp now;

  bool has_data() const { return history && !history->empty(); }
  Timestamp start() const { return Timestamp{now.us - kPercentHistorySpanUs}; }
  // 0 to 150, or 1.1 x the largest percent when that is more.
  double y_max() const;
};

struct TimeTick {
  Timestamp time;
  bool major;         // whole minute, labelled
  std::string label;  // "%H:%M" for majors, "" for minors
};

// Ticks every 30 s within [start, end]: whole minutes are major.
std::vector<TimeTick> percent_time_ticks(Timestamp start, Timestamp end);

struct DecimatedPoint {
  double x;  // pixel column offset from the left of the axes, 0..width
  double percent;
};
// The history between start and end reduced to pixel columns: per column its first, lowest,
// highest and last point, in time order, without repeats. Points outside the window are
// skipped. Drawing the result looks like drawing every point at that width.
std::vector<DecimatedPoint> decimate_to_columns(const std::deque<PercentPoint>& history, Timestamp start, Timestamp end,
                                                int width_px);

}  // namespace skv::charts
