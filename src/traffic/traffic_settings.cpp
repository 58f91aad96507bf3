/*
 * Builds TrafficSettings from the parsed config.json object. It starts from the defaults and
 * replaces only the values that read correctly.
 */
#include "traffic/traffic_settings.h"

#include <cmath>

#include "config/path_manager_impl.h"

namespace skv::traffic {
namespace {

void read_non_negative(const Json& section, const char* key, double& out) {
  const auto it = section.find(key);
  // A missing key or a value that is not a number leaves out unchanged.
  if (it == section.end() || !it->is_number()) return;
  const double v = it->get<double>();
  // NaN, infinite and negative values are also ignored, so -1 keeps the default.
  if (std::isfinite(v) && v >= 0) out = v;
}

}  // namespace

TrafficSettings TrafficSettings::from_config(const Json& config) {
  TrafficSettings s;
  // A config that is not an object yields all defaults.
  if (!config.is_object()) return s;
  if (const auto it = config.find("mmsi"); it != config.end())
    if (const auto mmsi = json_to_int(*it)) s.own_mmsi = *mmsi;
  if (const auto it = config.find("ais"); it != config.end() && it->is_object()) {
    read_non_negative(*it, "cpa_alert_nm", s.cpa_alert_nm);
    read_non_negative(*it, "tcpa_alert_min", s.tcpa_alert_min);
  }
  return s;
}

}  // namespace skv::traffic
