#include "performance/target_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "performance_test_support.h"

namespace skv::performance {
namespace {

using test::PolarRow;

double cos_deg(double a) { return std::cos(a * std::numbers::pi / 180.0); }

// At TWS 10 the lookup between two angle cells of one wind speed is their linear interpolation.
//   J1:    40 -> 5.0, 50 -> 6.0, 60 -> 6.5, 90 -> 6.8, 120 -> 7.0, 150 -> 6.4, 165 -> 5.0
//          best upwind 46 (5.6 kn), best downwind 150 (6.4 kn), worked out by hand.
//   Code0: 6.0 kn flat from 60 to 100: a wider angle would do better below 60 and above 100,
//          but those angles are outside its polar.
//   A2:    downwind only, 110 -> 7.5, 140 -> 8.0, 170 -> 6.0: best 152 (7.2 kn).
//   Tie:   40 and 41, 150 and 151 with equal VMG: upwind the smaller, downwind the larger.
std::vector<PolarRow> hand_made() {
  std::vector<PolarRow> rows;
  for (auto [a, s] : std::vector<std::pair<double, double>>{{40, 5.0}, {50, 6.0}, {60, 6.5}, {90, 6.8}, {120, 7.0}, {150, 6.4}, {165, 5.0}})
    rows.emplace_back("J1", 10, a, s);
  for (double a : {60, 70, 80, 90, 100}) rows.emplace_back("Code0", 10, a, 6.0);
  for (auto [a, s] : std::vector<std::pair<double, double>>{{110, 7.5}, {140, 8.0}, {170, 6.0}}) rows.emplace_back("A2", 10, a, s);
  rows.emplace_back("Tie", 10, 40, 6.0);
  rows.emplace_back("Tie", 10, 41, 6.0 * cos_deg(40) / cos_deg(41));
  rows.emplace_back("Tie", 10, 150, 7.0);
  rows.emplace_back("Tie", 10, 151, 7.0 * cos_deg(150) / cos_deg(151));
  return rows;
}

TEST(TargetAngles, BestVmgAnglesOnAHandMadePolar) {
  const auto snapshot = test::snapshot_of(hand_made());
  const polar::TargetSpeedIndex& index = snapshot->index();
  struct Case {
    const char* configuration;
    std::optional<double> up_twa, up_speed, down_twa, down_speed;
  };
  const Case cases[] = {
      {"J1", 46, 5.6, 150, 6.4},
      {"Code0", 60, 6.0, 100, 6.0},
      {"A2", std::nullopt, std::nullopt, 152, 7.2},
      {"Tie", 40, 6.0, 151, 7.0 * cos_deg(150) / cos_deg(151)},
      {"nosuch", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    const TargetAngles t = compute_target_angles(index, c.configuration, 10.2);
    ASSERT_EQ(t.upwind.has_value(), c.up_twa.has_value());
    ASSERT_EQ(t.downwind.has_value(), c.down_twa.has_value());
    if (t.upwind) {
      EXPECT_EQ(t.upwind->twa, *c.up_twa);
      EXPECT_NEAR(t.upwind->boat_speed, *c.up_speed, 1e-9);
      EXPECT_NEAR(t.upwind->vmg, *c.up_speed * cos_deg(*c.up_twa), 1e-9);
      EXPECT_GT(t.upwind->vmg, 0);
    }
    if (t.downwind) {
      EXPECT_EQ(t.downwind->twa, *c.down_twa);
      EXPECT_NEAR(t.downwind->boat_speed, *c.down_speed, 1e-9);
      EXPECT_NEAR(t.downwind->vmg, *c.down_speed * cos_deg(*c.down_twa), 1e-9);
      EXPECT_LT(t.downwind->vmg, 0);  // signed like BSP * cos(TWA)
    }
  }
  // Each target's speed is what the live lookup gives at that angle.
  const TargetAngles j1 = compute_target_angles(index, "J1", 10);
  EXPECT_EQ(j1.upwind->boat_speed, *index.find_target_speed(46, 10, "J1"));
  EXPECT_FALSE(compute_target_angles(index, "J1", std::nan("")).upwind);
}

TEST(TargetAngles, OneWindSpeedPerBinAndTheConfigurationsOwnRange) {
  // Two wind speeds: the bins pick their own cells; a narrower range at one wind speed still
  // counts in the configuration's range (as the lookup brackets over all of them).
  const auto snapshot = test::snapshot_of({{"J1", 8, 50, 5.0}, {"J1", 8, 60, 5.0}, {"J1", 14, 35, 7.0}, {"J1", 14, 45, 7.2}});
  const polar::TargetSpeedIndex& index = snapshot->index();
  EXPECT_EQ(compute_target_angles(index, "J1", 14).upwind->twa, 35);
  // Bin 8 has cells at 50 and 60 only: from 35 to 45 the bracketing cells are all missing, so
  // the lookup gives nothing there and the best is the first angle it has a speed for.
  EXPECT_EQ(compute_target_angles(index, "J1", 7.6).upwind->twa, 46);
  EXPECT_FALSE(compute_target_angles(index, "J1", 14).downwind);      // nothing from 90 up
  EXPECT_EQ(tws_bin_of(10.5), 10);
  EXPECT_EQ(tws_bin_of(11.5), 12);
}

TEST(TargetAngles, CacheKeepsAnswersPerConfigurationAndBinForOneSnapshot) {
  TargetAngleCache cache;
  auto first = test::snapshot_of(hand_made(), 1);
  EXPECT_EQ(cache.find(nullptr, "J1", 10), nullptr);
  const TargetAngles* a = cache.find(first, "J1", 10.2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.find(first, "J1", 9.8), a);  // same bin
  EXPECT_EQ(a->upwind->twa, 46);
  cache.find(first, "A2", 10);
  cache.find(first, "J1", 12);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(first, "J1", 10), a);

  // A rebuilt polar: answers come from it, the old ones are gone.
  auto rebuilt = test::snapshot_of({{"J1", 10, 40, 6.0}, {"J1", 10, 50, 6.0}}, 2);
  const TargetAngles* b = cache.find(rebuilt, "J1", 10);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(b->upwind->twa, 40);
}

}  // namespace
}  // namespace skv::performance
