/*
 * Reads the "performance" section of the configuration into PerformanceSettings one key at a time.
 * A key that is present and usable replaces its default. A key that is not usable leaves the
 * default and adds a line to messages naming the key, the rule and the value, shown short. Numbers
 * pass through number_in, which rejects non-numbers, NaN, infinities and values outside an
 * inclusive range; damping keys are checked against the names in quantity_fields().
 */
#include "performance/performance_settings.h"

#include <charconv>
#include <cmath>

#include "performance/performance_state.h"

namespace skv::performance {
namespace {

// The value as written in the file, for the message: short, and never more than one line.
std::string shown(const Json& v) {
  // The value is dumped on one line; text longer than 40 characters is cut to 37 characters plus
  // "...", so the shown value never exceeds 40.
  std::string text = dump_json(v, true, -1);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

std::optional<double> number_in(const Json& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // The isfinite check comes first because a NaN fails both comparisons and would otherwise pass
  // as in range.
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

bool is_quantity(std::string_view name) {
  for (const QuantityField& f : quantity_fields())
    if (f.name == name) return true;
  return false;
}

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool talker_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void read_damping(const Json& v, PerformanceSettings& s) {
  constexpr const char* kRule = "a number of seconds from 0 to 600";
  const auto max = DampingSettings::kMaxSeconds;
  if (v.is_number()) {
    if (auto d = number_in(v, 0.0, max)) {
      s.damping.default_s = *d;
    } else {
      s.messages.push_back("performance.damping_s must be " + std::string(kRule) + ", not " + shown(v) + "; using 2");
    }
    return;
  }
  if (!v.is_object()) {
    s.messages.push_back("performance.damping_s must be " + std::string(kRule) +
                         " or an object of them per quantity, not " + shown(v) + "; using 2");
    return;
  }
  // In the object form each key is checked on its own, and a bad key is skipped while the others
  // still apply: {"default": 3, "twa": -1, "speed": 2} sets the default to 3 and reports "twa" and
  // "speed".
  for (const auto& [key, value] : v.items()) {
    const std::string where = "performance.damping_s." + key;
    if (key != "default" && !is_quantity(key)) {
      s.messages.push_back(where + " is not a quantity the engine damps; ignored");
      continue;
    }
    const auto d = number_in(value, 0.0, max);
    if (!d) {
      s.messages.push_back(where + " must be " + kRule + ", not " + shown(value) + "; ignored");
      continue;
    }
    if (key == "default") {
      s.damping.default_s = *d;
    } else {
      s.damping.per_quantity[key] = *d;
    }
  }
}

}  // namespace

double DampingSettings::seconds_for(std::string_view quantity) const {
  auto it = per_quantity.find(quantity);
  return it == per_quantity.end() ? default_s : it->second;
}

std::optional<OutputAddress> parse_output_address(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  const std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  for (const char c : host)
    if (!host_char(c)) return std::nullopt;
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars must use up the whole port text and the value must be from 1 to 65535, so "10110x",
  // "0" and "70000" give nothing; a sign also fails, because from_chars into an unsigned accepts
  // none.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535) return std::nullopt;
  return OutputAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

PerformanceSettings PerformanceSettings::from_config(const Json& root) {
  PerformanceSettings s;
  if (!root.is_object()) return s;
  const auto section = root.find("performance");
  if (section == root.end() || section->is_null()) return s;
  if (!section->is_object()) {
    s.messages.push_back("performance must be an object, not " + shown(*section) + "; using the defaults");
    return s;
  }
  const Json& p = *section;

  if (auto it = p.find("true_wind_source"); it != p.end()) {
    // A value that is not a string becomes an empty string, which matches no choice and so adds
    // the message.
    const std::string v = it->is_string() ? it->get<std::string>() : std::string();
    if (v == "instrument") {
      s.true_wind_source = TrueWindSource::Instrument;
    } else if (v == "computed") {
      s.true_wind_source = TrueWindSource::Computed;
    } else if (v == "auto") {
      s.true_wind_source = TrueWindSource::Auto;
    } else {
      s.messages.push_back("performance.true_wind_source must be \"instrument\", \"computed\" or \"auto\", not " +
                           shown(*it) + "; using \"auto\"");
    }
  }
  if (auto it = p.find("leeway_coefficient"); it != p.end()) {
    if (auto k = number_in(*it, 0.0, kMaxLeewayCoefficient)) {
      s.leeway_coefficient = *k;
    } else {
      s.messages.push_back("performance.leeway_coefficient must be a number from 0 to 100, not " + shown(*it) +
                           "; using 0 (no leeway)");
    }
  }
  if (auto it = p.find("damping_s"); it != p.end()) read_damping(*it, s);
  if (auto it = p.find("output"); it != p.end() && !it->is_null()) {
    const std::optional<OutputAddress> a = it->is_string() ? parse_output_address(it->get<std::string>()) : std::nullopt;
    if (a) {
      s.output = a;
    } else if (!(it->is_string() && it->get<std::string>().empty())) {
      s.messages.push_back("performance.output must be \"host:port\" (port 1 to 65535), not " + shown(*it) +
                           "; no performance sentences are sent");
    }
  }
  if (auto it = p.find("talker"); it != p.end()) {
    const std::string v = it->is_string() ? it->get<std::string>() : std::string();
    if (v.size() == 2 && talker_char(v[0]) && talker_char(v[1])) {
      s.talker = v;
    } else {
      s.messages.push_back("performance.talker must be two capital letters or digits, not " + shown(*it) +
                           "; using \"II\"");
    }
  }
  return s;
}

}  // namespace skv::performance
