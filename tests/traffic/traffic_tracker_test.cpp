#include "traffic/traffic_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "traffic_test_support.h"

namespace skv::traffic {
namespace {

using test::at_s;
using test::gll;
using test::offset;
using test::position_report;
using test::rmc;
using test::static_report;

const GeoPoint kHere{47.5, -3.2};
constexpr std::int64_t kOwnMmsi = 227000099;

class Tracker : public ::testing::Test {
 protected:
  Tracker() {
    TrafficSettings s;
    s.own_mmsi = kOwnMmsi;
    tracker = std::make_unique<TrafficTracker>(s);
  }
  // Where the own ship is at t on its track: from kHere at t = 0, north at 10 kn.
  static GeoPoint own_pos(double t) { return offset(kHere, 10.0 * t / 3600.0, 0); }
  // A fix of the own ship at t on that track (or stopped at kHere).
  void own_at(double t, double sog = 10, double cog = 0) {
    tracker->on_nmea(gll(at_s(t), sog == 10 && cog == 0 ? own_pos(t) : kHere));
    tracker->on_nmea(rmc(at_s(t), sog, cog));
  }
  const TrafficRow* row_of(const TrafficSnapshot& s, std::int64_t mmsi) {
    for (const auto& r : s.rows)
      if (r.mmsi == mmsi) return &r;
    return nullptr;
  }
  std::unique_ptr<TrafficTracker> tracker;
};

TEST_F(Tracker, NothingWithoutARecentOwnFix) {
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, 2, 0), 5, 180));
  auto s = tracker->snapshot(at_s(1));
  EXPECT_EQ(s->own_status, OwnShipStatus::NoPosition);
  EXPECT_EQ(s->status_text(), "no own position");
  EXPECT_TRUE(s->rows.empty());

  tracker->on_nmea(gll(at_s(0), kHere));
  s = tracker->snapshot(at_s(10));
  EXPECT_EQ(s->own_status, OwnShipStatus::NoMotion);  // no RMC yet: ranges only
  EXPECT_EQ(s->status_text(), "no own motion");
  ASSERT_EQ(s->rows.size(), 1u);
  EXPECT_NEAR(s->rows[0].range_nm, 2.0 - 5.0 * 10 / 3600, 0.001);  // the target sailed on 10 s
  EXPECT_FALSE(s->rows[0].cpa_nm);

  tracker->on_nmea(rmc(at_s(0), 10, 0));
  EXPECT_EQ(tracker->snapshot(at_s(30))->own_status, OwnShipStatus::Known);
  EXPECT_EQ(tracker->snapshot(at_s(31))->own_status, OwnShipStatus::NoPosition);  // fix 31 s old
}

TEST_F(Tracker, TargetsAreTheLatestReportPerVesselWithTheirNames) {
  own_at(0);
  tracker->on_ais(static_report(at_s(-60), 1, "ALPHA"));
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, 3, 90), 5, 270));
  tracker->on_ais(position_report(at_s(-5), 1, offset(kHere, 9, 90), 5, 270));  // older, arrives late
  tracker->on_ais(static_report(at_s(-30), 1, "", 24));                         // part B: no name
  tracker->on_ais(position_report(at_s(0), 2, {91, 181}, 5, 90));                // no position: left out
  tracker->on_ais(position_report(at_s(0), 3, offset(kHere, 1, 180), 102.3, 360));  // no motion
  tracker->on_ais(position_report(at_s(0), kOwnMmsi, kHere, 10, 0));               // ourselves
  tracker->on_ais(Record{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"mmsi", 4}, {"message_type", 4},
                         {"latitude", 47.5}, {"longitude", -3.2}});  // a base station
  const auto s = tracker->snapshot(at_s(0));
  ASSERT_EQ(s->rows.size(), 2u);
  const TrafficRow* alpha = row_of(*s, 1);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->name, "ALPHA");
  EXPECT_NEAR(alpha->range_nm, 3.0, 0.01);
  EXPECT_NEAR(alpha->bearing_deg, 90.0, 0.1);
  EXPECT_EQ(alpha->sog_kn, 5.0);
  EXPECT_FALSE(alpha->heading_deg);
  const TrafficRow* drifting = row_of(*s, 3);
  ASSERT_TRUE(drifting);
  EXPECT_TRUE(drifting->no_motion);
  EXPECT_FALSE(drifting->cpa_nm);
  EXPECT_FALSE(drifting->sog_kn);
  EXPECT_NEAR(drifting->range_nm, 1.0, 0.01);
}

