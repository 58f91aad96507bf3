/*
 * Provides the spherical geometry used by the traffic code, in degrees, knots and nautical miles
 * on a sphere of radius kEarthRadiusNm. dead_reckon moves a point along a great circle, and
 * range_bearing measures the great circle between two points. Both use wrap360 and wrap180 to keep
 * angles in a fixed range.
 */
#include "traffic/geo_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skv::traffic {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

}  // namespace

double wrap360(double deg) {
  // fmod keeps the sign of deg, so -30 stays -30 here and becomes 330 on the next line.
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  // A tiny negative remainder plus 360 can round to exactly 360, so that value is folded back to 0
  // to keep the range half-open.
  return r >= 360.0 ? 0.0 : r;
}

double wrap180(double deg) {
  // Shifting by 180 before wrapping sends 180 to -180 and 190 to -170.
  const double r = wrap360(deg + 180.0) - 180.0;
  return r;
}

GeoPoint dead_reckon(const GeoPoint& p, const Motion& m, double hours) {
  // delta is the arc sailed, in radians; negative hours give a negative arc, which moves the point
  // back along its course.
  const double delta = m.sog_kn * hours / kEarthRadiusNm;
  if (delta == 0.0) return p;
  const double phi1 = p.lat_deg * kRad;
  const double theta = m.cog_deg * kRad;
  const double sin_phi2 =
      std::clamp(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta), -1.0, 1.0);
  const double phi2 = std::asin(sin_phi2);
  const double dlambda = std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                    std::cos(delta) - std::sin(phi1) * sin_phi2);
  return GeoPoint{phi2 / kRad, wrap180(p.lon_deg + dlambda / kRad)};
}

RangeBearing range_bearing(const GeoPoint& from, const GeoPoint& to) {
  const double phi1 = from.lat_deg * kRad;
  const double phi2 = to.lat_deg * kRad;
  const double dphi = phi2 - phi1;
  const double dlambda = wrap180(to.lon_deg - from.lon_deg) * kRad;
  const double a = std::sin(dphi / 2) * std::sin(dphi / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dlambda / 2) * std::sin(dlambda / 2);
  // The clamps keep rounding, as between nearly antipodal points, from giving sqrt a negative
  // argument.
  const double c = 2 * std::atan2(std::sqrt(std::clamp(a, 0.0, 1.0)), std::sqrt(std::clamp(1 - a, 0.0, 1.0)));
  RangeBearing rb;
  rb.range_nm = kEarthRadiusNm * c;
  // Coincident points keep the default bearing of 0.
  if (rb.range_nm == 0.0) return rb;
  const double y = std::sin(dlambda) * std::cos(phi2);
  const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlambda);
  rb.bearing_deg = wrap360(std::atan2(y, x) / kRad);
  return rb;
}

}  // namespace skv::traffic
