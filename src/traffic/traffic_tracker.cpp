/*
 * Holds the latest own fix, own motion and per-MMSI vessel state under one mutex. on_nmea and
 * on_ais only replace stored values with ones that are at least as recent. snapshot first drops
 * stale vessels, then dead-reckons the own ship and each target to the requested instant. It
 * computes CPA rows from them and updates each vessel's bearing memory and alert memory.
 * keep_bounded caps the map when reports arrive from too many identities.
 */
#include "traffic/traffic_tracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ais/ais_positions_table.h"
#include "traffic/ais_target_report.h"

namespace skv::traffic {
namespace {

Timestamp seconds_before(Timestamp t, double seconds) {
  // The result is truncated to whole microseconds; 20 minutes gives 1 200 000 000 µs.
  return Timestamp{t.us - static_cast<std::int64_t>(seconds * 1e6)};
}

// Future closest points first, soonest first; then every other target by range.
bool comes_before(const TrafficRow& a, const TrafficRow& b) {
  // With future TCPAs of 5 and 3 min and a past target at 0.2 nm, the order is 3, then 5, then the
  // past one.
  const bool fa = a.tcpa_min && !a.past, fb = b.tcpa_min && !b.past;
  if (fa != fb) return fa;
  if (fa && *a.tcpa_min != *b.tcpa_min) return *a.tcpa_min < *b.tcpa_min;
  if (a.range_nm != b.range_nm) return a.range_nm < b.range_nm;
  // MMSI breaks remaining ties, which keeps the order stable between snapshots.
  return a.mmsi < b.mmsi;
}

}  // namespace

TrafficTracker::TrafficTracker(TrafficSettings settings) : settings_(settings) {}

void TrafficTracker::set_settings(const TrafficSettings& settings) {
  std::lock_guard lk(mutex_);
  settings_ = settings;
  // A vessel already stored under the new own MMSI is removed at once instead of waiting to go
  // stale.
  if (settings_.own_mmsi != 0) vessels_.erase(settings_.own_mmsi);
}

TrafficSettings TrafficTracker::settings() const {
  std::lock_guard lk(mutex_);
  return settings_;
}

std::size_t TrafficTracker::vessel_count() const {
  std::lock_guard lk(mutex_);
  return vessels_.size();
}

void TrafficTracker::on_nmea(const Record& record) {
  const auto at = read_local_datetime(record.get("datetime_log"));
  if (!at) return;
  const auto lat = finite_number(record.get("latitude"));
  const auto lon = finite_number(record.get("longitude"));
  const auto sog = finite_number(record.get("sog"));
  const auto cog = finite_number(record.get("cog"));
  const bool position = lat && lon && std::abs(*lat) <= 90.0 && std::abs(*lon) <= 180.0;
  const bool motion = sog && cog && *sog >= 0.0;
  // Records that carry neither a valid position nor a valid motion never take the lock.
  if (!position && !motion) return;
  std::lock_guard lk(mutex_);
  // Position and motion are stored independently, each only when not older than the stored one; an
  // equal time lets the later record win.
  if (position && *at >= own_position_at_) {
    own_position_ = GeoPoint{*lat, *lon};
    own_position_at_ = *at;
  }
  if (motion && *at >= own_motion_at_) {
    // The course is wrapped so that, for example, -10 is stored as 350.
    own_motion_ = Motion{*sog, wrap360(*cog)};
    own_motion_at_ = *at;
  }
}

void TrafficTracker::on_ais(const Record& record) {
  const auto report = read_ais_report(record);
  if (!report) return;
  const bool position_report = is_position_report_type(report->message_type);
  const bool names = report->name && is_static_data_type(report->message_type);
  if (!position_report && !names) return;
  std::lock_guard lk(mutex_);
  if (settings_.own_mmsi != 0 && report->mmsi == settings_.own_mmsi) return;
  // The entry is created even when the report turns out older than the stored one and changes
  // nothing.
  Vessel& v = vessels_[report->mmsi];
  if (position_report && report->at >= v.report_at) {
    v.report_at = report->at;
    v.fix = ShipFix{report->position.value_or(GeoPoint{}), report->motion, report->at};
    // A position report without a position still stores its motion and time, but has_position
    // false keeps it out of snapshots.
    v.has_position = report->position.has_value();
    v.heading_deg = report->heading_deg;
  }
  if (names && report->at >= v.name_at) {
    v.name = *report->name;
    v.name_at = report->at;
  }
  // The bound is only enforced once the map exceeds kMaxVessels, and it is measured against this
  // report's time.
  if (vessels_.size() > kMaxVessels) keep_bounded(report->at);
}

void TrafficTracker::forget_older_than(Timestamp limit) {
  std::erase_if(vessels_, [&](const auto& entry) { return last_heard(entry.second) < limit; });
}

void TrafficTracker::keep_bounded(Timestamp newest) {
  // First only stale vessels are dropped; trimming by rank happens only if that is not enough.
  forget_older_than(seconds_before(newest, settings_.target_max_age_s));
  if (vessels_.size() <= kMaxVessels) return;
  // A flood of identities: keep the most recently heard nine tenths, so this does not run again
  // at the next report.
  std::vector<Timestamp> heard;
  heard.reserve(vessels_.size());
  for (const auto& [mmsi, v] : vessels_) heard.push_back(last_heard(v));
  // keep = 4500, so with 5001 vessels the cut is the time at index 501 of the partially sorted
  // list.
  const std::size_t keep = kMaxVessels * 9 / 10;
  std::nth_element(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(heard.size() - keep), heard.end());
  const Timestamp cut = heard[heard.size() - keep];
  // Vessels heard strictly before the cut go; ties at the cut time are all kept, so slightly more
  // than keep may remain.
  std::erase_if(vessels_, [&](const auto& entry) { return last_heard(entry.second) < cut; });
}

std::shared_ptr<const TrafficSnapshot> TrafficTracker::snapshot(Timestamp now) {
  auto snap = std::make_shared<TrafficSnapshot>();
  snap->at = now;
  std::lock_guard lk(mutex_);
  const Timestamp stale = seconds_before(now, settings_.target_max_age_s);
  // Vessels heard only by name within the age limit survive here but are skipped below, since
  // their position report is stale.
  forget_older_than(stale);

  const Timestamp fix_limit = seconds_before(now, settings_.own_fix_max_age_s);
  // Targets are only dropped as stale above; the stale targets and all bearing and alert memory
  // are otherwise left untouched while the own ship is unknown.
  if (!own_position_ || own_position_at_ < fix_limit) {
    snap->own_status = OwnShipStatus::NoPosition;
    return snap;
  }
  ShipFix own{*own_position_, std::nullopt, own_position_at_};
  // Own motion older than the fix age limit is dropped, so the status falls to NoMotion and no CPA
  // is computed.
  if (own_motion_ && own_motion_at_ >= fix_limit) own.motion = own_motion_;
  snap->own_status = own.motion ? OwnShipStatus::Known : OwnShipStatus::NoMotion;
  snap->own_position = position_at(own, now);
  snap->own_motion = own.motion;

  snap->rows.reserve(vessels_.size());
  for (auto& [mmsi, v] : vessels_) {
    // A vessel known only by name, or whose last position report had no position or is too old,
    // yields no row.
    if (!v.fix || !v.has_position || v.report_at < stale) continue;
    const CpaResult c = compute_cpa(own, *v.fix, now);
    TrafficRow row;
    row.mmsi = mmsi;
    row.name = v.name;
    row.range_nm = c.range_nm;
    row.bearing_deg = c.bearing_deg;
    row.x_nm = c.x_nm;
    row.y_nm = c.y_nm;
    row.rel_vx_kn = c.rel_vx_kn;
    row.rel_vy_kn = c.rel_vy_kn;
    row.cpa_nm = c.cpa_nm;
    row.tcpa_min = c.tcpa_min;
    row.past = c.past;
    row.no_motion = !v.fix->motion;
    if (v.fix->motion) {
      row.sog_kn = v.fix->motion->sog_kn;
      row.cog_deg = v.fix->motion->cog_deg;
    }
    row.heading_deg = v.heading_deg;
    row.age_s = static_cast<double>(now.us - v.report_at.us) / 1e6;

    // Bearing rate over the interval since the previous snapshot; the same instant again keeps
    // the last rate; time going backwards starts over.
    if (v.last_bearing && now > v.last_bearing_at) {
      const double minutes = static_cast<double>(now.us - v.last_bearing_at.us) / 60e6;
      // With a bearing of 10 and, 2 min later, 350, wrap180 gives -20, so the rate is -10 deg/min.
      v.last_rate = wrap180(c.bearing_deg - *v.last_bearing) / minutes;
    } else if (!v.last_bearing || now < v.last_bearing_at) {
      v.last_rate.reset();
    }
    // A repeated instant keeps the stored bearing, so the next rate is still measured from the
    // earlier snapshot.
    if (!v.last_bearing || now != v.last_bearing_at) {
      v.last_bearing = c.bearing_deg;
      v.last_bearing_at = now;
    }
    row.bearing_rate_deg_min = v.last_rate;

    // An alert is decided only where a CPA could be computed; otherwise the vessel keeps its
    // state, so a lost fix or a missing course does not make it alert again afterwards.
    if (c.cpa_nm && !row.no_motion) {
      // With the defaults, a CPA of 0.3 nm at a TCPA of 8 min alerts; the same CPA at 15 min does
      // not.
      row.alert = !c.past && c.tcpa_min && *c.cpa_nm < settings_.cpa_alert_nm && *c.tcpa_min >= 0.0 &&
                  *c.tcpa_min <= settings_.tcpa_alert_min;
      // Only the transition from not alerting to alerting is reported, so each vessel appears once
      // until its alert clears.
      if (row.alert && !v.alerting) snap->new_alerts.push_back(row);
      v.alerting = row.alert;
    }
    snap->rows.push_back(std::move(row));
  }
  std::sort(snap->rows.begin(), snap->rows.end(), comes_before);
  // New alerts use the same order as the table, soonest closest approach first.
  std::sort(snap->new_alerts.begin(), snap->new_alerts.end(), comes_before);
  return snap;
}

}  // namespace skv::traffic
