// `race report` through the built program: a recorded race's legs and maneuvers as CSV sections
// and as JSON, what a race lacks on standard error, and a race that does not exist.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/synthetic_race.h"
#include "cli_process.h"
#include "config/path_manager_impl.h"
#include "polar/model/polar_table.h"

namespace skv {
namespace {

using test::lines_of;
using Json = nlohmann::json;

// Records synthetic races into the configured data folders, then runs `race report` on them.
class RaceReportCommand : public test::CliTest {
 protected:
  // Writes race tables for six tacks and three gybes into the boat and position folders, and a
  // model polar at the polar data path. TableOptions can leave tables out.
  void record(const std::string& race, const test::TableOptions& o = {}) {
    const PathManagerImpl paths(config_);
    ASSERT_TRUE(test::write_race(paths.get_boat_data_dir(), paths.get_pos_data_dir(), race,
                                 test::race_tables(test::six_tacks_three_gybes(), o)));
    ASSERT_TRUE(write_parquet(test::model_polar_table(), paths.get_polar_data_file_path()));
  }
  // The lines of a section of the CSV report, its header first.
  static std::vector<std::string> section(const std::string& out, const std::string& name) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : lines_of(out)) {
      // A "# name" line opens the named section, and any other "# " line closes it. Blank lines
      // are dropped.
      if (line.starts_with("# ")) {
        in = line == "# " + name;
        continue;
      }
      if (in && !line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(RaceReportCommand, PrintsTheLegsAndTheManeuversAsCsvSections) {
  record("race_1");
  const auto r = cli({"race", "report", "race_1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("# legs\nleg,kind,start,end,duration_s,distance_nm,")) << r.out;
  const auto legs = section(r.out, "legs");
  ASSERT_EQ(legs.size(), 7u);  // header, three legs, three totals
  EXPECT_TRUE(legs[1].starts_with("1,upwind,2025-06-14 11:00:00")) << legs[1];
  EXPECT_TRUE(legs[2].starts_with("2,downwind,")) << legs[2];
  EXPECT_TRUE(legs[3].starts_with("3,reaching,")) << legs[3];
  EXPECT_TRUE(legs[4].starts_with("total,upwind,,,")) << legs[4];
  const auto maneuvers = section(r.out, "maneuvers");
  // A header plus nine maneuvers: six tacks and three gybes, in time order.
  ASSERT_EQ(maneuvers.size(), 10u);
  EXPECT_EQ(maneuvers[0], "time,type,entry_boat_speed_kn,lowest_boat_speed_kn,duration_s,distance_lost_m,baseline_vmg_kn,note");
  EXPECT_TRUE(maneuvers[1].starts_with("2025-06-14 11:02:30.100000,tack,")) << maneuvers[1];
  EXPECT_TRUE(maneuvers[9].starts_with("2025-06-14 11:25:50.100000,gybe,")) << maneuvers[9];
  // The note is the last column. Empty, it leaves a trailing comma.
  for (std::size_t i = 1; i < maneuvers.size(); ++i) EXPECT_TRUE(maneuvers[i].ends_with(",")) << "no note expected: " << maneuvers[i];
}

TEST_F(RaceReportCommand, JsonDocumentAndWhatTheRaceLacks) {
  test::TableOptions no_positions;
  // Without position tables the race lacks something, reported as exactly one message.
  no_positions.positions = false;
  record("race_2", no_positions);
  const auto r = cli({"race", "report", "race_2", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Json j = Json::parse(r.out);
  EXPECT_EQ(j["race"], "race_2");
  EXPECT_EQ(j["legs"].size(), 3u);
  EXPECT_EQ(j["maneuvers"].size(), 9u);
  // Maneuvers are in time order: indices 0–5 are the tacks and 6 is the first gybe.
  EXPECT_EQ(j["maneuvers"][6]["type"], "gybe");
  EXPECT_GT(j["maneuvers"][0]["distance_lost_m"].get<double>(), 0.0);
  ASSERT_EQ(j["messages"].size(), 1u);
  // The same message, for a reader of the terminal.
  EXPECT_EQ(r.err, j["messages"][0].get<std::string>() + "\n");
}

TEST_F(RaceReportCommand, ARaceThatDoesNotExistFailsInOneLine) {
  record("race_1");
  // Names that step outside the race folder fail the same way as an unknown name.
  for (const std::string race : {"race_9", "../data_boat/race_1", ".."}) {
    const auto r = cli({"race", "report", race});
    expect_failure(r, "no race named '" + race + "'");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace skv
