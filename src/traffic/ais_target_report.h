#pragma once
// What a decoded AIS Record says about a vessel, with the values the standard reserves for
// "not available" (latitude 91, longitude 181, speed 102.3 - 63 in long-range reports -, course
// 360, heading 511) and anything else out of range taken as missing. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "core/local_time.h"
#include "core/record.h"
#include "traffic/geo_motion.h"

namespace skv::traffic {

// Message types that report a position (the ones the AIS store files in position_boats) and
// the ones that carry the vessel's name.
bool is_position_report_type(std::int64_t message_type);
bool is_static_data_type(std::int64_t message_type);

struct AisTargetReport {
  std::int64_t mmsi = 0;
  std::int64_t message_type = 0;
  Timestamp at;                      // datetime_log
  std::optional<GeoPoint> position;  // both coordinates available
  std::optional<Motion> motion;      // both speed and course available
  std::optional<int> heading_deg;
  std::optional<std::string> name;   // shipname, blanks trimmed, when not empty
};

// Nothing when the Record has no readable datetime_log, no whole MMSI or no message type.
std::optional<AisTargetReport> read_ais_report(const Record& r);

// A whole number from an integer or a whole real cell.
std::optional<std::int64_t> whole_number(const Value& v);
// A finite real from an integer or real cell.
std::optional<double> finite_number(const Value& v);

}  // namespace skv::traffic
