#include "performance/wind_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace skv::performance {
namespace {

TEST(TrueWindFromApparent, EveryQuadrantBothTacksAndTheDeadAngles) {
  struct Case {
    const char* what;
    double awa, aws, bsp, twa, tws;
  };
  // u = s cos a - b, v = s sin a, worked by hand.
  const Case cases[] = {
      {"starboard close reach", 45, 10 * std::sqrt(2.0), 5, 63.4349488, std::sqrt(125.0)},
      {"port close reach", -45, 10 * std::sqrt(2.0), 5, -63.4349488, std::sqrt(125.0)},
      {"starboard, true wind abeam", 60, 10, 5, 90, 5 * std::sqrt(3.0)},
      {"starboard broad reach", 90, 10, 10, 135, 10 * std::sqrt(2.0)},
      {"port broad reach", -90, 10, 10, -135, 10 * std::sqrt(2.0)},
      {"starboard run", 120, 10, 5, 139.1066054, std::sqrt(175.0)},
      {"dead upwind", 0, 15, 6, 0, 9},
      {"apparent ahead, true astern (boat faster than the wind)", 0, 4, 6, 180, 2},
      {"dead downwind", 180, 4, 6, 180, 10},
      {"zero boat speed: true is apparent", -45, 12, 0, -45, 12},
      {"no wind, no speed", 30, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TrueWind w = true_wind_from_apparent(c.awa, c.aws, c.bsp);
    if (std::fabs(c.twa) == 180) {
      EXPECT_NEAR(std::fabs(w.twa), 180, 1e-9);  // either side of the seam is the same wind
    } else {
      EXPECT_NEAR(w.twa, c.twa, 1e-6);
    }
    EXPECT_NEAR(w.tws, c.tws, 1e-6);
    EXPECT_LE(std::fabs(w.twa), 180.0);
  }
}

TEST(TrueWindFromApparent, LeewayTurnsTheBoatsMotion) {
  // 45 degrees of leeway to starboard at 5 kn: the boat also slides 5 kn to starboard, into a
  // 10 kn apparent wind from starboard abeam: u = -5, v = 10 - 5.
  const TrueWind w = true_wind_from_apparent(90, 10, 5, 45);
  EXPECT_NEAR(w.twa, 135, 1e-9);
  EXPECT_NEAR(w.tws, 5 * std::sqrt(2.0), 1e-9);
  // Close-hauled, sliding to leeward opens the true wind angle on either tack.
  const double plain = true_wind_from_apparent(-30, 15, 6).twa;
  EXPECT_LT(true_wind_from_apparent(-30, 15, 6, +5).twa, plain);   // port tack, slide to starboard
  EXPECT_GT(true_wind_from_apparent(30, 15, 6, -5).twa, -plain);   // starboard tack, slide to port
  EXPECT_GT(true_wind_from_apparent(-30, 15, 6, -5).twa, plain);   // sliding to windward closes it
}

TEST(Leeway, SignCapAndThresholds) {
  struct Case {
    double k, heel, bsp, leeway;
  };
  const Case cases[] = {
      {10, 20, 5, 8},        // starboard side down: positive, to starboard
      {10, -20, 5, -8},      // port side down
      {100, 30, 2, 15},      // capped
      {100, -30, 2, -15},
      {10, 20, 1, 0},        // at 1 kn and below the formula blows up: none
      {10, 20, 0.5, 0},
      {0, 20, 5, 0},         // off
      {10, 0, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(leeway_degrees(c.k, c.heel, c.bsp), c.leeway) << c.k << " " << c.heel << " " << c.bsp;
}

TEST(WindUnits, MwvUnitsToKnots) {
  EXPECT_DOUBLE_EQ(*knots_from(12.5, 'N'), 12.5);
  EXPECT_NEAR(*knots_from(18.52, 'K'), 10.0, 1e-12);
  EXPECT_NEAR(*knots_from(1852.0 / 360.0, 'M'), 10.0, 1e-12);
  EXPECT_NEAR(*knots_from(11.5078, 'S'), 10.0, 1e-4);
  EXPECT_FALSE(knots_from(10, 'X'));
  EXPECT_FALSE(knots_from(10, 'n'));
}

TEST(Angles, NormalisationAndDirectionWrap) {
  struct Case {
    double in, direction, signed_angle;
  };
  const Case cases[] = {
      {380, 20, 20}, {-20, 340, -20}, {350, 350, -10}, {720, 0, 0}, {-360, 0, 0},
      {180, 180, 180}, {-180, 180, -180}, {190, 190, -170}, {-190, 170, 170}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(direction_degrees(c.in), c.direction) << c.in;
    EXPECT_FALSE(std::signbit(direction_degrees(c.in))) << c.in;
    EXPECT_DOUBLE_EQ(signed_degrees(c.in), c.signed_angle) << c.in;
  }
  // TWD = true heading + TWA, across north both ways.
  EXPECT_DOUBLE_EQ(direction_degrees(350 + 30), 20);
  EXPECT_DOUBLE_EQ(direction_degrees(10 + -30), 340);
  EXPECT_LT(direction_degrees(-1e-15), 360.0);
}

TEST(Angles, HdgTrueHeadingNeedsTheVariation) {
  EXPECT_DOUBLE_EQ(*true_heading(100, 1, -5), 96);
  EXPECT_DOUBLE_EQ(*true_heading(358, std::nullopt, 4), 2);
  EXPECT_FALSE(true_heading(100, 1, std::nullopt));
}

}  // namespace
}  // namespace skv::performance
