/*
 * Finds the tacks and gybes of a series and costs each one. find_events turns side changes of the
 * wind angle into events. find_maneuvers limits each event at the start of the next one's span.
 * cost measures baseline, entry and lowest speed, recovery and distance lost, stopping at the
 * first figure it cannot get and recording why in note.
 */
#include "analysis/maneuver_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/model/series_pieces.h"
#include "polar/polar_builder.h"

namespace skv::analysis {
namespace {

// Converts knots x microseconds to metres: 1852 m per nautical mile, over 3600e6 µs per hour.
constexpr double kMetresPerKnotMicrosecond = 1852.0 / 3600.0 / 1e6;
constexpr double kMicros = 1e6;

double absolute(double v) { return std::fabs(v); }

struct Event {
  std::int64_t time;
  ManeuverType type;
};

std::vector<Event> find_events(const RaceSeries& s) {
  std::vector<Event> events;
  const auto& twa = s[Channel::Twa];
  double previous = kUnknown;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double a = twa[i];
    // A wind angle of exactly 0 is on neither side: the side changes between the rows around it.
    if (!known(a) || a == 0.0) continue;
    if (known(previous)) {
      const polar::TackChange change = polar::classify_tack_change(previous, a);
      if (change != polar::TackChange::None &&
          (events.empty() || s.time[i] - events.back().time > kSameManeuverUs)) {
        events.push_back({s.time[i], change == polar::TackChange::Tack ? ManeuverType::Tack : ManeuverType::Gybe});
      }
    }
    previous = a;
  }
  return events;
}

// Where the span of a maneuver ends, searched from t up to limit.
struct Recovery {
  std::int64_t end = 0;
  std::string_view failure;  // empty when end was found
};

Recovery find_recovery(const RaceSeries& s, std::int64_t t, std::int64_t limit, bool next_maneuver_limits,
                       double threshold) {
  const auto& vmg = s[Channel::Vmg];
  bool dipped = false;
  std::optional<std::int64_t> recovered_at, missing_at;
  for_each_piece(s, vmg, t, limit, [&](std::int64_t from, std::int64_t, double v) {
    if (!known(v)) {
      missing_at = from;
      // Returning false stops the walk. A gap in VMG ends the search, and whether the gap lies at
      // or past the last row decides the note.
      return false;
    }
    if (std::fabs(v) < threshold) {
      dipped = true;
    } else if (dipped) {
      recovered_at = from;
      return false;
    }
    return true;
  });
  if (recovered_at) return {*recovered_at, {}};
  if (missing_at) return {0, s.time.back() <= *missing_at ? kNoDataAfter : kDataMissing};
  // Never dipping below the threshold means no visible loss, so the span ends at t.
  if (!dipped) return {t, {}};
  return {0, next_maneuver_limits ? kNextTooSoon : kNeverRecovered};
}

Maneuver cost(const RaceSeries& s, const Event& e, std::int64_t next_start) {
  Maneuver m;
  m.time_us = e.time;
  m.type = e.type;
  const std::int64_t t = e.time;
  const std::int64_t span_start = t - kBaselineToUs;

  const double entry = s.value_at(Channel::BoatSpeed, span_start, kMaxHoldUs);
  if (known(entry)) m.entry_boat_speed = entry;

  const Integral base = integrate(s, s[Channel::Vmg], t - kBaselineFromUs, span_start, absolute);
  // At least half of the 25 s baseline window, 12.5 s, must hold known VMG.
  if (static_cast<double>(base.covered) < kMinBaselineCoverage * static_cast<double>(kBaselineFromUs - kBaselineToUs)) {
    m.note = kNoDataBefore;
    return m;
  }
  const double baseline = base.sum / static_cast<double>(base.covered);
  m.baseline_vmg = baseline;
  if (baseline < kMinBaselineKnots) {
    m.note = kNoSpeedBefore;
    return m;
  }

  // The lead-in [t - 5 s, t) must be known for the loss to be.
  bool lead_in_known = true;
  for_each_piece(s, s[Channel::Vmg], span_start, t, [&](std::int64_t, std::int64_t, double v) {
    lead_in_known = known(v);
    return lead_in_known;
  });

  const bool next_limits = next_start < t + kMaxRecoveryUs;
  // The search never runs past the next maneuver's span start, and max keeps limit no earlier than
  // t when that start comes before t.
  const std::int64_t limit = std::max(t, std::min(t + kMaxRecoveryUs, next_start));
  const Recovery r = find_recovery(s, t, limit, next_limits, kRecoveredFraction * baseline);
  // Without a recovery, the lowest speed is still searched up to limit, so it is reported even
  // when the loss cannot be.
  const std::int64_t lowest_to = r.failure.empty() ? r.end : limit;

  double lowest = std::numeric_limits<double>::infinity();
  for_each_piece(s, s[Channel::BoatSpeed], span_start, lowest_to, [&](std::int64_t, std::int64_t, double v) {
    if (known(v)) lowest = std::min(lowest, v);
    return true;
  });
  if (std::isfinite(lowest)) m.lowest_boat_speed = lowest;

  if (!r.failure.empty()) {
    m.note = r.failure;
    return m;
  }
  if (!lead_in_known) {
    m.note = kDataMissing;
    return m;
  }
  m.duration_s = static_cast<double>(r.end - span_start) / kMicros;
  // Moments faster than the baseline count as negative loss, so the total can come out below zero.
  const Integral lost = integrate(s, s[Channel::Vmg], span_start, r.end, [&](double v) { return baseline - std::fabs(v); });
  m.distance_lost_m = lost.sum * kMetresPerKnotMicrosecond;
  return m;
}

}  // namespace

std::string_view maneuver_type_name(ManeuverType t) { return t == ManeuverType::Tack ? "tack" : "gybe"; }

std::vector<Maneuver> find_maneuvers(const RaceSeries& series) {
  const std::vector<Event> events = find_events(series);
  std::vector<Maneuver> out;
  out.reserve(events.size());
  for (std::size_t k = 0; k < events.size(); ++k) {
    const std::int64_t next_start =
        k + 1 < events.size() ? events[k + 1].time - kBaselineToUs : std::numeric_limits<std::int64_t>::max();
    out.push_back(cost(series, events[k], next_start));
  }
  return out;
}

}  // namespace skv::analysis
