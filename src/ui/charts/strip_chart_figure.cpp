/*
 * Computes what a strip-chart figure needs before drawing: the value a series holds at a time, a
 * panel's vertical range, the time-axis ticks and a span as readable text. Each function reads its
 * arguments without changing them. The range comes from each series' decimator, not from the raw
 * rows.
 */
#include "ui/charts/strip_chart_figure.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/local_time.h"

namespace skv::charts {

double series_value_at(const StripSeries& s, std::int64_t t, std::int64_t max_hold_us) {
  const std::size_t n = std::min(s.time.size(), s.values.size());
  const auto end = s.time.begin() + static_cast<std::ptrdiff_t>(n);
  // upper_bound needs ascending times. It finds the first row after t, so the row before it is the
  // last one at or before t. With times 0 s, 1 s and 2 s, t = 1.5 s reads row 1; with a 10 s hold,
  // t = 13 s finds row 2 eleven seconds old and gives NaN.
  const auto it = std::upper_bound(s.time.begin(), end, t);
  if (it == s.time.begin()) return std::numeric_limits<double>::quiet_NaN();
  const auto row = static_cast<std::size_t>(it - s.time.begin()) - 1;
  if (t - s.time[row] > max_hold_us) return std::numeric_limits<double>::quiet_NaN();
  return s.values[row];
}

std::pair<double, double> panel_range(const StripPanel& panel, std::int64_t start_us, std::int64_t end_us) {
  if (panel.fixed_range) return *panel.fixed_range;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const StripSeries& s : panel.series) {
    double a = 0, b = 0;
    if (s.decimator && s.decimator->range(start_us, end_us, a, b)) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  // If no series reported a range, lo stays infinite above hi and the panel falls back to (0, 1).
  // The reference line only widens a range once data is known.
  if (!(lo <= hi)) return {0.0, 1.0};
  if (panel.reference) {
    lo = std::min(lo, *panel.reference);
    hi = std::max(hi, *panel.reference);
  }
  // The margin is 8 % of the span but never less than 0.5. Values 6 to 8 get 0.5 (8 % would be
  // 0.16); values 0 to 100 get 8.
  const double margin = std::max((hi - lo) * 0.08, 0.5);
  return {lo - margin, hi + margin};
}

std::vector<StripTimeTick> strip_time_ticks(std::int64_t start_us, std::int64_t end_us, int max_count) {
  std::vector<StripTimeTick> ticks;
  if (end_us <= start_us || max_count < 1) return ticks;
  static constexpr std::int64_t kSteps[] = {1,   2,   5,    10,   15,   30,   60,    120,   300,  600,
                                            900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  const double span_s = static_cast<double>(end_us - start_us) / kMicrosPerSecond;
  std::int64_t step = kSteps[std::size(kSteps) - 1];
  // Takes the smallest step giving at most max_count ticks, else a day. A 600 s window with
  // max_count 8: 60 s gives 10 ticks, which is too many, so 120 s gives 5.
  for (const std::int64_t s : kSteps) {
    if (span_s / static_cast<double>(s) <= max_count) {
      step = s;
      break;
    }
  }
  const std::int64_t step_us = step * kMicrosPerSecond;
  // The double modulo floors start_us to a step multiple even when it is negative; the next line
  // then moves up to the first multiple at or after start_us.
  std::int64_t t = start_us - (((start_us % step_us) + step_us) % step_us);
  if (t < start_us) t += step_us;
  for (; t <= end_us; t += step_us) {
    const CivilTime c = to_civil(Timestamp{t});
    ticks.push_back({t, step >= 60 ? fmt::format("{:02d}:{:02d}", c.hour, c.minute)
                                   : fmt::format("{:02d}:{:02d}:{:02d}", c.hour, c.minute, c.second)});
  }
  return ticks;
}

std::string format_span(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "";
  // The value is rounded before it is split, so 59.6 s becomes "1 min 00 s" rather than "59 s" or
  // "0 min 60 s".
  const auto total = static_cast<long long>(std::llround(seconds));
  const long long h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  if (h > 0) return fmt::format("{} h {:02d} min", h, m);
  if (m > 0) return fmt::format("{} min {:02d} s", m, s);
  return fmt::format("{} s", s);
}

}  // namespace skv::charts
