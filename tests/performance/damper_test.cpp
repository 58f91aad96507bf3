#include "performance/damper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace skv::performance {
namespace {

Timestamp at(double seconds) { return Timestamp{static_cast<std::int64_t>(seconds * 1e6)}; }

TEST(Damping, ExponentialOnRecordTimeWhateverTheRate) {
  // A step from 0 to 10 seen after one time constant is 1 - 1/e of the way, whether the two
  // seconds came as one step or as many.
  ExponentialDamper once(2.0);
  once.update(0.0, at(0));
  EXPECT_NEAR(*once.update(10.0, at(2)), 10 * (1 - std::exp(-1.0)), 1e-9);
  ExponentialDamper often(2.0);
  often.update(0.0, at(0));
  std::optional<double> y;
  for (int i = 1; i <= 20; ++i) y = often.update(10.0, at(i * 0.1));
  EXPECT_NEAR(*y, 10 * (1 - std::exp(-1.0)), 1e-9);

  // Same time stamp: nothing has elapsed, nothing moves.
  ExponentialDamper same(2.0);
  same.update(4.0, at(5));
  EXPECT_DOUBLE_EQ(*same.update(8.0, at(5)), 4.0);
}

TEST(Damping, StartsAfreshAfterAGapBackwardTimeOrWithoutDamping) {
  ExponentialDamper d(2.0);
  d.update(0.0, at(0));
  EXPECT_FALSE(d.update(std::nullopt, at(1)));
  EXPECT_DOUBLE_EQ(*d.update(7.0, at(2)), 7.0);   // unknown in between: no history
  EXPECT_DOUBLE_EQ(*d.update(3.0, at(1)), 3.0);   // clock went back: no history
  EXPECT_FALSE(d.update(std::nan(""), at(3)));

  ExponentialDamper none(0.0);
  none.update(0.0, at(0));
  EXPECT_DOUBLE_EQ(*none.update(10.0, at(0.1)), 10.0);
}

TEST(Damping, AnglesAsVectorsNeverAcrossTheSeam) {
  struct Case {
    QuantityKind kind;
    double from, to;
    double lo, hi;  // where every damped value must stay
  };
  const Case cases[] = {
      {QuantityKind::BowAngle, 170, -170, 170, 180},     // through 180, not through 0
      {QuantityKind::BowAngle, -175, 175, 175, 180},
      {QuantityKind::Direction, 350, 10, 0, 360},       // through north, not through 180
      {QuantityKind::BowAngle, 30, 50, 30, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    ExponentialDamper d(2.0, c.kind);
    d.update(c.from, at(0));
    for (int i = 1; i <= 30; ++i) {
      const double y = *d.update(c.to, at(i * 0.5));
      if (c.kind == QuantityKind::Direction) {
        EXPECT_TRUE(y >= 0 && y < 360) << y;
        EXPECT_TRUE(y >= 350 || y <= 10) << y;
      } else if (c.lo >= 170) {
        EXPECT_GE(std::fabs(y), c.lo - 1e-9) << y;  // near the seam, on either side of it
      } else {
        EXPECT_TRUE(y >= c.lo && y <= c.hi) << y;
      }
    }
    EXPECT_NEAR(std::fabs(*d.update(c.to, at(100))), std::fabs(c.to), 1e-6);
  }
  // Half way between 350 and 10 is north.
  ExponentialDamper north(1.0, QuantityKind::Direction);
  north.update(350.0, at(0));
  const double mid = *north.update(10.0, at(std::log(2.0)));  // alpha = 1/2
  EXPECT_TRUE(mid < 1e-5 || mid > 360 - 1e-5) << mid;  // the time stamp is whole microseconds
}

TEST(Damping, StateDamperUsesEachQuantitysTimeConstant) {
  DampingSettings settings;
  settings.default_s = 2.0;
  settings.per_quantity["boat_speed"] = 0.0;
  StateDamper damper(settings);
  PerformanceState s;
  s.time = at(0);
  s.boat_speed = 5.0;
  s.tws = 10.0;
  s.tw_source = TwSource::Computed;
  damper.update(s);
  s.time = at(2);
  s.boat_speed = 7.0;
  s.tws = 20.0;
  const PerformanceState d = damper.update(s);
  EXPECT_DOUBLE_EQ(*d.boat_speed, 7.0);
  EXPECT_NEAR(*d.tws, 10 + 10 * (1 - std::exp(-1.0)), 1e-9);
  EXPECT_FALSE(d.twa);
  EXPECT_EQ(d.tw_source, TwSource::Computed);
  EXPECT_EQ(d.time, at(2));
}

}  // namespace
}  // namespace skv::performance
