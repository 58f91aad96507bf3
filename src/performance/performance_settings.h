#pragma once
// The optional "performance" section of config.json. Every key is optional; a key whose value
// cannot be used keeps its default and adds a message (for the front end to log):
//
//   "performance": {
//     "true_wind_source": "auto",        // "instrument", "computed" or "auto"
//     "leeway_coefficient": 0,           // K of leeway = K * heel / BSP^2 (degrees); 0 = none
//     "damping_s": 2,                    // display time constant, s (0 = none), or an object:
//                                        //   {"default": 2, "twa": 4, "boat_speed": 1, ...}
//     "output": "192.168.1.255:10110",   // performance sentences out over UDP; absent = off
//     "talker": "II"                     // talker of those sentences
//   }

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_file.h"

namespace skv::performance {

enum class TrueWindSource {
  Instrument,  // only the instruments' own true wind (VWT, MWV "T")
  Computed,    // only the true wind computed from apparent wind and boat speed
  Auto,        // the instruments' when one arrived in the last 3 s, else computed
};

// Display damping: an exponential time constant per state quantity (the field names of
// PerformanceState), falling back to one for all.
struct DampingSettings {
  // Declared so that the type is not an aggregate: GCC 12 reports the map of a brace-initialised
  // aggregate as possibly uninitialised.
  DampingSettings() = default;
  static constexpr double kDefaultSeconds = 2.0;
  static constexpr double kMaxSeconds = 600.0;
  double default_s = kDefaultSeconds;
  std::map<std::string, double, std::less<>> per_quantity;
  double seconds_for(std::string_view quantity) const;
};

struct OutputAddress {
  std::string host;  // IPv4 address or host name
  std::uint16_t port = 0;
  bool operator==(const OutputAddress&) const = default;
};

struct PerformanceSettings {
  PerformanceSettings() = default;  // not an aggregate, as DampingSettings
  static constexpr double kMaxLeewayCoefficient = 100.0;

  TrueWindSource true_wind_source = TrueWindSource::Auto;
  double leeway_coefficient = 0.0;
  DampingSettings damping;
  std::optional<OutputAddress> output;  // none: no sentences are sent
  std::string talker = "II";
  // One line per value that was not usable, naming the key, what it must be and what is used.
  std::vector<std::string> messages;

  // Reads root["performance"]; a root that is not an object, or has no such section, gives the
  // defaults without a message.
  static PerformanceSettings from_config(const Json& root);
};

// "host:port" with a port from 1 to 65535 and a host of letters, digits, '.', '-' and '_';
// nothing otherwise.
std::optional<OutputAddress> parse_output_address(std::string_view text);

}  // namespace skv::performance
