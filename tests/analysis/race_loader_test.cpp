#include "analysis/race_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <numeric>

#include "analysis/synthetic_race.h"
#include "config/path_manager_interface.h"
#include "core/console.h"
#include "services/service_set.h"
#include "test_support.h"
#include "ui/folder_services.h"

namespace skv::analysis {
namespace {

// A data folder with one recorded model race, a polar of two sail configurations (B 25 % faster
// than A) and a sail-state history that changes from A to B 1000 s into the race.
class RaceLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = test::folder_services(test::make_config(root_));
    RecordTable polar = test::model_polar_table("A");
    RecordTable faster = test::model_polar_table("B");
    for (double& v : faster.column("boat_speed")->doubles()) v *= 1.25;
    polar.append(faster);
    ASSERT_TRUE(write_parquet(polar, services_.paths->get_polar_data_file_path()));
    RecordTable history;
    history.add_column(Column::from_timestamps("start_time", {model_.start.us - 3600'000'000LL, model_.start.us + 1000'000'000LL}));
    history.add_column(Column::from_texts("sails", {"A", "B"}));
    ASSERT_TRUE(write_parquet(history, services_.paths->get_sail_state_file_path()));
  }

  void record(const std::string& race, const test::TableOptions& o) {
    ASSERT_TRUE(test::write_race(services_.paths->get_boat_data_dir(), services_.paths->get_pos_data_dir(), race,
                                 test::race_tables(model_, o)));
  }
  double at(const RaceAnalysis& a, Channel c, double s) const {
    return a.series.value_at(c, model_.start.us + static_cast<std::int64_t>(s * 1e6), kMaxHoldUs);
  }

  test::TempDir root_;
  ServiceSet services_;
  test::RaceModel model_ = test::six_tacks_three_gybes();
};

TEST_F(RaceLoaderTest, OpensARaceWithTheTargetsOfTheSailsUpAtEachTime) {
  record("race_1", {});
  std::string error;
  const auto a = RaceLoader(race_sources(services_)).open("race_1", error);
  ASSERT_TRUE(a) << error;
  EXPECT_TRUE(a->messages.empty());
  EXPECT_TRUE(a->has_boat_data && a->has_positions && a->has_wind && a->has_targets);
  EXPECT_EQ(a->series.size(), test::race_tables(model_).boat.num_rows());
  EXPECT_TRUE(std::is_sorted(a->series.time.begin(), a->series.time.end()));
  // Under A the boat sails its polar; under B (25 % faster) it makes 80 % of it.
  EXPECT_NEAR(at(*a, Channel::PercentTargetSpeed, 500.5), 100.0, 1.5);
  EXPECT_NEAR(at(*a, Channel::PercentTargetSpeed, 1500.5), 80.0, 1.5);
  EXPECT_NEAR(at(*a, Channel::TargetSpeed, 500.5), test::model_polar_speed(42, 12), 0.05);
  // Derived values are the engine's: VMG, TWD from heading and TWA, target VMG upwind positive.
  const test::ModelState st = test::model_state(model_, 500.5);
  EXPECT_NEAR(at(*a, Channel::Vmg, 500.5), st.bsp * std::cos(st.twa * std::numbers::pi / 180.0), 1e-6);
  EXPECT_NEAR(at(*a, Channel::Twd, 500.5), st.twd, 1e-6);
  EXPECT_GT(at(*a, Channel::TargetVmg, 500.5), 0.0);
  EXPECT_LT(at(*a, Channel::TargetVmg, 1500.5), 0.0);
  // The track: every position, with the percent in force at its time; the series carries them.
  EXPECT_EQ(a->track.size(), test::race_tables(model_).positions.num_rows());
  EXPECT_NEAR(a->track.percent_target_speed[500], 100.0, 1.5);
  EXPECT_TRUE(known(at(*a, Channel::Latitude, 500.5)));
  EXPECT_EQ(a->maneuvers.size(), 9u);
  EXPECT_EQ(a->legs.legs.size(), 3u);
}

// A race lacking positions or wind opens and says what it lacks.
TEST_F(RaceLoaderTest, ARaceWithoutPositionsOrWindSaysSo) {
  struct Case {
    const char* race;
    test::TableOptions options;
    std::vector<std::string> messages;
    std::size_t maneuvers;
  };
  test::TableOptions no_positions;
  no_positions.positions = false;
  test::TableOptions no_wind;
  no_wind.true_wind = false;
  test::TableOptions apparent_only;
  apparent_only.true_wind = false;
  apparent_only.apparent_wind = true;
  const std::vector<Case> cases = {
      {"race_no_positions", no_positions, {kNoPositionsMessage}, 9},
      {"race_no_wind", no_wind, {kNoWindMessage}, 0},
      {"race_apparent_only", apparent_only, {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.race);
    record(c.race, c.options);
    std::string error;
    console::Capture quiet;
    const auto a = RaceLoader(race_sources(services_)).open(c.race, error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->messages, c.messages);
    EXPECT_EQ(a->maneuvers.size(), c.maneuvers);
    EXPECT_EQ(a->legs.legs.empty(), c.maneuvers == 0);
    EXPECT_TRUE(a->series.has_values(Channel::BoatSpeed));
    EXPECT_TRUE(quiet.lines().empty());
  }
}

TEST_F(RaceLoaderTest, OnlyRacesThatExistOpen) {
  record("race_1", {});
  // A race recorded while data saving was off has positions only: it exists, without wind.
  test::RaceTables track_only = test::race_tables(model_);
  track_only.boat = RecordTable{};
  ASSERT_TRUE(write_parquet(track_only.positions, services_.paths->get_pos_data_dir() + "/race_track/nmea_data_parsed.parquet"));
  const RaceLoader loader(race_sources(services_));
  for (const std::string bad : {"race_2", "", ".", "..", "../data_boat/race_1", "race_1/", "race_1/../race_1"}) {
    std::string error;
    EXPECT_FALSE(loader.exists(bad)) << bad;
    EXPECT_FALSE(loader.open(bad, error)) << bad;
    EXPECT_NE(error.find("no race named"), std::string::npos) << bad;
  }
  std::string error;
  const auto a = loader.open("race_track", error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->messages, std::vector<std::string>{kNoBoatDataMessage});
  EXPECT_FALSE(a->track.empty());
}

// The rows of a race may be stored out of time order (appends of several files): the series
// comes out the same.
TEST(RaceLoader, RowsAreTakenInTimeOrder) {
  const test::RaceModel m = test::six_tacks_three_gybes();
  const test::RaceTables t = test::race_tables(m);
  std::vector<std::size_t> reversed(t.boat.num_rows());
  std::iota(reversed.rbegin(), reversed.rend(), std::size_t{0});
  const RaceLoader loader(RaceSources{});
  const RaceAnalysis in_order = loader.analyse("r", t.boat, t.positions);
  const RaceAnalysis shuffled = loader.analyse("r", t.boat.take(reversed), t.positions);
  EXPECT_EQ(in_order.series.time, shuffled.series.time);
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    const auto& x = in_order.series.values[c];
    const auto& y = shuffled.series.values[c];
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_TRUE((std::isnan(x[i]) && std::isnan(y[i])) || x[i] == y[i]) << channel_infos()[c].key << " row " << i;
  }
}

}  // namespace
}  // namespace skv::analysis
