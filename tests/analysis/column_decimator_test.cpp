/*
 * Checks the column decimator against a brute-force pass over every row. For several windows and
 * widths, each returned pair must equal the low and high of the rows in its pixel column, and one
 * extra row on each side may reach past the edges. Further cases check three things: the line is
 * unjoined after an unknown value and after a long silence, range() skips unknown rows and fails
 * where there are none, and an empty window or zero width gives nothing.
 */
#include "analysis/model/column_decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace skv::analysis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Series {
  std::vector<std::int64_t> time;
  std::vector<double> values;
};

// n rows at uneven times (about step_us apart), a random walk with some unknown runs.
Series random_series(std::size_t n, std::int64_t step_us, unsigned seed) {
  // A fixed seed makes every run see the same series, so a failure can be reproduced.
  std::mt19937 rng(seed);
  // Gaps fall between half and one and a half steps, averaging one step; with step_us 100'000 that
  // is 50'000 to 150'000 µs.
  std::uniform_int_distribution<std::int64_t> jitter(step_us / 2, step_us * 3 / 2);
  std::normal_distribution<double> walk(0.0, 1.0);
  Series s;
  std::int64_t t = 1'000'000;
  double v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    t += jitter(rng);
    v += walk(rng);
    s.time.push_back(t);
    // Three rows in every block of 997 are unknown (i = 0, 1, 2, then 997, 998, 999, ...), giving
    // runs of NaN spread over the series.
    s.values.push_back(i % 997 < 3 ? nan : v);
  }
  return s;
}

// Every pixel column's range read from every row: what the decimator must agree with.
struct Brute {
  // An untouched column keeps low > high, which is how the count of filled columns below tells
  // empty columns apart.
  double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
};
std::vector<Brute> brute_columns(const Series& s, std::int64_t t0, std::int64_t t1, int width) {
  std::vector<Brute> cols(static_cast<std::size_t>(width));
  const double span = static_cast<double>(t1 - t0);
  for (std::size_t i = 0; i < s.time.size(); ++i) {
    if (s.time[i] < t0 || s.time[i] > t1 || std::isnan(s.values[i])) continue;
    // Column index is the row's share of the window times the width; with t0 = 0, t1 = 90 s and
    // width 90, a row at 12 s lands in column 12.
    auto c = static_cast<std::size_t>(static_cast<double>(s.time[i] - t0) / span * width);
    // A row exactly at t1 gives c == width; clamping folds it into the last column.
    c = std::min(c, static_cast<std::size_t>(width - 1));
    cols[c].low = std::min(cols[c].low, s.values[i]);
    cols[c].high = std::max(cols[c].high, s.values[i]);
  }
  return cols;
}

TEST(ColumnDecimator, OnePairPerColumnAgreeingWithEveryRow) {
  const Series s = random_series(200'000, 100'000, 7);
  const ColumnDecimator d(s.time, s.values, 10'000'000);
  struct Case {
    double from, to;  // share of the series' span
    int width;
  };
  // The cases are shares of this span, so 0.9..1.2 runs past the last row and tests a window only
  // partly covered by data.
  const std::int64_t first = s.time.front(), span = s.time.back() - s.time.front();
  for (const Case c : {Case{0, 1, 1600}, Case{0, 1, 37}, Case{0.3, 0.31, 800}, Case{0.5, 0.5001, 1200},
                       Case{0.9, 1.2, 500}}) {
    const auto t0 = first + static_cast<std::int64_t>(c.from * static_cast<double>(span));
    const auto t1 = first + static_cast<std::int64_t>(c.to * static_cast<double>(span));
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " at " + std::to_string(c.width));
    const auto got = d.reduce(t0, t1, c.width);
    // At most one pair per column plus the single row just before and just after the window.
    ASSERT_LE(got.size(), static_cast<std::size_t>(c.width) + 2);
    const auto want = brute_columns(s, t0, t1, c.width);
    std::size_t inside = 0;
    for (const ColumnRange& r : got) {
      ASSERT_LE(r.low, r.high);
      if (r.x < 0 || r.x > c.width) continue;  // the rows just outside, for the edges
      // An x equal to the width is clamped as brute_columns clamps a row at t1, so both agree on
      // the last column.
      const auto col = std::min(static_cast<std::size_t>(r.x), static_cast<std::size_t>(c.width - 1));
      EXPECT_EQ(r.low, want[col].low) << "column " << col;
      EXPECT_EQ(r.high, want[col].high) << "column " << col;
      ++inside;
    }
    const auto filled = std::count_if(want.begin(), want.end(), [](const Brute& b) { return b.low <= b.high; });
    // Every in-window pair matched a filled column, and their count must equal the filled columns,
    // so no empty column is reported and none is dropped.
    EXPECT_EQ(inside, static_cast<std::size_t>(filled));
  }
}

