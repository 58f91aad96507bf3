#pragma once
// A recorded race as time-ordered columns: one row per recorded instrument record, holding what
// the performance engine knew right after that record (damping 0), and the race's track.
//
// Unknown values are NaN: a channel is one plain array of doubles, so a race of a million rows
// costs a few arrays rather than a Value per cell, and the chart layer reads the arrays in place.
//
// Conventions are the engine's (performance_state.h): angles relative to the bow in -180..180,
// port negative; directions in 0..360; speeds in knots; VMG positive upwind, negative downwind.
//
// Plain data: built on one thread, then read from any number of threads.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace skv::analysis {

inline constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
inline bool known(double v) { return !std::isnan(v); }

enum class Channel : std::uint8_t {
  BoatSpeed,
  Twa,
  Tws,
  Twd,
  Heading,
  Sog,
  Cog,
  Vmg,
  TargetSpeed,
  PercentTargetSpeed,
  TargetTwa,
  TargetVmg,
  PercentTargetVmg,
  Awa,
  Aws,
  Heel,
  Latitude,
  Longitude,
};
inline constexpr std::size_t kChannelCount = 18;

struct ChannelInfo {
  Channel channel;
  std::string_view key;    // "bsp", "percent_target_speed", ...: the names of exports and settings
  std::string_view label;  // "Boat speed"
  std::string_view unit;   // "kn", "°", "%" ("" for none)
};
// Every channel, in the order of the enum.
std::span<const ChannelInfo, kChannelCount> channel_infos();
const ChannelInfo& channel_info(Channel c);
// The channel of a key, or nothing.
const ChannelInfo* find_channel(std::string_view key);

struct RaceSeries {
  std::vector<std::int64_t> time;  // local wall clock, microseconds, ascending
  std::array<std::vector<double>, kChannelCount> values;

  std::size_t size() const { return time.size(); }
  bool empty() const { return time.empty(); }
  const std::vector<double>& operator[](Channel c) const { return values[static_cast<std::size_t>(c)]; }
  std::vector<double>& operator[](Channel c) { return values[static_cast<std::size_t>(c)]; }

  // The last row at or before t, or size() when t is before the first row.
  std::size_t row_at(std::int64_t t) const;
  // The channel's value in force at t: the row at or before t, if that row is at most max_age_us
  // older than t; NaN otherwise.
  double value_at(Channel c, std::int64_t t, std::int64_t max_age_us) const;
  // Whether any row holds a value of the channel.
  bool has_values(Channel c) const;
};

// The recorded positions (GLL), time-ordered, with the percent of target speed in force at each.
struct RaceTrack {
  std::vector<std::int64_t> time;
  std::vector<double> latitude;   // decimal degrees, south negative
  std::vector<double> longitude;  // decimal degrees, west negative
  std::vector<double> percent_target_speed;  // NaN where unknown

  std::size_t size() const { return time.size(); }
  bool empty() const { return time.empty(); }
  // The nearest position in time to t, or size() when there is none.
  std::size_t nearest(std::int64_t t) const;
};

// The time a value counts for after it was taken, as in the live engine: a row further than this
// from the next says nothing about the time between them (the recording paused or a sensor fell
// silent), so integrals and means stop there.
inline constexpr std::int64_t kMaxHoldUs = 10'000'000;

}  // namespace skv::analysis
