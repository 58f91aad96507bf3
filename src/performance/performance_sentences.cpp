/*
 * Builds each NMEA sentence from the state's optional fields. Each formatter returns nothing when
 * a field it needs is empty, writes numbers through fixed() so that no field reads "-0.00", and
 * wraps the body with with_checksum. performance_sentences() calls the four formatters in a fixed
 * order and keeps those that gave a sentence.
 */
#include "performance/performance_sentences.h"

#include <fmt/format.h>

#include "performance/wind_math.h"

namespace skv::performance {
namespace {

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

// Fixed decimals, without the "-0.0" a tiny negative value would print.
std::string fixed(double v, int decimals) {
  std::string text = fmt::format("{:.{}f}", v, decimals);
  // Example: -0.004 with two decimals prints "-0.00", which holds only '-', '0' and '.', so the
  // sign is dropped; "-0.01" keeps its sign because the '1' is found.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string fixed_or_empty(const std::optional<double>& v, int decimals) { return v ? fixed(*v, decimals) : std::string(); }

// A direction in [0, 360) whose text never reads 360.0.
std::string direction(double deg) {
  std::string text = fixed(direction_degrees(deg), 1);
  // A value such as 359.96 rounds to "360.0" at one decimal, so that text is written as "0.0"
  // instead.
  return text == "360.0" ? "0.0" : text;
}

}  // namespace

std::uint8_t nmea_checksum(std::string_view body) {
  std::uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

std::string with_checksum(std::string_view body) {
  // {:02X} pads to two digits with a leading zero, so a checksum of 10 reads "0A".
  return fmt::format("${}*{:02X}", body, nmea_checksum(body));
}

std::optional<std::string> format_mwv(const PerformanceState& s, std::string_view talker) {
  if (s.tw_source != TwSource::Computed || !s.twa || !s.tws) return std::nullopt;
  return with_checksum(fmt::format("{}MWV,{},T,{},N,A", talker, direction(*s.twa), fixed(*s.tws, 2)));
}

std::optional<std::string> format_mwd(const PerformanceState& s, std::string_view talker) {
  if (!s.twd || !s.tws) return std::nullopt;
  return with_checksum(fmt::format("{}MWD,{},T,,M,{},N,{},M", talker, direction(*s.twd), fixed(*s.tws, 2),
                                   fixed(*s.tws * kMetresPerSecondPerKnot, 2)));
}

std::optional<std::string> format_vpw(const PerformanceState& s, std::string_view talker) {
  if (!s.vmg) return std::nullopt;
  return with_checksum(
      fmt::format("{}VPW,{},N,{},M", talker, fixed(*s.vmg, 2), fixed(*s.vmg * kMetresPerSecondPerKnot, 2)));
}

std::optional<std::string> format_xdr(const PerformanceState& s, std::string_view talker) {
  if (!s.target_speed && !s.percent_target_speed && !s.target_twa && !s.target_vmg) return std::nullopt;
  return with_checksum(fmt::format("{}XDR,G,{},N,TGTSPD,G,{},P,PERFPCT,A,{},D,TGTTWA,G,{},N,TGTVMG", talker,
                                   fixed_or_empty(s.target_speed, 2), fixed_or_empty(s.percent_target_speed, 1),
                                   fixed_or_empty(s.target_twa, 1), fixed_or_empty(s.target_vmg, 2)));
}

std::vector<std::string> performance_sentences(const PerformanceState& s, std::string_view talker) {
  std::vector<std::string> out;
  for (auto* format : {format_mwv, format_mwd, format_vpw, format_xdr})
    if (auto sentence = format(s, talker)) out.push_back(std::move(*sentence));
  return out;
}

}  // namespace skv::performance