TEST(ColumnDecimator, LineBreaksAtUnknownValuesAndLongSilences) {
  // 1 Hz rows; row 10 unknown; a 60 s silence after row 20.
  Series s;
  for (int i = 0; i <= 30; ++i) {
    // Rows 0..20 sit at 0..20 s; rows 21..30 are shifted by 60 s to 81..90 s.
    s.time.push_back((i <= 20 ? i : i + 60) * 1'000'000LL);
    s.values.push_back(i == 10 ? nan : static_cast<double>(i));
  }
  const ColumnDecimator d(s.time, s.values, 10'000'000);
  // One column per second: the rows themselves.
  const auto got = d.reduce(0, 90'000'000, 90);
  std::vector<int> unjoined;
  for (const ColumnRange& r : got)
    if (!r.joined) unjoined.push_back(static_cast<int>(r.low));
  // Values equal the row index, so low names the row: row 11 follows unknown row 10, and row 21
  // follows the 60 s silence that the constructor's 10'000'000 was given.
  EXPECT_EQ(unjoined, (std::vector<int>{11, 21}));
  double low = 0, high = 0;
  // Rows 5..15 are in the window; row 10 is NaN and is skipped, leaving 5 and 15 as the extremes.
  ASSERT_TRUE(d.range(5'000'000, 15'000'000, low, high));
  EXPECT_EQ(low, 5.0);
  EXPECT_EQ(high, 15.0);
  // No row lies between 25 s and 70 s: row 20 is at 20 s and row 21 at 81 s.
  EXPECT_FALSE(d.range(25'000'000, 70'000'000, low, high));
}

TEST(ColumnDecimator, RowsJustOutsideTheWindowReachTheEdges) {
  Series s;
  for (int i = 0; i < 10; ++i) {
    s.time.push_back(i * 10'000'000LL);
    s.values.push_back(i);
  }
  const ColumnDecimator d(s.time, s.values, 20'000'000);
  // A 20 s window over 100 px gives 5 px per second: row 3 at 30 s maps to x = 25, row 2 at 20 s
  // to -25, row 5 at 50 s to 125.
  const auto got = d.reduce(25'000'000, 45'000'000, 100);
  ASSERT_EQ(got.size(), 4u);  // row 2 (before), rows 3 and 4, row 5 (after)
  EXPECT_DOUBLE_EQ(got.front().x, -25.0);
  EXPECT_EQ(got.front().low, 2.0);
  EXPECT_DOUBLE_EQ(got[1].x, 25.0);
  EXPECT_DOUBLE_EQ(got.back().x, 125.0);
  EXPECT_EQ(got.back().low, 5.0);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const ColumnRange& r) { return r.joined; }));
  // An empty window and a zero width both return no pairs.
  EXPECT_TRUE(d.reduce(0, 0, 100).empty());
  EXPECT_TRUE(d.reduce(0, 10, 0).empty());
}

}  // namespace
}  // namespace skv::analysis
