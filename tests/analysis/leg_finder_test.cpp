#include "analysis/leg_finder.h"

#include <gtest/gtest.h>

#include <limits>

#include "analysis/analysis_test_support.h"
#include "analysis/race_loader.h"
#include "analysis/synthetic_race.h"

namespace skv::analysis {
namespace {

TEST(LegFinder, KindsSplitAtTheThresholds) {
  struct Case {
    double twa;
    LegKind kind;
  };
  for (const Case c : {Case{0, LegKind::Upwind}, Case{69.9, LegKind::Upwind}, Case{-69.9, LegKind::Upwind},
                       Case{70, LegKind::Reaching}, Case{-110, LegKind::Reaching}, Case{110.1, LegKind::Downwind},
                       Case{-180, LegKind::Downwind}})
    EXPECT_EQ(leg_kind_of(c.twa), c.kind) << c.twa;
}

// The model race: a beat, a run and a reach; legs split where the TWA crosses the thresholds,
// whatever tacks and gybes happen inside them.
TEST(LegFinder, ModelRaceGivesItsThreeLegsWithTheirFigures) {
  const test::RaceModel m = test::six_tacks_three_gybes();
  const test::RaceTables t = test::race_tables(m);
  const RaceAnalysis a = RaceLoader(RaceSources{}).analyse("race", t.boat, t.positions);
  const auto& legs = a.legs.legs;
  ASSERT_EQ(legs.size(), 3u);
  struct Want {
    LegKind kind;
    double from_s, to_s;
  };
  const Want want[] = {{LegKind::Upwind, 0, 930}, {LegKind::Downwind, 930, 1800}, {LegKind::Reaching, 1800, 2100}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(leg_kind_name(want[i].kind)));
    EXPECT_EQ(legs[i].kind, want[i].kind);
    EXPECT_NEAR(static_cast<double>(legs[i].start_us - m.start.us) / 1e6, want[i].from_s, 1.0);
    EXPECT_NEAR(legs[i].figures.duration_s, want[i].to_s - want[i].from_s, 1.5);
    // Distance through the water: the integral of the model's speed, one second at a time.
    double distance = 0;
    for (double s = want[i].from_s; s < want[i].to_s; s += 1.0) distance += test::model_state(m, s).bsp / 3600.0;
    EXPECT_NEAR(legs[i].figures.distance_nm, distance, 0.01);
    ASSERT_TRUE(legs[i].figures.mean_boat_speed);
    EXPECT_NEAR(*legs[i].figures.mean_boat_speed, distance * 3600.0 / (want[i].to_s - want[i].from_s), 0.05);
    // No polar: no percentages.
    EXPECT_FALSE(legs[i].figures.mean_percent_target_speed);
    ASSERT_TRUE(legs[i].figures.mean_vmg);
    EXPECT_EQ(*legs[i].figures.mean_vmg > 0, want[i].kind != LegKind::Downwind);
  }
  // One leg of each kind: the totals are the legs.
  for (std::size_t k = 0; k < 3; ++k) {
    const LegTotals& total = a.legs.totals[k];
    EXPECT_EQ(total.kind, kLegKinds[k]);
    EXPECT_EQ(total.legs, 1u);
    const Leg& leg = *std::find_if(legs.begin(), legs.end(), [&](const Leg& l) { return l.kind == total.kind; });
    EXPECT_DOUBLE_EQ(total.figures.distance_nm, leg.figures.distance_nm);
  }
}

// Short stretches merge into their neighbours; the result does not depend on where they lie.
TEST(LegFinder, ShortStretchesMergeIntoTheirNeighbours) {
  using K = LegKind;
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> stretches;  // seconds, twa
    std::vector<std::pair<K, int>> want;                      // kind, seconds
  };
  const std::vector<Case> cases = {
      {"a moment of reaching inside a beat", {{300, 40}, {20, 80}, {300, -40}}, {{K::Upwind, 620}}},
      {"a bear-away's reach joins the longer side", {{300, 40}, {30, 90}, {200, 150}}, {{K::Upwind, 330}, {K::Downwind, 200}}},
      {"the shortest goes first", {{300, 40}, {40, 150}, {45, 90}, {300, 150}}, {{K::Upwind, 385}, {K::Downwind, 300}}},
      {"a lone short stretch stays", {{50, 40}}, {{K::Upwind, 50}}},
      {"long stretches stay apart", {{60, 40}, {60, 90}, {60, 150}}, {{K::Upwind, 60}, {K::Reaching, 60}, {K::Downwind, 60}}},
  };
  for (const Case& c : cases) {
    const LegSummary s = find_legs(test::stretches_of(c.stretches));
    std::vector<std::pair<K, int>> got;
    for (const Leg& leg : s.legs) got.emplace_back(leg.kind, static_cast<int>(std::lround(leg.figures.duration_s)));
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// A pause in the recording is not time sailed, and rows without a wind angle stay in their leg.
TEST(LegFinder, PausesDoNotCountAndUnknownAnglesStayInTheirLeg) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<test::SeriesRow> rows;
  for (int s = 0; s < 100; ++s) rows.push_back({static_cast<double>(s), s >= 40 && s < 70 ? nan : 40.0, 6.0});
  for (int s = 0; s <= 100; ++s) rows.push_back({3600.0 + s, 40.0, 6.0});
  const LegSummary legs = find_legs(test::series_of(rows));
  ASSERT_EQ(legs.legs.size(), 1u);
  // 99 s, then the 10 s the last row before the pause holds, then 100 s (the last row holds none).
  EXPECT_NEAR(legs.legs[0].figures.duration_s, 209.0, 1e-9);
  EXPECT_NEAR(legs.legs[0].figures.distance_nm, 6.0 * 209.0 / 3600.0, 1e-9);
  EXPECT_EQ(legs.totals[0].legs, 1u);
  EXPECT_EQ(legs.totals[1].legs, 0u);
  EXPECT_EQ(legs.totals[2].legs, 0u);
}

}  // namespace
}  // namespace skv::analysis
