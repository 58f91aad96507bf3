#pragma once
// The position an RMC sentence carries. The decoder's RMC record holds only sog and cog, and
// that is what the race's tables keep; the live consumers of the own ship's position (the
// traffic picture) also want the fix RMC brings when no GLL is sent. Any thread.

#include <optional>
#include <string_view>

#include "core/record.h"

namespace skv {

struct NmeaPosition {
  double latitude = 0;   // decimal degrees, south negative
  double longitude = 0;  // west negative
};

// Fields 3 to 6 of an RMC sentence whose status (field 2) is "A", read as the decoder reads
// GLL's; nothing for any other text, an invalid fix or a position off the globe. The sentence
// is found as the decoder finds it (after the first "$", up to the first "*").
std::optional<NmeaPosition> rmc_position(std::string_view line);

// The decoded record with latitude and longitude added when the line is an RMC with a position,
// else as it is. A copy for the live consumers: never hand it to the stores.
Record with_rmc_position(Record decoded, std::string_view line);

}  // namespace skv
