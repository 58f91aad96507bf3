#pragma once
// The strip charts of a recorded race as data: stacked panels of time series on one time axis,
// the visible window, the shared cursor and the maneuvers marked on every panel. No Qt.
//
// A series refers to its rows and to their column decimator (analysis/column_decimator.h),
// which the owner of the race keeps alive and unchanged while a figure refers to them: drawing
// asks the decimator for at most one low/high pair per pixel column of the window, so a race of
// a million rows draws as fast as a short one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/model/column_decimator.h"

namespace skv::charts {

struct StripSeries {
  std::string label;  // "Boat speed"
  std::span<const std::int64_t> time;
  std::span<const double> values;  // NaN where unknown
  const analysis::ColumnDecimator* decimator = nullptr;
  std::uint32_t rgb = 0x1f77b4;
  bool dashed = false;
};

struct StripPanel {
  std::string title;  // "Boat speed (kn)"
  std::string unit;   // "kn", shown after the values under the cursor
  std::vector<StripSeries> series;
  std::optional<double> reference;  // a horizontal line (the 100 % of a percentage)
  // Fixed vertical range; empty: fitted to the values in the window.
  std::optional<std::pair<double, double>> fixed_range;
  int decimals = 1;  // of the values under the cursor
};

enum class StripMarkKind { Tack, Gybe };
struct StripMark {
  std::int64_t time_us = 0;
  StripMarkKind kind = StripMarkKind::Tack;
};

struct StripChartFigure {
  std::string title;            // for images and assistive technology
  std::int64_t start_us = 0;    // visible window
  std::int64_t end_us = 0;
  std::optional<std::int64_t> cursor_us;
  std::vector<StripPanel> panels;
  std::vector<StripMark> marks;
  // How long a row's value stands for the time after it (the values under the cursor).
  std::int64_t max_hold_us = 10'000'000;

  bool empty() const { return panels.empty() || end_us <= start_us; }
};

// The value a series holds at a time: the last row at or before it, when at most max_hold_us
// old; NaN otherwise.
double series_value_at(const StripSeries& s, std::int64_t t, std::int64_t max_hold_us);

// The vertical range of a panel over the window: the fixed one, or the values' (with the
// reference line) widened by a margin; (0, 1) when nothing is known.
std::pair<double, double> panel_range(const StripPanel& panel, std::int64_t start_us, std::int64_t end_us);

// Round time steps for the time axis: ticks at whole multiples of the step (local wall clock),
// labelled "HH:MM" for steps of a minute or more, else "HH:MM:SS".
struct StripTimeTick {
  std::int64_t time_us;
  std::string label;
};
std::vector<StripTimeTick> strip_time_ticks(std::int64_t start_us, std::int64_t end_us, int max_count);

// "1 h 02 min", "4 min 05 s", "42 s": a span as the crew reads it.
std::string format_span(double seconds);

}  // namespace skv::charts
