/*
 * Turns one decoded AIS Record into an AisTargetReport. whole_number and finite_number accept only
 * numeric cells. read_ais_report gives nothing without mmsi, message_type and datetime_log, and
 * fills each optional part only when all its values pass their range checks.
 */
#include "traffic/ais_target_report.h"

#include <cmath>

#include "ais/ais_positions_table.h"
#include "core/text.h"

namespace skv::traffic {

bool is_position_report_type(std::int64_t t) {
  return t == 1 || t == 2 || t == 3 || t == 18 || t == 19 || t == 27;
}

// Type 19 counts both as a position report and as static data.
bool is_static_data_type(std::int64_t t) { return t == 5 || t == 24 || t == 19; }

std::optional<std::int64_t> whole_number(const Value& v) {
  if (v.is_int()) return v.as_int();
  if (v.is_double()) {
    const double d = v.as_double();
    // The 9.2e18 bound keeps the cast inside int64 range: 5.0 gives 5, while 5.5 gives nothing.
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> finite_number(const Value& v) {
  double d = 0;
  // Text cells, NaN and infinities give nothing.
  if ((v.is_int() || v.is_double()) && v.to_double(d) && std::isfinite(d)) return d;
  return std::nullopt;
}

std::optional<AisTargetReport> read_ais_report(const Record& r) {
  const auto mmsi = whole_number(r.get("mmsi"));
  const auto type = whole_number(r.get("message_type"));
  const auto at = read_local_datetime(r.get("datetime_log"));
  if (!mmsi || !type || !at) return std::nullopt;
  AisTargetReport out;
  out.mmsi = *mmsi;
  out.message_type = *type;
  out.at = *at;

  const auto lat = finite_number(r.get("latitude"));
  const auto lon = finite_number(r.get("longitude"));
  // 91 and 181 are the reserved values; anything beyond the globe is no position either.
  if (lat && lon && std::abs(*lat) <= 90.0 && std::abs(*lon) <= 180.0) out.position = GeoPoint{*lat, *lon};

  // Long-range reports give whole knots with 63 reserved; the others tenths with 102.3.
  const double speed_unavailable = *type == 27 ? 63.0 : 102.3;
  const auto sog = finite_number(r.get("speed"));
  const auto cog = finite_number(r.get("course"));
  // The 1e-9 margin rejects a stored 102.3 (or 63) exactly, while 102.2 passes; course 360 fails.
  if (sog && cog && *sog >= 0.0 && *sog < speed_unavailable - 1e-9 && *cog >= 0.0 && *cog < 360.0)
    out.motion = Motion{*sog, *cog};

  // The reserved heading 511 fails the < 360 test.
  if (const auto hdg = whole_number(r.get("heading")); hdg && *hdg >= 0 && *hdg < 360)
    out.heading_deg = static_cast<int>(*hdg);

  if (const Value* name = r.find("shipname"); name && name->is_text()) {
    const std::string_view trimmed = trim_ascii(name->as_text());
    if (!trimmed.empty()) out.name = std::string(trimmed);
  }
  return out;
}

}  // namespace skv::traffic
