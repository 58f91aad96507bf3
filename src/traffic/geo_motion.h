#pragma once
// Positions and motion on the sphere, in the units of navigation: degrees, knots, nautical
// miles (one nautical mile is one minute of arc, so the sphere's radius is 60 * 180 / pi nm).
//
// Great-circle formulas rather than a flat projection: they hold across the antimeridian and
// over the poles, and at the distances AIS reaches they agree with the flat local plane
// (x = dlon * cos(lat) * 60, y = dlat * 60) to well under a cable. Pure functions, any thread.

#include <optional>

namespace skv::traffic {

struct GeoPoint {
  double lat_deg = 0;  // -90..90, north positive
  double lon_deg = 0;  // -180..180, east positive
};

// Speed and course over ground.
struct Motion {
  double sog_kn = 0;
  double cog_deg = 0;  // true, 0..360
};

inline constexpr double kEarthRadiusNm = 3437.7467707849396;  // 60 * 180 / pi

// The angle in [0, 360).
double wrap360(double deg);
// The angle in [-180, 180).
double wrap180(double deg);

// Where a ship starting at p sails in `hours` at constant speed along the great circle that
// leaves p on its course (negative hours: where it was).
GeoPoint dead_reckon(const GeoPoint& p, const Motion& m, double hours);

// Great-circle distance and initial true bearing (0..360) from one point to another; bearing 0
// for coincident points.
struct RangeBearing {
  double range_nm = 0;
  double bearing_deg = 0;
};
RangeBearing range_bearing(const GeoPoint& from, const GeoPoint& to);

}  // namespace skv::traffic
