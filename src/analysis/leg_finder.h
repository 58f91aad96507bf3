#pragma once
// The legs of a race: consecutive stretches sailed upwind (|TWA| < 70°), reaching, or downwind
// (|TWA| > 110°), and the totals per kind.
//
// Stretches: each row with a known TWA has a kind; a stretch starts at the first row of a new
// kind, and rows without a TWA stay in the stretch they fall in. A stretch's duration is the time
// its values cover (each row holds until the next, at most kMaxHoldUs), so a pause in the
// recording does not count as sailing.
//
// Short stretches: while some stretch lasts less than kMinLegSeconds and there is more than one,
// the shortest of them (the earliest on a tie) is merged away: into both neighbours at once when
// they are of the same kind (a moment of reaching inside a beat is part of the beat), else into
// its longer neighbour (the earlier on a tie). Merging never depends on the order in which short
// stretches were found, and every leg left lasts at least kMinLegSeconds unless the race is one
// short stretch.
//
// Figures: distance through the water is the integral of the boat speed; the means are time
// means over the time each value is known (NaN-free values only). VMG keeps the engine's sign
// (negative downwind); its percent of target is positive on both points of sail.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/model/race_series.h"

namespace skv::analysis {

enum class LegKind { Upwind, Reaching, Downwind };
inline constexpr std::array<LegKind, 3> kLegKinds{LegKind::Upwind, LegKind::Reaching, LegKind::Downwind};
std::string_view leg_kind_name(LegKind k);  // "upwind", "reaching", "downwind"

inline constexpr double kUpwindMaxTwaDeg = 70.0;
inline constexpr double kDownwindMinTwaDeg = 110.0;
inline constexpr double kMinLegSeconds = 60.0;

// The kind of a sailing angle (either sign).
LegKind leg_kind_of(double twa);

struct LegFigures {
  double duration_s = 0;
  double distance_nm = 0;
  std::optional<double> mean_boat_speed;
  std::optional<double> mean_percent_target_speed;
  std::optional<double> mean_vmg;
  std::optional<double> mean_percent_target_vmg;
};

struct Leg {
  LegKind kind = LegKind::Upwind;
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;  // where the next leg starts, or the last row's time
  LegFigures figures;
};

struct LegTotals {
  LegKind kind = LegKind::Upwind;
  std::size_t legs = 0;
  LegFigures figures;
};

struct LegSummary {
  std::vector<Leg> legs;
  std::array<LegTotals, 3> totals;  // upwind, reaching, downwind (legs 0 when none)
};

LegSummary find_legs(const RaceSeries& series);

}  // namespace skv::analysis
