/*
 * Checks the polar model's pure queries on small in-memory tables. These are target-speed
 * interpolation in TargetSpeedIndex, the fastest-per-cell table from max_bsp_table, and the figure
 * model built by build_polar_figure and PolarFigurePivot. Expected values are traced by hand, with
 * idw giving the inverse-distance weighted speed the index should return.
 */
#include "polar/model/polar_queries.h"

#include <gtest/gtest.h>

#include <cmath>

#include "polar/model/polar_figure.h"
#include "polar/model/polar_figure_pivot.h"
#include "polar_test_support.h"

namespace skv::polar {
namespace {

using test::polar_of;

// A 2 x 2 grid for Main+J1, 40 and 50 degrees by 10 and 12 kt. It is built once on first use and
// shared.
const RecordTable& worked_example() {
  static const RecordTable t = polar_of({{"Main+J1", 10, 40, 6.0}, {"Main+J1", 12, 40, 6.4}, {"Main+J1", 10, 50, 6.6}, {"Main+J1", 12, 50, 7.0}});
  return t;
}

// Each speed weighs 1/distance, so nearer corners count more. A zero distance would divide by
// zero, so only non-zero distances are passed.
double idw(const std::vector<std::pair<double, double>>& distance_speed) {
  double num = 0, den = 0;
  for (const auto& [d, s] : distance_speed) {
    num += (1.0 / d) * s;
    den += 1.0 / d;
  }
  return num / den;
}

TEST(PolarTargetSpeed, WorkedExample) {
  const TargetSpeedIndex index(worked_example());
  struct Case {
    double twa, tws, expected_2dp, exact;
  };
  // Angle and wind are rounded to whole numbers before bracketing. For -42 / 10.6, angle 42 is 2
  // and 8 degrees from 40 and 50, and wind 11 is 1 kt from 10 and 12, giving √5 and √65. At 10.4
  // the wind rounds to 10, a bin itself, so both wind brackets are 10 and each 10 kt corner counts
  // twice. At 45 / 11 all four corners are √26 away: (6.0 + 6.4 + 6.6 + 7.0) / 4 = 6.5.
  const std::vector<Case> cases = {
      {-42, 10.6, 6.33, idw({{std::sqrt(5.0), 6.0}, {std::sqrt(5.0), 6.4}, {std::sqrt(65.0), 6.6}, {std::sqrt(65.0), 7.0}})},
      {42, 10.4, 6.12, idw({{2, 6.0}, {2, 6.0}, {8, 6.6}, {8, 6.6}})},
      {45, 11, 6.5, 6.5},
  };
  for (const auto& c : cases) {
    const double v = index.target_speed(c.twa, c.tws, "Main+J1");
    // Both the two-decimal figure and the exact weighted value are checked.
    EXPECT_DOUBLE_EQ(std::round(v * 100) / 100, c.expected_2dp) << c.twa << "/" << c.tws;
    EXPECT_DOUBLE_EQ(v, c.exact) << c.twa << "/" << c.tws;
  }
}

TEST(PolarTargetSpeed, CellsBracketsAndConfigurations) {
  const TargetSpeedIndex index(polar_of({{"default", 12, 12, 3.0},
                                         {"default", 12, 14, 3.4},
                                         {"default", 14, 170, 8.0},
                                         {"default", 14, 12, 4.0},
                                         {"default", 12, 12, 9.9}}));  // repeated cell: first row wins
  struct Case {
    double twa, tws;
    std::string configuration;
    double expected;
  };
  // When angle and wind both round onto an existing cell, its speed comes back unweighted, so 12 /
  // 12.5 gives 3.0. A configuration absent from the polar, and a NaN angle, give 0.
  const std::vector<Case> cases = {
      {12.5, 12, "default", 3.0},   // halves to even: bin 12
      {13.5, 12, "default", 3.4},   // bin 14
      {12, 12.5, "default", 3.0},
      {-170, 14, "default", 8.0},   // port and starboard alike
      {170, 14, "default", 8.0},
      {12, 30, "default", 4.0},     // beyond the largest wind: both brackets at 14
      {12, 0, "default", 3.0},      // below the smallest: both at 12
      {12, 12, "maneuver", 0.0},
      {12, 12, "none", 0.0},
      {12, 12, "Main", 0.0},
      {NAN, 12, "default", 0.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(index.target_speed(c.twa, c.tws, c.configuration), c.expected)
        << c.twa << "/" << c.tws << " " << c.configuration;
}

TEST(PolarTargetSpeed, MissingCornersCountForNothing) {
  // Bins 40/50 x 10/12 bracket (45, 11) but only two corners exist.
  const TargetSpeedIndex index(polar_of({{"A", 10, 40, 6.0}, {"A", 12, 50, 7.0}}));
  // (40, 10) and (50, 12) are both √(25 + 1) from (45, 11), so the result is their plain mean,
  // 6.5.
  EXPECT_DOUBLE_EQ(index.target_speed(45, 11, "A"), 6.5);
  EXPECT_DOUBLE_EQ(index.target_speed(44, 12, "A"), 7.0);  // only (50, 12), visited twice
  // An exact bin whose cell is missing has no corner to use and gives 0.
  EXPECT_DOUBLE_EQ(index.target_speed(40, 12, "A"), 0.0);  // brackets 40/40 and 12/12: no corner
}

TEST(PolarMaxBsp, FastestPerCellFirstStoredOnTiesOrderedByWindThenAngle) {
  // A and B both have 6.0 at 12 kt and 40 degrees; B, stored first, wins.
  const RecordTable max = max_bsp_table(polar_of({{"B", 12, 40, 6.0},
                                                  {"A", 12, 40, 6.0},
                                                  {"A", 10, 50, 5.0},
                                                  {"B", 10, 50, 5.5},
                                                  {"A", 10, 40, 4.0}}));
  EXPECT_EQ(max.column_names(), polar_columns());
  // Rows come out sorted by wind then angle, whatever the input order, with the plain polar column
  // set.
  EXPECT_EQ(test::rows_of(max), (std::vector<test::PolarRow>{{"A", 10, 40, 4.0}, {"B", 10, 50, 5.5}, {"B", 12, 40, 6.0}}));
}

// A built polar's cell counts travel with the winners; an imported cell (no count) has none.
TEST(PolarMaxBsp, TheWinnersSampleCountComesAlong) {
  RecordTable polar = polar_of({{"A", 10, 40, 5.0}, {"B", 10, 40, 6.0}, {"A", 12, 40, 7.0}});
  // Counts of 40 and 3, and a null (validity 0) for the third row.
  polar.add_column(Column::from_ints(kSampleCount, {40, 3, 0}, {1, 1, 0}));
  const RecordTable max = max_bsp_table(polar);
  ASSERT_TRUE(max.has_column(kSampleCount));
  EXPECT_EQ(max.at(0, kSampleCount), Value(std::int64_t{3}));  // B wins 10 kt / 40 deg
  // A wins 12 kt and 40 degrees with a null count, which stays null.
  EXPECT_EQ(max.at(1, kSampleCount), Value());
}

// ---------------------------------------------------------------------------------------------
// Figure model

TEST(PolarFigureModel, SeriesPerConfigurationAndWindWithGapsWhereAnAngleIsMissing) {
  const RecordTable polar = polar_of({{"Main+J1", 12, 40, 5.0},
                                      {"Main+J1", 12, 50, 6.0},
                                      {"Main+J1", 12, 70, 7.0},
                                      {"Code0", 12, 60, 8.0},
                                      {"Main+J1", 10, 40, 4.0},
                                      {"Main+J1", 10, 40, 5.0}});  // repeated cell: averaged
  const std::map<std::string, std::string> colors{{"Main+J1", "#FF5252"}};
  // No sail or wind filter is given, and the colour map names only Main+J1.
  const PolarFigure fig = build_polar_figure(polar, {}, std::nullopt, &colors);
  EXPECT_EQ(fig.title, "Polar Diagram");
  EXPECT_TRUE(fig.show_legend);
  // Angles are the sorted union over all series, and a series holds no value where it lacks an
  // angle.
  EXPECT_EQ(fig.angles_deg, (std::vector<double>{40, 50, 60, 70}));
  ASSERT_EQ(fig.series.size(), 3u);
  // Series are ordered by configuration, then by wind. Code0 has no mapped colour and takes the
  // first default one.
  EXPECT_EQ(fig.series[0].label, "Code0 - 12.0 kt");
  EXPECT_EQ(fig.series[0].color, default_series_colors()[0]);
  EXPECT_EQ(fig.series[1].label, "Main+J1 - 10.0 kt");
  EXPECT_EQ(fig.series[1].color, "#FF5252");
  // The two 10 kt, 40-degree rows average to 4.5.
  EXPECT_EQ(fig.series[1].speeds, (std::vector<std::optional<double>>{4.5, {}, {}, {}}));
  EXPECT_EQ(fig.series[2].speeds, (std::vector<std::optional<double>>{5.0, 6.0, {}, 7.0}));
  EXPECT_EQ(fig.axes_right, 0.75);
  EXPECT_EQ(fig.legend_anchor_x, 1.02);
}

// The pivot kept with a parsed polar serves one filter after another: each figure holds only the
// angles of the lines it shows, and colours from the default cycle restart with each figure.
TEST(PolarFigureModel, OnePivotServesSuccessiveFilters) {
  const PolarFigurePivot pivot(polar_of({{"Main+J1", 12, 40, 5.0},
                                         {"Code0", 12, 60, 8.0},
                                         {"Main+J1", 10, 40, 4.0},
                                         {"Main+J1", 12, 50, 6.0},
                                         {"Main+J1", 10, 40, 5.0}}));
  // Each call picks its lines from the same pivot and shows only those lines' angles.
  const PolarFigure code0 = pivot.figure(std::string("Code0"), std::nullopt, nullptr);
  EXPECT_EQ(code0.angles_deg, (std::vector<double>{60}));
  ASSERT_EQ(code0.series.size(), 1u);
  EXPECT_EQ(code0.series[0].color, default_series_colors()[0]);
  const PolarFigure light = pivot.figure(std::vector<std::string>{"Main+J1"}, std::vector<double>{10.0}, nullptr);
  EXPECT_EQ(light.angles_deg, (std::vector<double>{40}));
  ASSERT_EQ(light.series.size(), 1u);
  EXPECT_EQ(light.series[0].speeds, (std::vector<std::optional<double>>{4.5}));
  EXPECT_EQ(light.series[0].color, default_series_colors()[0]);
  // An empty selection with no wind filter shows all three lines; Main+J1 at 12 kt lacks 60
  // degrees.
  const PolarFigure all = pivot.figure({}, std::nullopt, nullptr);
  EXPECT_EQ(all.angles_deg, (std::vector<double>{40, 50, 60}));
  ASSERT_EQ(all.series.size(), 3u);
  EXPECT_EQ(all.series[2].speeds, (std::vector<std::optional<double>>{5.0, 6.0, {}}));
}

TEST(PolarFigureModel, FiltersAndTheTitlesOfAnEmptySelection) {
  const RecordTable polar = polar_of({{"A", 10, 40, 5.0}, {"B", 12, 40, 6.0}});
  using Tws = std::optional<std::vector<double>>;
  struct Case {
    SailSelection sails;
    Tws tws;
    std::string title;
    std::size_t series;
  };
  // An empty vector or empty string means no sails selected, and an empty wind list means no bins
  // selected. A {} selection with no wind filter selects everything. Wind bins print with one
  // decimal, and {A, B} at 12 kt leaves only B's line.
  const std::vector<Case> cases = {
      {std::vector<std::string>{}, Tws(std::vector<double>{10.0, 12.0}), "Polar Diagram - No Data for no sails selected and TWS bins 10.0, 12.0", 0},
      {std::string(), std::nullopt, "Polar Diagram - No Data for no sails selected", 0},
      {std::string("C"), std::nullopt, "Polar Diagram - No Data for sail: C", 0},
      {std::vector<std::string>{"A", "C"}, Tws(std::vector<double>{12.0}), "Polar Diagram - No Data for sails: A, C and TWS bins 12.0", 0},
      {{}, Tws(std::vector<double>{}), "Polar Diagram - No Data for no TWS bins selected", 0},
      {{}, Tws(std::vector<double>{11.0}), "Polar Diagram - No Data for TWS bins 11.0", 0},
      {std::vector<std::string>{"A", "B"}, Tws(std::vector<double>{12.0}), "Polar Diagram", 1},
      {std::string("A"), std::nullopt, "Polar Diagram", 1},
      {{}, std::nullopt, "Polar Diagram", 2},
  };
  for (const auto& c : cases) {
    const PolarFigure fig = build_polar_figure(polar, c.sails, c.tws, nullptr);
    EXPECT_EQ(fig.title, c.title);
    EXPECT_EQ(fig.series.size(), c.series) << c.title;
    // The legend is shown only when there is at least one series.
    EXPECT_EQ(fig.show_legend, c.series > 0) << c.title;
  }
  RecordTable no_speed = polar_of({{"A", 10, 40, 5.0}});
  // Clearing the speed's validity makes the only row null, so the pivot yields no line.
  no_speed.column("boat_speed")->validity()[0] = 0;
  EXPECT_EQ(build_polar_figure(no_speed, {}, std::nullopt, nullptr).title, "Polar Diagram - No Data After Pivoting");
}

// Weak points: cells under the threshold, counted over a cell's repeated rows; a cell without a
// count is never weak, and a threshold of 0 makes nothing weak.
TEST(PolarFigureModel, WeakPointsAreTheCellsOfFewSamples) {
  RecordTable polar = polar_of({{"Main", 12, 40, 5.0},
                                {"Main", 12, 50, 6.0},
                                {"Main", 12, 60, 7.0},
                                {"Main", 12, 70, 7.5},
                                {"Main", 12, 70, 7.7}});
  // Counts of 9, 10, null, 6 and 6 against a threshold of 10.
  polar.add_column(Column::from_ints(kSampleCount, {9, 10, 0, 6, 6}, {1, 1, 0, 1, 1}));
  // 9 at 40 degrees is under 10 and weak. 10 at 50 is not, so the bound is strict. 60 has no
  // count, and 70 sums its two rows to 12.
  const PolarFigure fig = build_polar_figure(polar, {}, std::nullopt, nullptr, 10);
  ASSERT_EQ(fig.series.size(), 1u);
  EXPECT_EQ(fig.series[0].weak, (std::vector<std::uint8_t>{1, 0, 0, 0}));  // 70: 6 + 6 samples
  EXPECT_EQ(build_polar_figure(polar, {}, std::nullopt, nullptr, 0).series[0].weak,
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // A polar without counts (imported, or built before they were kept) has no weak point.
  EXPECT_EQ(build_polar_figure(polar_of({{"Main", 12, 40, 5.0}}), {}, std::nullopt, nullptr, 10).series[0].weak,
            (std::vector<std::uint8_t>{0}));
}

}  // namespace
}  // namespace skv::polar
