#pragma once
// Positions as the crew reads them: latitude and longitude in one of three display forms. What
// is stored or exported never goes through here; only the text on screen changes.
//
//   decimal   the stored number as it reads back ("47.582833333333336"): the program's first form
//   dm        degrees and minutes to the thousandth, the sea's convention ("47°34.970'N",
//             "003°12.500'W")
//   decimal5  degrees with five decimals ("47.58283", "-3.20833"), about a metre
//
// A value outside its range (|latitude| > 90, |longitude| > 180: AIS sends 91 and 181 for "not
// available") keeps the decimal form whatever the choice, so it is never mistaken for a place.
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace skv {

enum class PositionFormat { Decimal, DegreesMinutes, Decimal5 };
enum class CoordinateAxis { Latitude, Longitude };

// "decimal", "dm", "decimal5" (the configuration's words); nothing for anything else.
std::optional<PositionFormat> parse_position_format(std::string_view text);
std::string_view position_format_name(PositionFormat format);

// A coordinate in degrees (north and east positive). Not finite: "".
std::string format_coordinate(double degrees, CoordinateAxis axis, PositionFormat format);
// A stored cell: numbers (real or integer) are formatted; null is ""; anything else (a text
// column, a time) shows as it is stored.
std::string format_coordinate(const Value& value, CoordinateAxis axis, PositionFormat format);

}  // namespace skv
