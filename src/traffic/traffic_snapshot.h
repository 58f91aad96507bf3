#pragma once
// The traffic picture at one instant: the own ship and, per target, where it is relative to us,
// how it moves and how close it will come. Immutable once made; shared between threads as
// std::shared_ptr<const TrafficSnapshot>.
//
// For a relative plot: the own ship at the centre, each target at (x_nm, y_nm) (east, north),
// its course vector from sog_kn/cog_deg (true motion) and its relative motion from
// rel_vx_kn/rel_vy_kn (the line it follows towards its CPA).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.h"
#include "traffic/geo_motion.h"

namespace skv::traffic {

struct TrafficRow {
  std::int64_t mmsi = 0;
  std::string name;  // from the static data; empty when not known yet
  double range_nm = 0;
  double bearing_deg = 0;                      // true, from the own ship
  std::optional<double> bearing_rate_deg_min;  // since the previous snapshot
  std::optional<double> cpa_nm;
  std::optional<double> tcpa_min;  // negative when past
  std::optional<double> sog_kn;
  std::optional<double> cog_deg;
  std::optional<int> heading_deg;
  double age_s = 0;  // since the target's report
  double x_nm = 0;   // relative position: east
  double y_nm = 0;   // north
  std::optional<double> rel_vx_kn, rel_vy_kn;
  bool no_motion = false;  // the target's speed or course is not available: no CPA
  bool past = false;       // the closest point is behind (TCPA < 0); cpa_nm is the range
  bool alert = false;      // CPA below the limit within the time limit
};

enum class OwnShipStatus {
  Known,       // position and motion: the whole table
  NoMotion,    // position only: ranges and bearings, no CPA
  NoPosition,  // no fix in the last seconds: nothing computed
};

struct TrafficSnapshot {
  Timestamp at;
  OwnShipStatus own_status = OwnShipStatus::NoPosition;
  std::optional<GeoPoint> own_position;  // dead-reckoned to `at`
  std::optional<Motion> own_motion;
  // Future closest points first (by TCPA), then the others by range.
  std::vector<TrafficRow> rows;
  // Rows that started alerting with this snapshot (each vessel once, until its alert clears).
  std::vector<TrafficRow> new_alerts;

  // "" when known, else "no own position" / "no own motion".
  std::string status_text() const;
};

// "⚠️ {name}: CPA {x} nm in {y} min": the CPA with two decimals, the TCPA rounded to whole
// minutes; a vessel without a name is "MMSI {mmsi}".
std::string alert_text(const TrafficRow& row);

// The display name: the name, or "MMSI {mmsi}".
std::string display_name(const TrafficRow& row);

}  // namespace skv::traffic
