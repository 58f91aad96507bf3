#include "traffic/recorded_traffic.h"

#include <gtest/gtest.h>

#include "recorded_race.h"

namespace skv::traffic {
namespace {

using test::at_s;
using test::kRaceOwnMmsi;

class RecordedTraffic : public ::testing::Test {
 protected:
  RecordedTraffic() : config(skv::test::make_config(root, R"({"mmsi": 227000099})")) {}
  skv::traffic::RecordedTraffic at(std::optional<Timestamp> when, const std::string& race = "race_A") {
    const PathManagerImpl paths(config);
    return recorded_traffic(paths, race, when, TrafficSettings::from_config(paths.config()));
  }
  skv::test::TempDir root;
  std::string config;
};

// The crossing vessel, reported at 10:00:05 3 nm east of the start heading west at 10 kn, seen
// from the own ship at T seconds: closing at (-10, -10) kn, TCPA = (x - y) / 20 hours.
double crossing_tcpa_min(double t) {
  const double x = 3 - 10 * (t - 5) / 3600, y = 10 * t / 3600;
  return (x - y) / 20 * 60;
}

TEST_F(RecordedTraffic, TheTableAtTheRacesLastReport) {
  test::write_race(config);
  const auto r = at(std::nullopt);
  ASSERT_TRUE(r.snapshot) << r.error;
  const TrafficSnapshot& s = *r.snapshot;
  EXPECT_EQ(s.at, at_s(60));
  EXPECT_EQ(s.own_status, OwnShipStatus::Known);
  ASSERT_EQ(s.rows.size(), 2u);  // the own transponder is no target
  const TrafficRow& crossing = s.rows[0];
  EXPECT_EQ(crossing.mmsi, 244000002);
  EXPECT_EQ(crossing.name, "");
  EXPECT_EQ(crossing.age_s, 55);
  EXPECT_NEAR(*crossing.tcpa_min, crossing_tcpa_min(60), 0.05);
  EXPECT_NEAR(*crossing.cpa_nm, 2.13, 0.02);
  // ALPHA at 10:01: 6 - 2 * 1/6 nm apart, closing at 20 kn, named by its static report.
  const TrafficRow& alpha = s.rows[1];
  EXPECT_EQ(alpha.mmsi, 244000001);
  EXPECT_EQ(alpha.name, "ALPHA");
  EXPECT_NEAR(alpha.range_nm, 6 - 20.0 / 60, 0.01);
  EXPECT_NEAR(*alpha.tcpa_min, (6 - 20.0 / 60) / 20 * 60, 0.05);
  EXPECT_NEAR(*alpha.cpa_nm, 0, 0.01);
  EXPECT_EQ(alpha.age_s, 0);
}

TEST_F(RecordedTraffic, AnEarlierInstantSeesOnlyWhatWasKnownThen) {
  test::write_race(config);
  const auto r = at(at_s(25));
  ASSERT_TRUE(r.snapshot) << r.error;
  ASSERT_EQ(r.snapshot->rows.size(), 2u);
  EXPECT_EQ(r.snapshot->rows[0].age_s, 20);
  EXPECT_NEAR(*r.snapshot->rows[0].tcpa_min, crossing_tcpa_min(25), 0.05);
  const TrafficRow& alpha = r.snapshot->rows[1];  // its report of 10:00:20, moved on 5 s
  EXPECT_EQ(alpha.age_s, 5);
  EXPECT_NEAR(alpha.range_nm, 6 - 20 * 25.0 / 3600, 0.01);
}

TEST_F(RecordedTraffic, RefusesMissingRacesAndInstantsWithoutOwnPosition) {
  test::write_race(config, 20);
  EXPECT_EQ(at(std::nullopt, "race_B").error, "race race_B does not exist");
  for (const char* escape : {"..", ".", "../data_ais/race_A", "", "/tmp"})
    EXPECT_EQ(at(std::nullopt, escape).error, "race " + std::string(escape) + " does not exist") << escape;
  // The own ship's last fix is at 10:00:20, 40 s before the last AIS report.
  EXPECT_EQ(at(std::nullopt).error, "no own position at 2025-09-15 10:01:00 in race race_A");
  EXPECT_TRUE(at(at_s(40)).snapshot);
  EXPECT_EQ(at(at_s(-1)).error, "no own position at 2025-09-15 09:59:59 in race race_A");
}

}  // namespace
}  // namespace skv::traffic