TEST_F(Tracker, SortedByTimeToClosestPointThenRange) {
  own_at(0);
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, 1, 80), 0, 0));    // abeam in a minute
  tracker->on_ais(position_report(at_s(0), 2, offset(kHere, 6, 0), 10, 180));  // 18 min
  tracker->on_ais(position_report(at_s(0), 3, offset(kHere, 2, 0), 5, 0));     // 24 min
  tracker->on_ais(position_report(at_s(0), 4, offset(kHere, 0.5, 180), 0, 0)); // past
  tracker->on_ais(position_report(at_s(0), 5, offset(kHere, 0.2, 90), 10, 0)); // parallel: no tcpa
  tracker->on_ais(position_report(at_s(0), 6, offset(kHere, 4, 0), 102.3, 0)); // no motion
  const auto s = tracker->snapshot(at_s(0));
  std::vector<std::int64_t> order;
  for (const auto& r : s->rows) order.push_back(r.mmsi);
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 5, 4, 6}));
  EXPECT_TRUE(row_of(*s, 4)->past);
  EXPECT_NEAR(*row_of(*s, 4)->cpa_nm, 0.5, 0.01);
}

// A vessel is announced once when it starts alerting, and again only after its alert cleared.
TEST_F(Tracker, AlertsOncePerVesselUntilItClears) {
  own_at(0);
  const GeoPoint start = offset(kHere, 6, 0);
  tracker->on_ais(static_report(at_s(0), 1, "BRAVO"));
  tracker->on_ais(position_report(at_s(0), 1, start, 10, 180));  // head-on, 18 min: outside 12
  tracker->on_ais(position_report(at_s(0), 2, offset(kHere, std::hypot(1.5, 1.5), 45), 10, 270));  // 9 min, CPA 0
  auto s = tracker->snapshot(at_s(0));
  ASSERT_EQ(s->new_alerts.size(), 1u);
  EXPECT_EQ(s->new_alerts[0].mmsi, 2);
  EXPECT_EQ(alert_text(s->new_alerts[0]), "⚠️ MMSI 2: CPA 0.00 nm in 9 min");
  EXPECT_TRUE(row_of(*s, 2)->alert);
  EXPECT_FALSE(row_of(*s, 1)->alert);

  // Six minutes on, BRAVO is inside 12 min too; 2 still alerts but is not announced again.
  own_at(370);
  s = tracker->snapshot(at_s(370));
  ASSERT_EQ(s->new_alerts.size(), 1u);
  EXPECT_EQ(s->new_alerts[0].mmsi, 1);
  EXPECT_EQ(alert_text(s->new_alerts[0]), "⚠️ BRAVO: CPA 0.00 nm in 12 min");
  EXPECT_TRUE(row_of(*s, 2)->alert);
  EXPECT_TRUE(tracker->snapshot(at_s(371))->new_alerts.empty());

  // BRAVO turns away: clear. A lost own fix in between decides nothing. Then it turns back.
  tracker->on_ais(position_report(at_s(380), 1, offset(own_pos(380), 3, 0), 10, 90));
  own_at(380);
  s = tracker->snapshot(at_s(380));
  EXPECT_FALSE(row_of(*s, 1)->alert);
  EXPECT_TRUE(s->new_alerts.empty());
  tracker->on_ais(position_report(at_s(420), 1, offset(own_pos(420), 3, 0), 10, 180));
  EXPECT_EQ(tracker->snapshot(at_s(500))->own_status, OwnShipStatus::NoPosition);
  own_at(425);
  s = tracker->snapshot(at_s(425));
  ASSERT_EQ(s->new_alerts.size(), 1u);
  EXPECT_EQ(s->new_alerts[0].mmsi, 1);
  EXPECT_TRUE(tracker->snapshot(at_s(426))->new_alerts.empty());
}

