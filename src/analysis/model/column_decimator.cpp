/*
 * Builds, in one pass, the lows and highs of fixed blocks of kBlockRows rows and an ascending list
 * of the rows a break lies before. reduce() cuts a time window into pixel columns by binary search
 * on the time array. It reads each column's extremes through min_max and asks break_within whether
 * the line may come into the column from the previously emitted point. range() uses the same
 * search and min_max for one plain window. Both spans are trimmed to the shorter length, so every
 * index below n is valid in both.
 */
#include "analysis/model/column_decimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skv::analysis {
namespace {

// Marks a block with no known value yet; the first known value replaces it instead of being
// compared against NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How far the rows just outside the window are looked for: beyond that the line starts at the
// edge's first known row instead (a long unknown stretch is a break anyway).
constexpr std::size_t kEdgeSearchRows = 4096;

}  // namespace

ColumnDecimator::ColumnDecimator(std::span<const std::int64_t> time, std::span<const double> values,
                                 std::int64_t max_gap_us)
    : time_(time), values_(values.first(std::min(values.size(), time.size()))) {
  // After both trims the lengths match: 10 times and 8 values leave 8 of each.
  if (time_.size() > values_.size()) time_ = time_.first(values_.size());
  const std::size_t n = values_.size();
  // Ceiling division: 130 rows give 3 blocks, the last holding only rows 128 and 129.
  const std::size_t blocks = (n + kBlockRows - 1) / kBlockRows;
  block_low_.assign(blocks, kNaN);
  block_high_.assign(blocks, kNaN);
  // last_known == n means no known row has been seen yet, so the first known row never gets a
  // break.
  std::size_t last_known = n;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values_[i];
    if (std::isnan(v)) continue;
    double& lo = block_low_[i / kBlockRows];
    double& hi = block_high_[i / kBlockRows];
    if (std::isnan(lo) || v < lo) lo = v;
    if (std::isnan(hi) || v > hi) hi = v;
    // A gap in indices means NaN rows lie between, which is a break. Since i only grows, breaks_
    // stays ascending, as the binary search in break_within needs.
    if (last_known < n && (i != last_known + 1 || time_[i] - time_[last_known] > max_gap_us)) breaks_.push_back(i);
    last_known = i;
  }
}

bool ColumnDecimator::min_max(std::size_t from, std::size_t to, double& low, double& high) const {
  // Starting at +inf and -inf lets any known value replace them; if every value is NaN, low stays
  // above high and the function returns false.
  low = std::numeric_limits<double>::infinity();
  high = -std::numeric_limits<double>::infinity();
  auto take = [&](double v) {
    if (std::isnan(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  };
  std::size_t i = from;
  // from rounded up to the next block boundary, capped at to. For from 70 and to 300: rows 70..127
  // are read one by one, blocks 128..191 and 192..255 from block entries, and rows 256..299 one by
  // one again.
  const std::size_t head_end = std::min(to, (from + kBlockRows - 1) / kBlockRows * kBlockRows);
  for (; i < head_end; ++i) take(values_[i]);
  // Only whole blocks lying entirely inside [from, to) use the precomputed entries.
  for (; i + kBlockRows <= to; i += kBlockRows) {
    const std::size_t b = i / kBlockRows;
    take(block_low_[b]);
    take(block_high_[b]);
  }
  for (; i < to; ++i) take(values_[i]);
  return low <= high;
}

bool ColumnDecimator::break_within(std::size_t from, std::size_t to) const {
  // upper_bound skips a break at from itself, so the rows checked are (from, to].
  const auto it = std::upper_bound(breaks_.begin(), breaks_.end(), from);
  return it != breaks_.end() && *it <= to;
}

bool ColumnDecimator::range(std::int64_t t0, std::int64_t t1, double& low, double& high) const {
  // Both ends are inclusive: the first row at or after t0 through the last row at or before t1.
  const auto first = static_cast<std::size_t>(std::lower_bound(time_.begin(), time_.end(), t0) - time_.begin());
  const auto last = static_cast<std::size_t>(std::upper_bound(time_.begin(), time_.end(), t1) - time_.begin());
  if (first >= last) return false;
  return min_max(first, last, low, high);
}

std::vector<ColumnRange> ColumnDecimator::reduce(std::int64_t t0, std::int64_t t1, int width_px) const {
  std::vector<ColumnRange> out;
  if (width_px <= 0 || t1 <= t0 || time_.empty()) return out;
  const double span = static_cast<double>(t1 - t0);
  const double width = static_cast<double>(width_px);
  // Maps t0 to 0 and t1 to width; rows outside the window get negative x or x beyond width.
  auto x_of = [&](std::size_t row) { return static_cast<double>(time_[row] - t0) / span * width; };

  const auto begin = time_.begin();
  const auto first = static_cast<std::size_t>(std::lower_bound(begin, time_.end(), t0) - begin);
  const auto last = static_cast<std::size_t>(std::upper_bound(begin, time_.end(), t1) - begin);
  out.reserve(static_cast<std::size_t>(width_px) + 2);

  // The row the line comes from: the last known one before the window.
  std::size_t previous_row = time_.size();
  // Walks back from first - 1 at most kEdgeSearchRows rows; when first is 0 nothing is added. The
  // edge point is joined, since nothing precedes it.
  for (std::size_t k = 0; k < std::min(first, kEdgeSearchRows); ++k) {
    const std::size_t row = first - 1 - k;
    if (!std::isnan(values_[row])) {
      previous_row = row;
      out.push_back({x_of(row), values_[row], values_[row], true});
      break;
    }
  }

  std::size_t a = first;
  for (int c = 0; c < width_px && a < last; ++c) {
    // Rows of column c: times in [t0 + span * c / width, t0 + span * (c + 1) / width).
    std::size_t b = last;
    if (c + 1 < width_px) {
      // For t0 0, t1 1000 and width 3, the edges are 334 and 667. The last column takes every row
      // up to last, so no rounding drops rows at the right end.
      const auto edge = t0 + static_cast<std::int64_t>(std::ceil(span * (c + 1) / width));
      b = static_cast<std::size_t>(std::lower_bound(begin + static_cast<std::ptrdiff_t>(a), begin + static_cast<std::ptrdiff_t>(last), edge) - begin);
    }
    // An empty column adds no entry, so x values need not be consecutive columns.
    if (b == a) continue;
    double lo = 0, hi = 0;
    if (min_max(a, b, lo, hi)) {
      // A single row keeps its exact time position; several rows are drawn at the column centre.
      const double x = b - a == 1 ? x_of(a) : c + 0.5;
      // Counts breaks inside the column as well as between. With previous_row 100, rows 101..150
      // and a break before row 120, the column is not joined.
      const bool joined = previous_row >= time_.size() || !break_within(previous_row, b - 1);
      out.push_back({x, lo, hi, joined});
      previous_row = b - 1;
    }
    // A column with only NaN rows leaves previous_row as it was, so the next join check spans it.
    a = b;
  }

  // The first known row after the window, so the line runs to the right edge.
  for (std::size_t row = last; row < std::min(time_.size(), last + kEdgeSearchRows); ++row) {
    if (!std::isnan(values_[row])) {
      const bool joined = previous_row >= time_.size() || !break_within(previous_row, row);
      out.push_back({x_of(row), values_[row], values_[row], joined});
      break;
    }
  }
  return out;
}

}  // namespace skv::analysis
