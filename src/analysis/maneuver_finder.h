#pragma once
// The tacks and gybes of a race and what each cost.
//
// Finding them: the polar builder's rule (polar_builder.h, classify_tack_change) over consecutive
// rows with a known TWA other than 0. A TWA of exactly 0 is on neither side, so the builder never
// counts a pair holding one; here the side is compared across it instead, or an instrument
// that reads whole degrees would hide every tack that passes through 0. Further sign changes within kSameManeuverUs of a maneuver belong to it:
// a bow swinging through the wind's eye flips the sign several times in one tack.
//
// Costing one at time t (the first row on the new tack):
//   baseline   the mean |VMG| over [t - 30 s, t - 5 s]
//   span       from t - 5 s until |VMG| is back to 95 % of the baseline, after it has dropped
//              below that on the new tack (at most t + 60 s). Right at the wind's eye (or dead
//              downwind) |VMG| equals the boat speed and can look recovered while the boat is
//              still slow; the drop after t is what marks the new tack getting up to speed. When
//              |VMG| never drops below 95 % after t, the span ends at t.
//   lost       the integral of (baseline - |VMG|) over the span, knots x seconds x 1852 / 3600 =
//              metres
//   entry      the boat speed in force at t - 5 s; lowest: the least boat speed within the span
// Values hold from their row until the next one (at most kMaxHoldUs), as the engine keeps them.
// A maneuver that cannot be costed keeps its time and type, leaves the figures it lacks empty
// and says why in `note`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/race_series.h"

namespace skv::analysis {

enum class ManeuverType { Tack, Gybe };
std::string_view maneuver_type_name(ManeuverType t);  // "tack", "gybe"

struct Maneuver {
  std::int64_t time_us = 0;
  ManeuverType type = ManeuverType::Tack;
  std::optional<double> baseline_vmg;       // knots
  std::optional<double> entry_boat_speed;   // knots
  std::optional<double> lowest_boat_speed;  // knots
  std::optional<double> duration_s;
  std::optional<double> distance_lost_m;
  std::string note;  // empty when every figure is there
};

inline constexpr std::int64_t kBaselineFromUs = 30'000'000;  // before t
inline constexpr std::int64_t kBaselineToUs = 5'000'000;     // before t; the span starts here too
inline constexpr std::int64_t kMaxRecoveryUs = 60'000'000;   // after t
inline constexpr double kRecoveredFraction = 0.95;
inline constexpr std::int64_t kSameManeuverUs = 15'000'000;
// Less than this share of the baseline window covered by data gives no baseline.
inline constexpr double kMinBaselineCoverage = 0.5;
// Below this baseline the boat was not sailing: nothing to measure a loss against.
inline constexpr double kMinBaselineKnots = 0.1;

// The reasons a maneuver row gives.
inline constexpr std::string_view kNoDataBefore = "no data before the maneuver";
inline constexpr std::string_view kNoSpeedBefore = "no speed before the maneuver";
inline constexpr std::string_view kNoDataAfter = "no data after the maneuver";
inline constexpr std::string_view kDataMissing = "data missing during the maneuver";
inline constexpr std::string_view kNeverRecovered = "speed never recovered within 60 s";
inline constexpr std::string_view kNextTooSoon = "the next maneuver began before the speed recovered";

// Every maneuver of the series, in time order.
std::vector<Maneuver> find_maneuvers(const RaceSeries& series);

}  // namespace skv::analysis
