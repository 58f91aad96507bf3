/*
 * Derives the graph's data-side values: the y ceiling from the history, the 30-second ticks with
 * minute labels, and the history reduced to a few vertices per pixel column. Everything works on
 * microsecond Timestamps. Decimation merges points into one column only while they arrive one
 * after another, which is the case for a history kept in time order.
 */
#include "ui/charts/percent_target_figure.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace skv::charts {

double PercentTargetFigure::y_max() const {
  double top = kMinYMax;
  if (history) {
    for (const PercentPoint& p : *history) top = std::max(top, 1.1 * p.percent);
  }
  return top;
}

std::vector<TimeTick> percent_time_ticks(Timestamp start, Timestamp end) {
  constexpr std::int64_t kStep = 30 * kMicrosPerSecond;
  std::vector<TimeTick> ticks;
  if (end < start) return ticks;
  // First multiple of 30 s at or after start (the local clock counts from a whole minute).
  std::int64_t t = start.us - ((start.us % kStep) + kStep) % kStep;
  if (t < start.us) t += kStep;
  for (; t <= end.us; t += kStep) {
    // Major when t is a whole multiple of 60 s, using the same non-negative remainder, so a tick
    // at 120 s is major and one at 150 s is minor.
    const bool major = ((t % (2 * kStep)) + 2 * kStep) % (2 * kStep) == 0;
    std::string label;
    if (major) {
      const CivilTime c = to_civil(Timestamp{t});
      label = fmt::format("{:02d}:{:02d}", c.hour, c.minute);
    }
    ticks.push_back({Timestamp{t}, major, std::move(label)});
  }
  return ticks;
}

std::vector<DecimatedPoint> decimate_to_columns(const std::deque<PercentPoint>& history, Timestamp start, Timestamp end,
                                                int width_px) {
  std::vector<DecimatedPoint> out;
  // An empty or backward window gives no points, which also keeps span above zero for the division
  // below.
  if (width_px <= 0 || end.us <= start.us) return out;
  const double span = static_cast<double>(end.us - start.us);
  const double width = static_cast<double>(width_px);

  struct Column {
    long index = -1;
    DecimatedPoint first{}, low{}, high{}, last{};
    std::size_t low_seq = 0, high_seq = 0, seq = 0;
  } col;
  auto flush = [&] {
    if (col.index < 0) return;
    DecimatedPoint pts[4] = {col.first, col.low, col.high, col.last};
    // Lowest and highest keep their order of arrival so the line goes up and down as it did.
    if (col.high_seq < col.low_seq) std::swap(pts[1], pts[2]);
    for (const DecimatedPoint& p : pts) {
      // Equal neighbours are dropped, so a column with one point yields one vertex, not four
      // copies.
      if (out.empty() || out.back().x != p.x || out.back().percent != p.percent) out.push_back(p);
    }
  };

  out.reserve(static_cast<std::size_t>(width_px) * 4);
  for (const PercentPoint& p : history) {
    if (p.time < start || p.time > end) continue;
    const double x = static_cast<double>(p.time.us - start.us) / span * width;
    // A point exactly at end maps to x == width, which is clamped into the last column: at width
    // 600 it goes to column 599.
    const long index = std::min(static_cast<long>(x), static_cast<long>(width_px) - 1);
    const DecimatedPoint d{x, p.percent};
    if (index != col.index) {
      flush();
      col = Column{};
      col.index = index;
      // The column's first point seeds low and high with sequence 0; only a strictly lower or
      // higher later point replaces them.
      col.first = col.low = col.high = d;
    }
    ++col.seq;
    if (d.percent < col.low.percent) {
      col.low = d;
      col.low_seq = col.seq;
    }
    if (d.percent > col.high.percent) {
      col.high = d;
      col.high_seq = col.seq;
    }
    col.last = d;
  }
  flush();
  return out;
}

}  // namespace skv::charts
