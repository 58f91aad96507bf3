/*
 * Converts sailing quantities in degrees and knots: angle wrapping, MWV speed units, heel-driven
 * leeway, apparent-to-true wind and true heading.
 */
#include "performance/wind_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skv::performance {
namespace {
constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kMaxLeeway = 15.0;
constexpr double kMinLeewayBoatSpeed = 1.0;
}  // namespace

double signed_degrees(double deg) {
  if (deg >= -180.0 && deg <= 180.0) return deg;
  // std::fmod keeps the sign of its argument, so -190 gives -190, then +360 gives 170; 540 gives
  // 180, which stays 180.
  double d = std::fmod(deg, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

double direction_degrees(double deg) {
  double d = std::fmod(deg, 360.0);
  if (d < 0.0) d += 360.0;
  // -1e-17 + 360 rounds to 360.0 itself.
  if (d >= 360.0) d = 0.0;
  return d + 0.0;  // never -0.0, which prints as "-0.0"
}

std::optional<double> knots_from(double speed, char unit) {
  switch (unit) {
    case 'N':
      return speed;
    case 'K':
      return speed / 1.852;
    case 'M':
      return speed * 3600.0 / 1852.0;
    case 'S':
      return speed * 1609.344 / 1852.0;
    default:
      return std::nullopt;
  }
}

double leeway_degrees(double coefficient, double heel, double boat_speed) {
  // The negated comparisons also reject NaN coefficient or speed.
  if (!(coefficient > 0.0) || !(boat_speed > kMinLeewayBoatSpeed) || !std::isfinite(heel)) return 0.0;
  // Example: K 10, heel 20, BSP 5 gives 200 / 25 = 8 degrees; at BSP 2 and heel 30 it would be 75,
  // capped to 15.
  return std::clamp(coefficient * heel / (boat_speed * boat_speed), -kMaxLeeway, kMaxLeeway);
}

TrueWind true_wind_from_apparent(double awa, double aws, double boat_speed, double leeway) {
  const double a = awa * kRad;
  const double u = aws * std::cos(a) - boat_speed;
  const double v = aws * std::sin(a) - boat_speed * std::tan(leeway * kRad);
  // The boat's water velocity is subtracted from the apparent wind vector: AWA 90, AWS 10, BSP 5,
  // no leeway gives u -5, v 10, so TWA about 116.6 and TWS about 11.2.
  return {std::atan2(v, u) / kRad, std::hypot(u, v)};
}

std::optional<double> true_heading(double sensor_heading, std::optional<double> deviation,
                                   std::optional<double> variation) {
  if (!variation) return std::nullopt;
  return direction_degrees(sensor_heading + deviation.value_or(0.0) + *variation);
}

}  // namespace skv::performance
