/*
 * Resolves the NMEA and AIS default source texts from the path manager's config, and stores or
 * removes a TCP or serial default there. Each lookup first tries the stream source stored under
 * its key and ignores anything that does not parse as one. Otherwise it falls back to the UDP host
 * and port pair, and the AIS lookup can fall back further to the NMEA default. Writes go through
 * update_and_save, which creates the "udp" object when it is missing or is not an object.
 */
#include "acquisition/default_sources.h"

#include "acquisition/source_address.h"

namespace skv {

namespace {

constexpr const char* kNmeaKey = "defaultSource";
constexpr const char* kAisKey = "defaultSourceAIS";

// Null when the config is not an object or has no "udp" object, so callers treat a malformed file
// as holding no stored defaults.
const Json* udp_section(const PathManagerInterface& pm) {
  const Json& c = pm.config();
  if (!c.is_object() || !c.contains("udp") || !c.at("udp").is_object()) return nullptr;
  return &c.at("udp");
}

// The stored stream source under key, when it is a TCP or serial source that parses.
std::string stream_source(const PathManagerInterface& pm, const char* key) {
  const Json* udp = udp_section(pm);
  if (!udp || !udp->contains(key) || !udp->at(key).is_string()) return {};
  const std::string text = udp->at(key).get<std::string>();
  const ParsedSource p = parse_source_address(text);
  // A hand-edited file may hold anything there: what is not a stream source is ignored.
  if (p.error != SourceAddressError::None || !p.address.is_stream()) return {};
  // Returns the parsed address's own text, not the stored string.
  return p.address.text();
}

std::string host_port(const std::pair<std::string, std::int64_t>& d) { return d.first + ":" + std::to_string(d.second); }

}  // namespace

std::string default_source_text(const PathManagerInterface& pm) {
  if (std::string s = stream_source(pm, kNmeaKey); !s.empty()) return s;
  return host_port(pm.get_udp_defaults());
}

std::string default_source_text_ais(const PathManagerInterface& pm) {
  if (std::string s = stream_source(pm, kAisKey); !s.empty()) return s;
  const Json* udp = udp_section(pm);
  // Either AIS key being present is enough to use the AIS UDP pair; with neither, the NMEA default
  // serves AIS too.
  if (udp && (udp->contains("defaultHostAIS") || udp->contains("defaultPortAIS"))) return host_port(pm.get_udp_defaults_ais());
  return default_source_text(pm);
}

void set_default_stream_source(PathManagerInterface& pm, bool ais, const std::string& text) {
  pm.update_and_save([&](Json& j) {
    if (!j.contains("udp") || !j["udp"].is_object()) j["udp"] = Json::object();
    j["udp"][ais ? kAisKey : kNmeaKey] = text;
  });
}

void clear_default_stream_source(PathManagerInterface& pm, bool ais) {
  pm.update_and_save([&](Json& j) {
    // A missing or non-object "udp" entry is left as it is rather than created.
    if (j.contains("udp") && j["udp"].is_object()) j["udp"].erase(ais ? kAisKey : kNmeaKey);
  });
}

}  // namespace skv
