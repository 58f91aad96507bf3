#include "traffic/cpa_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "traffic_test_support.h"

namespace skv::traffic {
namespace {

using test::at_s;
using test::kT0;
using test::offset;

struct Encounter {
  const char* name;
  GeoPoint own;
  Motion own_motion;
  GeoPoint target;
  Motion target_motion;
  double range_nm;
  double bearing_deg;
  std::optional<double> cpa_nm;  // expected
  std::optional<double> tcpa_min;
  bool past;
};

// Encounters whose answers a plotting sheet gives (flat geometry); at these distances the
// sphere differs by far less than the tolerances.
TEST(CpaCalculator, ClassicEncounters) {
  const GeoPoint o{47.5, -3.2};
  const Encounter cases[] = {
      {"head-on", o, {10, 0}, offset(o, 6, 0), {10, 180}, 6, 0, 0.0, 18.0, false},
      {"crossing on a steady bearing", o, {10, 0}, offset(o, std::hypot(6, 6), 45), {10, 270}, 8.485, 45, 0.0, 36.0, false},
      {"crossing ahead", o, {10, 0}, offset(o, 6, 90), {10, 270}, 6, 90, 4.243, 18.0, false},
      {"overtaking", o, {10, 0}, offset(o, 2, 0), {5, 0}, 2, 0, 0.0, 24.0, false},
      {"diverging", o, {10, 0}, offset(o, 2, 0), {15, 0}, 2, 0, 2.0, -24.0, true},
      {"passed astern", o, {10, 90}, offset(o, 3, 250), {0, 0}, 3, 250, 3.0, std::nullopt, true},
      {"parallel at the same speed", o, {10, 0}, offset(o, 1, 90), {10, 0}, 1, 90, 1.0, std::nullopt, false},
      {"stationary target", o, {10, 0}, offset(o, 3, 0), {0, 0}, 3, 0, 0.0, 18.0, false},
      {"own ship stopped", o, {0, 0}, offset(o, 3, 90), {5, 270}, 3, 90, 0.0, 36.0, false},
      {"both stopped", o, {0, 0}, offset(o, 0.5, 200), {0, 45}, 0.5, 200, 0.5, std::nullopt, false},
      {"across the antimeridian", {10, 179.95}, {10, 90}, {10, -179.95}, {10, 270}, 5.909, 90, 0.0, 17.73, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShipFix own{c.own, c.own_motion, kT0};
    const ShipFix target{c.target, c.target_motion, kT0};
    const CpaResult r = compute_cpa(own, target, kT0);
    EXPECT_NEAR(r.range_nm, c.range_nm, 0.01);
    EXPECT_NEAR(std::fmod(r.bearing_deg - c.bearing_deg + 540.0, 360.0) - 180.0, 0.0, 0.1);
    EXPECT_NEAR(r.x_nm, c.range_nm * std::sin(c.bearing_deg * M_PI / 180), 0.01);
    EXPECT_NEAR(r.y_nm, c.range_nm * std::cos(c.bearing_deg * M_PI / 180), 0.01);
    ASSERT_TRUE(r.cpa_nm);
    EXPECT_NEAR(*r.cpa_nm, *c.cpa_nm, 0.01);
    EXPECT_EQ(r.past, c.past);
    if (c.tcpa_min) {
      ASSERT_TRUE(r.tcpa_min);
      EXPECT_NEAR(*r.tcpa_min, *c.tcpa_min, 0.05);
    } else if (!c.past) {
      EXPECT_FALSE(r.tcpa_min);  // no relative motion: no time
    }
  }
}

// Near a pole meridians converge: a target across the pole heading "north" comes towards us.
// A flat plane (x = dlon cos(lat) 60) would put it 18.8 nm abeam, moving with us, and never
// closing.
TEST(CpaCalculator, AcrossThePole) {
  const ShipFix own{{89.9, 0}, Motion{10, 0}, kT0};
  const ShipFix target{{89.9, 180}, Motion{10, 0}, kT0};
  const CpaResult r = compute_cpa(own, target, kT0);
  EXPECT_NEAR(r.range_nm, 12.0, 0.001);
  EXPECT_NEAR(r.bearing_deg, 0.0, 1e-6);
  ASSERT_TRUE(r.cpa_nm && r.tcpa_min);
  EXPECT_NEAR(*r.cpa_nm, 0.0, 0.01);
  EXPECT_NEAR(*r.tcpa_min, 36.0, 0.05);

  // Sitting on the pole itself: finite answers, the target's course seen from there.
  const ShipFix on_pole{{90, 0}, Motion{0, 0}, kT0};
  const ShipFix passing{{89.95, 90}, Motion{6, 90}, kT0};
  const CpaResult p = compute_cpa(on_pole, passing, kT0);
  EXPECT_NEAR(p.range_nm, 3.0, 0.001);
  ASSERT_TRUE(p.cpa_nm && p.tcpa_min);
  EXPECT_TRUE(std::isfinite(*p.cpa_nm) && std::isfinite(*p.tcpa_min));
  EXPECT_NEAR(*p.cpa_nm, 3.0, 0.01);  // circling the pole at constant distance
}

// Both ships are moved to the same instant before anything is compared: a report 6 minutes
// old is where the target is now.
TEST(CpaCalculator, DeadReckonsBothShipsToNow) {
  const GeoPoint o{47.5, -3.2};
  // Own fix 3 minutes old at 10 kn north; target reported 6 minutes ago 6 nm north, heading
  // south at 10 kn. Now: own 0.5 nm on, target 1 nm on: 4.5 nm apart, closing at 20 kn.
  const ShipFix own{o, Motion{10, 0}, at_s(0)};
  const ShipFix target{offset(o, 6, 0), Motion{10, 180}, at_s(-180)};
  const CpaResult r = compute_cpa(own, target, at_s(180));
  EXPECT_NEAR(r.range_nm, 4.5, 0.01);
  EXPECT_NEAR(*r.tcpa_min, 13.5, 0.05);
  EXPECT_NEAR(*r.cpa_nm, 0.0, 0.01);
  EXPECT_NEAR(*r.rel_vy_kn, -20.0, 0.01);

  // Without the target's motion it stays where it was seen; no CPA.
  const CpaResult still = compute_cpa(own, ShipFix{offset(o, 6, 0), std::nullopt, at_s(-180)}, at_s(180));
  EXPECT_NEAR(still.range_nm, 5.5, 0.01);
  EXPECT_FALSE(still.cpa_nm);
  EXPECT_FALSE(still.tcpa_min);
  EXPECT_FALSE(still.rel_vx_kn);
}

// At ordinary latitudes and AIS ranges the great circle agrees with the flat local plane.
TEST(CpaCalculator, AgreesWithTheLocalPlaneNearby) {
  for (const double lat : {0.0, 45.0, 60.0, -70.0}) {
    const GeoPoint o{lat, 12.0};
    const GeoPoint t{lat + 0.1, 12.2};
    const double x = 0.2 * std::cos(lat * M_PI / 180) * 60, y = 0.1 * 60;
    const RangeBearing rb = range_bearing(o, t);
    SCOPED_TRACE(lat);
    EXPECT_NEAR(rb.range_nm, std::hypot(x, y), 0.02);
    EXPECT_NEAR(rb.bearing_deg, std::atan2(x, y) * 180 / M_PI, 0.25);
  }
}

}  // namespace
}  // namespace skv::traffic
