/*
 * Formats a snapshot's own-ship status and one row's name and alert message for display.
 */
#include "traffic/traffic_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skv::traffic {

std::string TrafficSnapshot::status_text() const {
  switch (own_status) {
    case OwnShipStatus::Known: return {};
    case OwnShipStatus::NoMotion: return "no own motion";
    case OwnShipStatus::NoPosition: return "no own position";
  }
  // Reached only for a value outside the three enumerators.
  return {};
}

std::string display_name(const TrafficRow& row) {
  return row.name.empty() ? "MMSI " + std::to_string(row.mmsi) : row.name;
}

std::string alert_text(const TrafficRow& row) {
  char cpa[32];
  // Without a CPA the current range is shown instead.
  std::snprintf(cpa, sizeof cpa, "%.2f", row.cpa_nm.value_or(row.range_nm));
  // A past or missing TCPA shows as 0 min; 7.6 rounds to 8.
  const long minutes = std::lround(std::max(0.0, row.tcpa_min.value_or(0.0)));
  return "⚠️ " + display_name(row) + ": CPA " + cpa + " nm in " + std::to_string(minutes) + " min";
}

}  // namespace skv::traffic
