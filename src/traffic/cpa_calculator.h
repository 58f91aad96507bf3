#pragma once
// Closest point of approach between the own ship and one target, both dead-reckoned to the
// same instant. Pure functions, any thread.
//
// The relative plane is centred on the own ship, x east and y north in nautical miles, as a
// radar shows it: the target sits at its great-circle range and bearing, and its velocity is
// turned by the angle between the two ships' meridians (zero at ordinary latitudes, large near a
// pole), so targets across the antimeridian or over the pole move the way they really do.
// Relative velocity v = target's - own's (knots); TCPA = -(r.v) / |v|^2 (hours), CPA = |r + v TCPA|.

#include <optional>

#include "core/local_time.h"
#include "traffic/geo_motion.h"

namespace skv::traffic {

// A ship as last reported: where, when and, when known, how it moves.
struct ShipFix {
  GeoPoint position;
  std::optional<Motion> motion;
  Timestamp at;
};

// Below this relative speed (knots) the ships keep their distance: no TCPA, CPA = range.
inline constexpr double kMinRelativeSpeedKn = 0.1;

struct CpaResult {
  double range_nm = 0;
  double bearing_deg = 0;  // true, from the own ship, 0..360
  double x_nm = 0;         // target relative to the own ship: east
  double y_nm = 0;         // north
  // Relative velocity of the target (knots, same axes), when both motions are known.
  std::optional<double> rel_vx_kn, rel_vy_kn;
  std::optional<double> cpa_nm;
  std::optional<double> tcpa_min;  // negative when the closest point is past
  bool past = false;               // TCPA < 0: cpa_nm is the current range
};

// Where the ship is at `now`, dead-reckoned from its fix when it moves (else where it was).
GeoPoint position_at(const ShipFix& ship, Timestamp now);

// Range, bearing and relative position always; CPA and TCPA when both motions are known.
CpaResult compute_cpa(const ShipFix& own, const ShipFix& target, Timestamp now);

}  // namespace skv::traffic
