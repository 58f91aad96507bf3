/*
 * Reads the own ship's position from an RMC sentence. It splits the text between the first "$" and
 * the first "*" into fields, converts the degree-minute fields with the decoder's number parser,
 * and applies the hemisphere letters. with_rmc_position copies that position onto a decoded
 * record.
 */
#include "acquisition/rmc_position.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"

namespace skv {
namespace {

// ddmm.mmmm or dddmm.mmmm: whole degrees, then minutes.
bool degrees_minutes(std::string_view field, std::size_t degree_chars, double& out) {
  // For example, "4807.038" with 2 degree characters splits into "48" and "07.038", giving 48 +
  // 7.038/60 = 48.1173.
  const std::string_view deg = field.substr(0, degree_chars);
  const std::string_view min = field.substr(std::min(degree_chars, field.size()));
  double d = 0, m = 0;
  if (!NMEA1083ParserImpl::parse_number(deg, d) || !NMEA1083ParserImpl::parse_number(min, m)) return false;
  out = d + m / 60.0;
  return true;
}

}  // namespace

std::optional<NmeaPosition> rmc_position(std::string_view line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  line.remove_prefix(dollar);
  line = line.substr(0, line.find('*'));
  std::vector<std::string_view> f;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    f.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // Stops once 8 fields are collected, since nothing past field 6 is read.
    if (comma == std::string_view::npos || f.size() > 7) break;
    start = comma + 1;
  }
  // Field 0 is the address, such as "$GPRMC". Only status "A", a valid fix, is accepted.
  if (f.size() < 7 || f[0].size() < 3 || f[0].substr(f[0].size() - 3) != "RMC" || f[2] != "A") return std::nullopt;
  NmeaPosition p;
  if (!degrees_minutes(f[3], 2, p.latitude) || !degrees_minutes(f[5], 3, p.longitude)) return std::nullopt;
  if (f[4] == "S") p.latitude = -p.latitude;
  if (f[6] == "W") p.longitude = -p.longitude;
  // Rejects NaN and infinite values, and positions beyond ±90° latitude or ±180° longitude.
  if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::abs(p.latitude) > 90.0 ||
      std::abs(p.longitude) > 180.0)
    return std::nullopt;
  return p;
}

Record with_rmc_position(Record decoded, std::string_view line) {
  if (const auto p = rmc_position(line)) {
    decoded.set("latitude", p->latitude);
    decoded.set("longitude", p->longitude);
  }
  return decoded;
}

}  // namespace skv
