#pragma once
// Reduces a time series to what a chart of a given width can show: for a time window and a
// width in pixels, at most one (lowest, highest) pair per pixel column. A line drawn through the
// pairs looks like the line through every sample at that width, and its cost follows the width,
// not the number of rows: the lows and highs of fixed blocks of rows are kept beforehand, so a
// column spanning thousands of rows reads a few block entries instead of the rows.
//
// Breaks: the line must not bridge a stretch where nothing is known. A break lies before row i
// when its value is known and the previous known value is further back than max_gap or an
// unknown value lies between them. A column whose rows (or the way into them from the previous
// shown column) cross a break is marked not joined.
//
// The decimator reads the arrays it was built on (not copied): they must outlive it and stay
// unchanged. Building it is one pass over the rows; reduce() may then run on any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace skv::analysis {

struct ColumnRange {
  double x = 0;     // pixel column position from the window's left edge, 0..width
  double low = 0;   // least known value in the column
  double high = 0;  // greatest
  bool joined = true;  // the line comes into this column from the previous one
};

class ColumnDecimator {
 public:
  static constexpr std::size_t kBlockRows = 64;

  // time ascending; values NaN where unknown; both of the same length.
  ColumnDecimator(std::span<const std::int64_t> time, std::span<const double> values, std::int64_t max_gap_us);

  // The columns of [t0, t1] at width_px: empty columns are left out; the last row before the
  // window and the first after it are added at their (fractional, outside 0..width) positions,
  // so that a line reaches the edges. At most width_px + 2 entries, in time order.
  std::vector<ColumnRange> reduce(std::int64_t t0, std::int64_t t1, int width_px) const;

  // The least and greatest known value among rows whose time is within [t0, t1]; false when none.
  bool range(std::int64_t t0, std::int64_t t1, double& low, double& high) const;

  std::size_t size() const { return time_.size(); }

 private:
  // Lows and highs of rows [from, to).
  bool min_max(std::size_t from, std::size_t to, double& low, double& high) const;
  // Whether a break lies in rows (from, to], i.e. before one of rows from+1 .. to.
  bool break_within(std::size_t from, std::size_t to) const;

  std::span<const std::int64_t> time_;
  std::span<const double> values_;
  std::vector<double> block_low_, block_high_;  // NaN when the block has no known value
  std::vector<std::size_t> breaks_;             // rows a break lies before, ascending
};

}  // namespace skv::analysis
