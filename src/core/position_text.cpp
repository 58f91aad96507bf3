/*
 * Turns coordinate values into screen text in one of three forms and maps those forms to and from
 * their configuration words. The Value overload sends numeric cells to the double overload. That
 * overload keeps the plain decimal text for the Decimal form or out-of-range values, and otherwise
 * builds degrees-minutes or five-decimal text in the two helpers.
 */
#include "core/position_text.h"

#include <cmath>
#include <cstdio>

namespace skv {

std::optional<PositionFormat> parse_position_format(std::string_view text) {
  if (text == "decimal") return PositionFormat::Decimal;
  if (text == "dm") return PositionFormat::DegreesMinutes;
  if (text == "decimal5") return PositionFormat::Decimal5;
  return std::nullopt;
}

std::string_view position_format_name(PositionFormat format) {
  switch (format) {
    case PositionFormat::Decimal: return "decimal";
    case PositionFormat::DegreesMinutes: return "dm";
    case PositionFormat::Decimal5: return "decimal5";
  }
  // Reached only for a value outside the three enumerators, such as an integer cast to the enum.
  return "decimal";
}

namespace {

std::string degrees_minutes(double degrees, CoordinateAxis axis) {
  // Whole thousandths of a minute, rounded once: 59.9996' carries into the next degree as
  // 00.000' instead of showing 60.000'.
  const long long thousandths = std::llround(std::fabs(degrees) * 60000.0);
  // 47.5828333 gives 2,854,970 thousandths, that is 47 degrees and 34,970, shown as "47°34.970'N".
  // Longitude pads degrees to three digits: -3.2083333 shows "003°12.500'W".
  const long long whole_degrees = thousandths / 60000;
  const long long rest = thousandths % 60000;
  const bool latitude = axis == CoordinateAxis::Latitude;
  // Exactly zero once rounded reads north / east, whatever sign the stored value had.
  const bool negative = degrees < 0 && thousandths != 0;
  const char hemisphere = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
  char buf[32];
  std::snprintf(buf, sizeof buf, latitude ? "%02lld\xC2\xB0%02lld.%03lld'%c" : "%03lld\xC2\xB0%02lld.%03lld'%c",
                whole_degrees, rest / 1000, rest % 1000, hemisphere);
  return buf;
}

std::string five_decimals(double degrees) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5f", degrees);
  std::string s(buf);
  // A small negative such as -0.000001 prints as "-0.00000", so it is shown unsigned.
  if (s == "-0.00000") s = "0.00000";
  return s;
}

}  // namespace

std::string format_coordinate(double degrees, CoordinateAxis axis, PositionFormat format) {
  if (!std::isfinite(degrees)) return {};
  // The test is strictly greater, so exactly 90 or 180 still takes the chosen form, while 91 and
  // 181 keep the decimal text.
  const double limit = axis == CoordinateAxis::Latitude ? 90.0 : 180.0;
  if (format == PositionFormat::Decimal || std::fabs(degrees) > limit) return format_real(degrees);
  return format == PositionFormat::DegreesMinutes ? degrees_minutes(degrees, axis) : five_decimals(degrees);
}

std::string format_coordinate(const Value& value, CoordinateAxis axis, PositionFormat format) {
  switch (value.kind()) {
    case ValueKind::Double: return format_coordinate(value.as_double(), axis, format);
    // An integer latitude of 91 shows "91", while 47 in dm form shows "47°00.000'N".
    case ValueKind::Int: {
      // An integer column keeps its integer text wherever the decimal form applies.
      const double degrees = static_cast<double>(value.as_int());
      const double limit = axis == CoordinateAxis::Latitude ? 90.0 : 180.0;
      if (format == PositionFormat::Decimal || std::fabs(degrees) > limit) return value.to_string();
      return format_coordinate(degrees, axis, format);
    }
    default: return value.to_string();
  }
}

}  // namespace skv