TEST_F(Tracker, AlertLimitsComeFromTheConfiguration) {
  const auto s = TrafficSettings::from_config(
      Json::parse(R"({"mmsi": "227000001", "ais": {"cpa_alert_nm": 1.5, "tcpa_alert_min": 30}})"));
  EXPECT_EQ(s.own_mmsi, 227000001);
  EXPECT_EQ(s.cpa_alert_nm, 1.5);
  EXPECT_EQ(s.tcpa_alert_min, 30.0);
  const auto defaults = TrafficSettings::from_config(
      Json::parse(R"({"ais": {"cpa_alert_nm": -1, "tcpa_alert_min": "soon"}, "mmsi": "none"})"));
  EXPECT_EQ(defaults.cpa_alert_nm, 0.5);
  EXPECT_EQ(defaults.tcpa_alert_min, 12.0);
  EXPECT_EQ(defaults.own_mmsi, 0);
  EXPECT_EQ(TrafficSettings::from_config(Json::array()).cpa_alert_nm, 0.5);

  own_at(0);
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, 6, 0), 10, 180));  // 18 min
  EXPECT_TRUE(tracker->snapshot(at_s(0))->new_alerts.empty());
  tracker->set_settings(s);
  EXPECT_EQ(tracker->snapshot(at_s(1))->new_alerts.size(), 1u);
}

TEST_F(Tracker, BearingRateSinceThePreviousSnapshot) {
  own_at(0, 0, 0);
  // Crossing ahead from east to west, 1 nm north at 20 kn: the bearing draws left.
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, std::hypot(1, 1), 45), 20, 270));
  auto s = tracker->snapshot(at_s(0));
  EXPECT_FALSE(s->rows[0].bearing_rate_deg_min);
  const double b0 = s->rows[0].bearing_deg;
  s = tracker->snapshot(at_s(30));
  ASSERT_TRUE(s->rows[0].bearing_rate_deg_min);
  EXPECT_NEAR(*s->rows[0].bearing_rate_deg_min, (s->rows[0].bearing_deg - b0) * 2.0, 1e-9);
  EXPECT_LT(*s->rows[0].bearing_rate_deg_min, -5.0);
  const double rate = *s->rows[0].bearing_rate_deg_min;
  EXPECT_EQ(tracker->snapshot(at_s(30))->rows[0].bearing_rate_deg_min, rate);  // same instant: kept
  EXPECT_FALSE(tracker->snapshot(at_s(10))->rows[0].bearing_rate_deg_min);    // time went back
}

TEST_F(Tracker, MemoryStaysBounded) {
  own_at(0);
  tracker->on_ais(position_report(at_s(0), 1, offset(kHere, 2, 0), 5, 0));
  tracker->on_ais(static_report(at_s(0), 2, "NAME ONLY"));
  EXPECT_EQ(tracker->vessel_count(), 2u);
  own_at(20 * 60 + 1);
  const auto s = tracker->snapshot(at_s(20 * 60 + 1));  // 20 minutes without a word
  EXPECT_TRUE(s->rows.empty());
  EXPECT_EQ(tracker->vessel_count(), 0u);

  // A flood of identities never holds more than the bound.
  for (std::int64_t m = 0; m < static_cast<std::int64_t>(TrafficTracker::kMaxVessels) * 2; ++m)
    tracker->on_ais(position_report(at_s(2000 + static_cast<double>(m) * 0.001), 1000 + m, kHere, 1, 1));
  EXPECT_LE(tracker->vessel_count(), TrafficTracker::kMaxVessels);
  own_at(2010);
  const auto flooded = tracker->snapshot(at_s(2010));
  EXPECT_LE(flooded->rows.size(), TrafficTracker::kMaxVessels);
  const auto last = static_cast<std::int64_t>(1000 + 2 * TrafficTracker::kMaxVessels - 1);
  EXPECT_TRUE(row_of(*flooded, last));   // the most recently heard stay
  EXPECT_FALSE(row_of(*flooded, 1000));  // the earliest went
}

// Listener threads feed while another thread takes snapshots (run under the sanitizers in CI).
TEST_F(Tracker, FedAndReadFromSeveralThreads) {
  std::thread nmea([&] {
    for (int i = 0; i < 20000; ++i) {
      tracker->on_nmea(gll(at_s(i * 0.01), kHere));
      tracker->on_nmea(rmc(at_s(i * 0.01), 10, 0));
    }
  });
  std::thread ais([&] {
    for (int i = 0; i < 20000; ++i)
      tracker->on_ais(position_report(at_s(i * 0.01), 1 + i % 50, offset(kHere, 1 + i % 7, i % 360), 5, i % 360));
  });
  std::size_t most = 0;
  for (int k = 0; k < 200; ++k) most = std::max(most, tracker->snapshot(at_s(k))->rows.size());
  nmea.join();
  ais.join();
  EXPECT_LE(most, 50u);
  EXPECT_EQ(tracker->snapshot(at_s(200))->rows.size(), 50u);
}

}  // namespace
}  // namespace skv::traffic
