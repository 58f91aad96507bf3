#pragma once
// Records as the decoders give them, for the traffic tests.

#include <cstdint>
#include <string>

#include "core/local_time.h"
#include "core/record.h"
#include "traffic/geo_motion.h"

namespace skv::traffic::test {

inline const Timestamp kT0 = *parse_iso8601("2025-09-15T10:00:00");

inline Timestamp at_s(double seconds) { return Timestamp{kT0.us + static_cast<std::int64_t>(seconds * 1e6)}; }

inline Record gll(Timestamp t, GeoPoint p) {
  return Record{{"datetime_log", format_datetime_us(t)}, {"latitude", p.lat_deg}, {"longitude", p.lon_deg}, {"code", "$GPGLL"}};
}

inline Record rmc(Timestamp t, double sog, double cog) {
  return Record{{"datetime_log", format_datetime_us(t)}, {"sog", sog}, {"cog", cog}, {"code", "$GPRMC"}};
}

// A type 1 report; pass 91/181, 102.3 or 360 for the values the standard reserves.
inline Record position_report(Timestamp t, std::int64_t mmsi, GeoPoint p, double sog, double cog,
                              std::int64_t type = 1) {
  return Record{{"datetime_log", format_datetime_us(t)},
                {"mmsi", mmsi},
                {"message_type", type},
                {"latitude", p.lat_deg},
                {"longitude", p.lon_deg},
                {"speed", sog},
                {"course", cog},
                {"heading", std::int64_t{511}},
                {"second", std::int64_t{12}}};
}

inline Record static_report(Timestamp t, std::int64_t mmsi, const std::string& name, std::int64_t type = 5) {
  return Record{{"datetime_log", format_datetime_us(t)}, {"mmsi", mmsi}, {"message_type", type}, {"shipname", name}};
}

// The point at this range and true bearing from p.
inline GeoPoint offset(GeoPoint p, double range_nm, double bearing_deg) {
  return dead_reckon(p, Motion{range_nm, bearing_deg}, 1.0);
}

}  // namespace skv::traffic::test
