#pragma once
// The NMEA 0183 sentences the performance output sends, as text (no line end): pure functions of
// a state, apart from the socket that sends them.
//
//   MWV  computed true wind (only when the computed true wind is in use):
//        $IIMWV,<TWA 0-360>,T,<TWS>,N,A*hh
//   MWD  true wind direction and speed: $IIMWD,<TWD>,T,,M,<TWS>,N,<TWS m/s>,M*hh
//   VPW  VMG: $IIVPW,<VMG>,N,<VMG m/s>,M*hh
//   XDR  targets: $IIXDR,G,<target speed>,N,TGTSPD,G,<% target speed>,P,PERFPCT,
//        A,<target TWA>,D,TGTTWA,G,<target VMG>,N,TGTVMG*hh (a field is empty when unknown)
//
// Angles with one decimal, speeds with two, percentages with one. The talker is two characters
// checked by the settings; it is written as given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "performance/performance_state.h"

namespace skv::performance {

// XOR of the characters between '$' and '*' (the body given here holds neither).
std::uint8_t nmea_checksum(std::string_view body);
// "$" + body + "*" + two upper-case hexadecimal digits.
std::string with_checksum(std::string_view body);

// Each sentence, or nothing when the state does not have what it carries.
std::optional<std::string> format_mwv(const PerformanceState& s, std::string_view talker);
std::optional<std::string> format_mwd(const PerformanceState& s, std::string_view talker);
std::optional<std::string> format_vpw(const PerformanceState& s, std::string_view talker);
// Nothing only when none of its four values is known.
std::optional<std::string> format_xdr(const PerformanceState& s, std::string_view talker);

// Those of the four the state allows, in the order MWV, MWD, VPW, XDR.
std::vector<std::string> performance_sentences(const PerformanceState& s, std::string_view talker);

}  // namespace skv::performance
