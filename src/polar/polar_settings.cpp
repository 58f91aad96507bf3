/*
 * Builds PolarSettings from the optional "polar" object of a parsed config. It starts from the
 * defaults and overrides max_gap_s, min_samples and weak_samples independently. A value of the
 * wrong type or out of range prints a warning naming the key and keeps that key's default. A
 * non-object config, or an absent or null section, gives the defaults silently.
 * read_polar_settings wraps reading the file and returns the defaults when that throws.
 */
#include "polar/polar_settings.h"

#include <cmath>

#include "core/console.h"

namespace skv::polar {
namespace {

void ignored(const char* key, const Json& value, const std::string& why) {
  console::print(std::string("Warning: polar.") + key + " = " + value.dump() + " ignored (" + why +
                 "); the default is used");
}

// A whole number of at least `least`, as a JSON integer or a real without fraction.
bool whole_at_least(const Json& v, std::int64_t least, std::int64_t& out) {
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 is accepted as 3, while 2.5, NaN and infinities are rejected. The 9e18 bound keeps the
    // cast within the range of int64.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9e18) return false;
    out = static_cast<std::int64_t>(d);
  } else {
    return false;
  }
  // out may be written even on failure; callers assign it only when true is returned.
  return out >= least;
}

}  // namespace

PolarSettings polar_settings_from(const Json& config) {
  PolarSettings s;
  if (!config.is_object()) return s;
  const auto section = config.find("polar");
  if (section == config.end() || section->is_null()) return s;
  if (!section->is_object()) {
    console::print("Warning: the polar section of config.json is not an object; its defaults are used");
    return s;
  }
  if (const auto v = section->find("max_gap_s"); v != section->end()) {
    if (v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() >= 0) {
      s.max_gap_s = v->get<double>();
    } else {
      ignored("max_gap_s", *v, "a number of seconds, 0 or more");
    }
  }
  // n is reused for each key because every use is guarded by whole_at_least's result.
  std::int64_t n = 0;
  if (const auto v = section->find("min_samples"); v != section->end()) {
    if (whole_at_least(*v, 1, n)) s.min_samples = n;
    else ignored("min_samples", *v, "a whole number, 1 or more");
  }
  if (const auto v = section->find("weak_samples"); v != section->end()) {
    if (whole_at_least(*v, 0, n)) s.weak_samples = n;
    else ignored("weak_samples", *v, "a whole number, 0 or more");
  }
  return s;
}

PolarSettings read_polar_settings(const std::string& config_file) {
  try {
    return polar_settings_from(read_json_file(config_file));
  } catch (const std::exception&) {
    return {};  // the path manager has reported an unreadable file already
  }
}

}  // namespace skv::polar
