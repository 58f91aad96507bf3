#pragma once
// Settings of the traffic computation, from config.json. Every key is optional:
//   "mmsi": the own vessel's MMSI (top level, as the Parameters tab writes it), never a target;
//   "ais": {"cpa_alert_nm": 0.5, "tcpa_alert_min": 12}: a target alerts when its CPA is below
//   cpa_alert_nm and its TCPA lies between 0 and tcpa_alert_min minutes.
// A missing, non-numeric or negative value keeps its default.

#include <cstdint>

#include "core/json_file.h"

namespace skv::traffic {

struct TrafficSettings {
  double cpa_alert_nm = 0.5;
  double tcpa_alert_min = 12.0;
  std::int64_t own_mmsi = 0;  // 0: none
  // Without a position fix this recent, the own ship is unknown and nothing is computed.
  double own_fix_max_age_s = 30.0;
  // Targets (and names) not heard for this long are forgotten.
  double target_max_age_s = 20.0 * 60.0;

  // The whole config.json object.
  static TrafficSettings from_config(const Json& config);
};

}  // namespace skv::traffic
