#include "traffic/cpa_calculator.h"

#include <cmath>
#include <numbers>

namespace skv::traffic {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kMicrosPerHour = 3600.0 * 1e6;

}  // namespace

GeoPoint position_at(const ShipFix& ship, Timestamp now) {
  if (!ship.motion) return ship.position;
  const double hours = static_cast<double>(now.us - ship.at.us) / kMicrosPerHour;
  return dead_reckon(ship.position, *ship.motion, hours);
}

CpaResult compute_cpa(const ShipFix& own, const ShipFix& target, Timestamp now) {
  const GeoPoint o = position_at(own, now);
  const GeoPoint t = position_at(target, now);
  const RangeBearing rb = range_bearing(o, t);
  CpaResult out;
  out.range_nm = rb.range_nm;
  out.bearing_deg = rb.bearing_deg;
  out.x_nm = rb.range_nm * std::sin(rb.bearing_deg * kRad);
  out.y_nm = rb.range_nm * std::cos(rb.bearing_deg * kRad);
  if (!own.motion || !target.motion) return out;

  // The target's north, seen from the own ship: the great circle between them leaves the own
  // ship on `bearing` and reaches the target on `back bearing + 180`; courses at the target turn
  // by the difference. Coincident ships share their north.
  double turn = 0;
  if (rb.range_nm > 0) turn = rb.bearing_deg - (range_bearing(t, o).bearing_deg + 180.0);
  const double own_c = own.motion->cog_deg * kRad;
  const double tgt_c = (target.motion->cog_deg + turn) * kRad;
  const double vx = target.motion->sog_kn * std::sin(tgt_c) - own.motion->sog_kn * std::sin(own_c);
  const double vy = target.motion->sog_kn * std::cos(tgt_c) - own.motion->sog_kn * std::cos(own_c);
  out.rel_vx_kn = vx;
  out.rel_vy_kn = vy;

  const double v2 = vx * vx + vy * vy;
  if (std::sqrt(v2) < kMinRelativeSpeedKn) {
    out.cpa_nm = out.range_nm;
    return out;
  }
  const double tcpa_h = -(out.x_nm * vx + out.y_nm * vy) / v2;
  out.tcpa_min = tcpa_h * 60.0;
  if (tcpa_h < 0) {
    out.past = true;
    out.cpa_nm = out.range_nm;
    return out;
  }
  out.cpa_nm = std::hypot(out.x_nm + vx * tcpa_h, out.y_nm + vy * tcpa_h);
  return out;
}

}  // namespace skv::traffic
