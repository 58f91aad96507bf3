#pragma once
// What the performance engine knows after a record: the instrument values it keeps and what it
// derives from them. A plain value: the front ends copy it after each update and may hand the
// copy to another thread.
//
// Conventions: angles in degrees; angles relative to the bow (awa, twa, target_twa) in -180..180,
// port negative; directions (heading_true, cog, twd) in 0..360; speeds in knots. VMG is
// BSP * cos(TWA): positive upwind, negative downwind, and the target VMG carries the same sign,
// so the percent of target VMG is positive on both points of sail. Heel: positive when the
// starboard side is down. Each field is empty when unknown.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/local_time.h"

namespace skv::performance {

// Where the true wind of the state comes from.
enum class TwSource { None, Instrument, Computed };

// "instrument", "computed", or "none".
std::string_view tw_source_name(TwSource s);

struct PerformanceState {
  Timestamp time;  // record time of the last update

  std::optional<double> awa, aws;            // apparent wind; aws in knots whatever unit was sent
  std::optional<double> boat_speed;          // through the water
  std::optional<double> heading_true;
  std::optional<double> heel;
  std::optional<double> sog, cog;

  TwSource tw_source = TwSource::None;
  std::optional<double> twa, tws, twd;
  std::optional<double> vmg;

  std::optional<double> target_speed;          // the polar's speed at the current TWA and TWS
  std::optional<double> percent_target_speed;  // boat_speed / target_speed * 100
  std::optional<double> target_twa;            // best VMG angle on the current tack and point of sail
  std::optional<double> target_boat_speed;     // the polar's speed at target_twa
  std::optional<double> target_vmg;            // target_boat_speed * cos(target_twa)
  std::optional<double> percent_target_vmg;    // vmg / target_vmg * 100

  bool operator==(const PerformanceState&) const = default;
};

// What a field holds, for averaging: angles are averaged as unit vectors and given back in their
// own range (-180..180 for bow angles, [0, 360) for directions).
enum class QuantityKind { Linear, BowAngle, Direction };

// The numeric fields by name, so that damping, settings and output can walk them.
struct QuantityField {
  std::string_view name;
  std::optional<double> PerformanceState::*field;
  QuantityKind kind;
};
inline constexpr std::size_t kQuantityCount = 17;
std::span<const QuantityField, kQuantityCount> quantity_fields();

}  // namespace skv::performance
