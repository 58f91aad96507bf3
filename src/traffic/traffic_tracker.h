#pragma once
// The live traffic picture: fed the decoded Records of both streams as the recording chain
// stores them, it keeps the own ship's latest fix and motion and every target's latest report,
// and computes a TrafficSnapshot on demand.
//
// Own ship: position from the latest Record carrying latitude and longitude (GLL, or an RMC
// whose position was read), speed and course over ground from the latest Record carrying both
// sog and cog (RMC, VTG). Targets: the latest position report (types 1, 2, 3, 18, 19, 27) per
// MMSI, named from static data (types 5, 24, 19); the own MMSI is never a target. Times are the
// Records' datetime_log; a Record older than what is kept does not replace it.
//
// Threads: on_nmea() and on_ais() may be called from the listener threads, snapshot() and
// set_settings() from any other thread; one mutex guards the state (each call holds it for
// microseconds: a snapshot of 500 targets computes in well under a millisecond). The bearing
// rate and the alert memory follow the sequence of snapshot() calls, so one consumer should
// take them (the Traffic page's timer). Memory: targets and names not heard for
// target_max_age_s are dropped, and at most kMaxVessels vessels are kept.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/record.h"
#include "traffic/cpa_calculator.h"
#include "traffic/traffic_settings.h"
#include "traffic/traffic_snapshot.h"

namespace skv::traffic {

class TrafficTracker {
 public:
  static constexpr std::size_t kMaxVessels = 5000;

  explicit TrafficTracker(TrafficSettings settings = {});

  // An NMEA Record (any sentence; those without a position or motion are ignored).
  void on_nmea(const Record& record);
  // An AIS Record (any message type; only position reports and static data are used).
  void on_ais(const Record& record);

  // The picture at `now`: every target dead-reckoned to it. Forgets stale targets, updates the
  // bearing rates and says which targets started alerting since the previous snapshot.
  std::shared_ptr<const TrafficSnapshot> snapshot(Timestamp now);

  void set_settings(const TrafficSettings& settings);
  TrafficSettings settings() const;
  // Vessels held (targets and names), for the memory bound.
  std::size_t vessel_count() const;

 private:
  struct Vessel {
    std::optional<ShipFix> fix;  // the latest position report (its position may be missing)
    bool has_position = false;
    std::optional<int> heading_deg;
    Timestamp report_at{INT64_MIN};
    std::string name;
    Timestamp name_at{INT64_MIN};
    // Previous snapshot's bearing, for the rate.
    std::optional<double> last_bearing;
    Timestamp last_bearing_at{INT64_MIN};
    std::optional<double> last_rate;
    bool alerting = false;
  };
  Timestamp last_heard(const Vessel& v) const { return v.report_at > v.name_at ? v.report_at : v.name_at; }
  void forget_older_than(Timestamp limit);  // requires mutex_
  void keep_bounded(Timestamp newest);      // requires mutex_

  mutable std::mutex mutex_;
  TrafficSettings settings_;                        // guarded by mutex_
  std::optional<GeoPoint> own_position_;            // guarded by mutex_
  Timestamp own_position_at_{INT64_MIN};            // guarded by mutex_
  std::optional<Motion> own_motion_;                // guarded by mutex_
  Timestamp own_motion_at_{INT64_MIN};              // guarded by mutex_
  std::unordered_map<std::int64_t, Vessel> vessels_;  // guarded by mutex_
};

}  // namespace skv::traffic
