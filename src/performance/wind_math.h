#pragma once
// The sailing formulas of the performance engine, as pure functions (degrees and knots).
//
// Frames: bow angles are measured from the bow, starboard positive, port negative; the boat's
// velocity through the water is (b, b * tan(leeway)) along and across the hull, leeway positive
// when the boat slides to starboard. A positive heel (starboard side down, as XDR "ROLL" is
// sent by the usual attitude sensors) gives a positive leeway, which is to leeward on port tack.

#include <optional>

namespace skv::performance {

// Into -180..180 (180 itself stays 180, -180 stays -180).
double signed_degrees(double deg);
// Into [0, 360).
double direction_degrees(double deg);

// A wind speed in the unit an MWV sentence names ("N" knots, "K" km/h, "M" m/s, "S" statute
// mph) in knots; nothing for any other unit.
std::optional<double> knots_from(double speed, char unit);

// Leeway in degrees: K * heel / BSP^2, zero unless K > 0 and BSP > 1 kn, capped at +-15.
double leeway_degrees(double coefficient, double heel, double boat_speed);

struct TrueWind {
  double twa;  // -180..180, port negative
  double tws;  // knots
};

// Water-referenced true wind from the apparent wind (angle, speed in knots), the boat speed
// through the water and the leeway: u = s cos a - b, v = s sin a - b tan(leeway).
TrueWind true_wind_from_apparent(double awa, double aws, double boat_speed, double leeway = 0.0);

// True heading from a magnetic sensor heading and the deviation and variation an HDG sentence
// carries (east positive); either may be absent (taken as zero for deviation; no variation
// means no true heading).
std::optional<double> true_heading(double sensor_heading, std::optional<double> deviation,
                                   std::optional<double> variation);

}  // namespace skv::performance
