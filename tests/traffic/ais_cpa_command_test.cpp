// `skelvane-cli ais cpa` through the built program, on a race written by the program's stores.

#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "recorded_race.h"

namespace skv {
namespace {

using test::lines_of;

class AisCpaCommand : public test::CliTest {
 protected:
  AisCpaCommand() { test::write_file(config_, R"({"mmsi": 227000099})"); }
};

TEST_F(AisCpaCommand, PrintsTheTableAsCsv) {
  traffic::test::write_race(config_);
  const auto r = cli({"ais", "cpa", "--race", "race_A"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "mmsi,name,range_nm,bearing_deg,cpa_nm,tcpa_min,sog,cog,age_s");
  EXPECT_EQ(lines[1], "244000002,,2.85,93.4,2.13,8.0,10.0,270.0,55");
  EXPECT_EQ(lines[2], "244000001,ALPHA,5.67,0.0,0.00,17.0,10.0,180.0,0");

  // At 10:00:04 the crossing vessel is not heard yet; ALPHA's report of 10:00:00 and the own
  // fix of 10:00:00 are both 4 s on: 6 - 2 * 0.0111 nm apart.
  const auto earlier = cli({"ais", "cpa", "--race", "race_A", "--at", "2025-09-15 10:00:04"});
  ASSERT_EQ(earlier.code, 0) << earlier.err;
  ASSERT_EQ(lines_of(earlier.out).size(), 2u) << earlier.out;
  EXPECT_EQ(lines_of(earlier.out)[1], "244000001,ALPHA,5.98,0.0,0.00,17.9,10.0,180.0,4");
}

TEST_F(AisCpaCommand, FailsWithOneLine) {
  traffic::test::write_race(config_, 20);
  expect_failure(cli({"ais", "cpa", "--race", "race_B"}), "skelvane-cli ais cpa: race race_B does not exist");
  expect_failure(cli({"ais", "cpa", "--race", "../data_pos/race_A"}), "does not exist");
  expect_failure(cli({"ais", "cpa", "--race", "race_A"}), "no own position at 2025-09-15 10:01:00 in race race_A");
  const auto usage = cli({"ais", "cpa", "--race", "race_A", "--at", "yesterday"});
  EXPECT_EQ(usage.code, 2);
}

}  // namespace
}  // namespace skv
