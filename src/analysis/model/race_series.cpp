/*
 * Holds the channel table and the lookups on a race series and its track. The table is checked at
 * compile time to be indexed by enum value, so channel_info is a direct index, while find_channel
 * scans by key. RaceSeries lookups binary-search the ascending time column. RaceTrack::nearest
 * chooses the closer of the two rows around a time.
 */
#include "analysis/model/race_series.h"

#include <algorithm>
#include <cstdlib>

namespace skv::analysis {

namespace {

constexpr std::array<ChannelInfo, kChannelCount> kChannels{{
    {Channel::BoatSpeed, "bsp", "Boat speed", "kn"},
    {Channel::Twa, "twa", "TWA", "°"},
    {Channel::Tws, "tws", "TWS", "kn"},
    {Channel::Twd, "twd", "TWD", "°"},
    {Channel::Heading, "heading", "Heading", "°"},
    {Channel::Sog, "sog", "SOG", "kn"},
    {Channel::Cog, "cog", "COG", "°"},
    {Channel::Vmg, "vmg", "VMG", "kn"},
    {Channel::TargetSpeed, "target_speed", "Target speed", "kn"},
    {Channel::PercentTargetSpeed, "percent_target_speed", "% target speed", "%"},
    {Channel::TargetTwa, "target_twa", "Target TWA", "°"},
    {Channel::TargetVmg, "target_vmg", "Target VMG", "kn"},
    {Channel::PercentTargetVmg, "percent_target_vmg", "% target VMG", "%"},
    {Channel::Awa, "awa", "AWA", "°"},
    {Channel::Aws, "aws", "AWS", "kn"},
    {Channel::Heel, "heel", "Heel", "°"},
    {Channel::Latitude, "lat", "Latitude", "°"},
    {Channel::Longitude, "lon", "Longitude", "°"},
}};

// Entry i must describe channel i. A reordered or missing entry fails the build instead of making
// channel_info return another channel's info.
constexpr bool channels_in_enum_order() {
  for (std::size_t i = 0; i < kChannels.size(); ++i)
    if (static_cast<std::size_t>(kChannels[i].channel) != i) return false;
  return true;
}
static_assert(channels_in_enum_order());

}  // namespace

std::span<const ChannelInfo, kChannelCount> channel_infos() { return kChannels; }

const ChannelInfo& channel_info(Channel c) { return kChannels[static_cast<std::size_t>(c)]; }

// Exact, case-sensitive comparison over every entry; nullptr when no key matches.
const ChannelInfo* find_channel(std::string_view key) {
  for (const ChannelInfo& info : kChannels)
    if (info.key == key) return &info;
  return nullptr;
}

std::size_t RaceSeries::row_at(std::int64_t t) const {
  // The row before the first row later than t is the last row at or before t. With times 10, 20,
  // 30, t = 25 gives row 1 and t = 5 gives size().
  const auto it = std::upper_bound(time.begin(), time.end(), t);
  if (it == time.begin()) return size();
  return static_cast<std::size_t>(it - time.begin()) - 1;
}

double RaceSeries::value_at(Channel c, std::int64_t t, std::int64_t max_age_us) const {
  const std::size_t row = row_at(t);
  // The row check comes first, so time is never indexed with size(); a row older than max_age_us
  // counts as unknown.
  if (row >= size() || t - time[row] > max_age_us) return kUnknown;
  return (*this)[c][row];
}

bool RaceSeries::has_values(Channel c) const {
  const auto& v = (*this)[c];
  return std::any_of(v.begin(), v.end(), [](double x) { return known(x); });
}

std::size_t RaceTrack::nearest(std::int64_t t) const {
  if (time.empty()) return 0;
  const auto it = std::lower_bound(time.begin(), time.end(), t);
  if (it == time.begin()) return 0;
  if (it == time.end()) return time.size() - 1;
  const auto after = static_cast<std::size_t>(it - time.begin());
  // The strict comparison sends ties to the earlier row: with times 10 and 20, t = 15 gives row 0.
  return std::llabs(time[after] - t) < std::llabs(t - time[after - 1]) ? after : after - 1;
}

}  // namespace skv::analysis
