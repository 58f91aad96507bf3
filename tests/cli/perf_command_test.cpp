// `perf` and `polar targets` through the built program: the engine's state per decoded record of
// a raw log, the best-VMG table, and their failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "config/path_manager_impl.h"
#include "performance/performance_sentences.h"
#include "sails/json_sail_inventory_impl.h"
#include "test_support.h"

namespace skv {
namespace {

using test::lines_of;
using Json = nlohmann::json;

// Fifty-one dashes. In a raw log this line follows the "Started at" header and precedes the "Ended
// at" trailer.
const std::string kSeparator(51, '-');

// Builds one timed line of a raw log, "HH:MM:SS - sentence". The sentence is the body passed
// through performance::with_checksum, so callers write bodies without a checksum.
std::string entry(const std::string& clock, const std::string& body) {
  return clock + " - " + performance::with_checksum(body) + "\n";
}

// 46 degrees at 10 kn is J1's best VMG angle (5.6 kn); 150 downwind (6.4 kn).
constexpr const char* kJ1 = "twa/tws;10\n40;5.0\n50;6.0\n60;6.5\n90;6.8\n120;7.0\n150;6.4\n165;5.0\n";

// Runs the built program through cli() from test::CliTest, inside the temporary folder root_ and
// its configuration config_.
class PerfCommand : public test::CliTest {
 protected:
  // Writes the polar text to "<sails>.txt" in root_ and imports it as the polar cell named by
  // sails. A failed ASSERT_EQ here returns from this helper only, not from the calling test.
  void import_polar(const std::string& text, const std::string& sails) {
    const std::string file = root_.file(sails + ".txt");
    test::write_file(file, text);
    ASSERT_EQ(cli({"polar", "import-text", file, "--sails", sails}).code, 0);
  }
  // A day's log: boat speed, then the instruments' true wind, a line the decoder does not know,
  // then apparent wind only, four seconds later.
  std::string log() const {
    // The trace in order: VHW gives boat speed 5.6 kn on true heading 0. VWT gives TWA 46 at 10
    // kn. XYZ and the AIS line give no record. VWR at 10:00:05 gives apparent wind 60 degrees at
    // 10 kn. That is three decoded records.
    return "NMEA Log - Started at 2025-06-01 10:00:00\n" + kSeparator + "\n" + entry("10:00:01", "IIVHW,0.0,T,,M,5.6,N,,K") +
           entry("10:00:01", "IIVWT,46.0,R,10.0,N,,M,,K") + entry("10:00:02", "IIXYZ,1,2") +
           "10:00:03 - !AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\n" + entry("10:00:05", "IIVWR,60.0,R,10.0,N,,M,,K");
  }
  // perf prints one JSON object per line. Json::parse throws on any line that is not JSON, which
  // fails the test.
  static std::vector<Json> objects(const std::string& out) {
    std::vector<Json> v;
    for (const std::string& line : lines_of(out)) v.push_back(Json::parse(line));
    return v;
  }
};

TEST_F(PerfCommand, ReplaysALogThroughTheEngine) {
  import_polar(kJ1, "J1");
  test::write_file(root_.file("race.txt"), log());
  const auto r = cli({"perf", root_.file("race.txt"), "--sails", "J1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto rows = objects(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;  // one per decoded record

  // Every row carries all thirteen keys, with null for the values it cannot know.
  const std::vector<std::string> keys = {"datetime_log", "twa", "tws", "twd", "tw_source", "boat_speed", "vmg",
                                         "target_speed", "percent_target_speed", "target_twa", "target_boat_speed",
                                         "target_vmg", "percent_target_vmg"};
  for (const Json& row : rows) {
    std::vector<std::string> got;
    for (const auto& [k, v] : row.items()) got.push_back(k);
    // Both lists are sorted so the comparison ignores the order in which items() returns the keys.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = keys;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // The first record is VHW alone. No wind has been seen yet, so twa and tw_source are null. The
  // clock takes the header's date and six-digit fractional seconds.
  EXPECT_EQ(rows[0]["datetime_log"], "2025-06-01 10:00:01.000000");
  EXPECT_EQ(rows[0]["boat_speed"], 5.6);
  EXPECT_TRUE(rows[0]["twa"].is_null());
  EXPECT_TRUE(rows[0]["tw_source"].is_null());

  // TWA 46 at 10 kn is exactly J1's best upwind angle. Its target 5.6 kn equals the boat speed, so
  // both percentages are 100.
  const Json& instrument = rows[1];
  EXPECT_EQ(instrument["tw_source"], "instrument");
  EXPECT_EQ(instrument["twa"], 46.0);
  EXPECT_EQ(instrument["twd"], 46.0);  // VHW's true heading 0 + TWA
  EXPECT_NEAR(instrument["target_speed"].get<double>(), 5.6, 1e-9);
  EXPECT_NEAR(instrument["percent_target_speed"].get<double>(), 100, 1e-9);
  EXPECT_EQ(instrument["target_twa"], 46.0);
  EXPECT_NEAR(instrument["percent_target_vmg"].get<double>(), 100, 1e-9);

  const Json& computed = rows[2];
  EXPECT_EQ(computed["datetime_log"], "2025-06-01 10:00:05.000000");
  EXPECT_EQ(computed["tw_source"], "computed");  // the instruments' wind is 4 s old
  // The apparent wind of 10 kn at 60 degrees splits into 5 kn along the boat and 8.66 kn across
  // it. Removing the boat's 5.6 kn leaves -0.6 along and 8.66 across. The result is TWA = 90 +
  // atan(0.6/8.66) ≈ 93.96 degrees.
  EXPECT_NEAR(computed["twa"].get<double>(), 90 + std::atan(0.6 / (10 * std::sqrt(0.75))) * 180 / std::numbers::pi, 1e-9);
  // At about 94 degrees TWA the target is J1's downwind best, so the target angle lies above 90.
  EXPECT_GT(computed["target_twa"].get<double>(), 90);

  // The same from standard input.
  const auto piped = cli({"perf", "-", "--sails", "J1"}, log());
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, r.out);
}

TEST_F(PerfCommand, SailsDefaultToTheSailStateElseDefault) {
  // At TWA 46 the "default" cell lies between its rows at 40 and 50, both 3.0 kn, so its target is
  // 3.0. J1's target at 46 is 5.6.
  import_polar(kJ1, "J1+Main");
  import_polar("twa/tws;10\n40;3.0\n50;3.0\n", "default");
  test::write_file(root_.file("race.txt"), log());
  // Runs perf with the extra arguments and returns target_speed of the second row, the one with
  // the instruments' wind.
  auto target_of = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"perf", root_.file("race.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = cli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return objects(r.out).at(1)["target_speed"];
  };
  EXPECT_NEAR(target_of({}).get<double>(), 3.0, 1e-9);  // no sail state: "default"

  // The sail state names the hoisted sails: their configuration, names in code-point order.
  PathManagerImpl paths(config_);
  // add_sail returns each sail's id. The ids are stored Main first, yet "J1" sorts before "Main"
  // by code point, so the state names the cell "J1+Main".
  JsonSailInventoryImpl inventory(paths);
  const std::string main = inventory.add_sail(std::make_unique<SailImpl>("Main", "grand_voile"));
  const std::string j1 = inventory.add_sail(std::make_unique<SailImpl>("J1", "foc"));
  const std::string state = (std::filesystem::path(paths.get_json_dir()) / "sail_state.json").string();
  test::write_file(state, Json{{"active_sail_ids", {main, j1}}, {"start_times", Json::object()}}.dump());
  EXPECT_NEAR(target_of({}).get<double>(), 5.6, 1e-9);
  // An explicit --sails wins over the sail state.
  EXPECT_NEAR(target_of({"--sails", "default"}).get<double>(), 3.0, 1e-9);
  // During a maneuver nothing is a target, as on the Navigation tab.
  test::write_file(state, Json{{"active_sail_ids", {main, j1}}, {"in_maneuver_mode", true}}.dump());
  EXPECT_TRUE(target_of({}).is_null());
  // The command only read the sail state: no sail history was started.
  EXPECT_FALSE(std::filesystem::exists(paths.get_sail_state_file_path()));
}

TEST_F(PerfCommand, FailuresSayWhyInOneLine) {
  expect_failure(cli({"perf", root_.file("missing.txt")}), "cannot read");
  test::write_file(root_.file("notes.txt"), "just some text\n");
  expect_failure(cli({"perf", root_.file("notes.txt")}), "is not a raw log");
  // root_ itself is a folder, not a log.
  expect_failure(cli({"perf", root_.str()}), "is a folder");
  // Without a polar the state has no targets, and that is no failure.
  test::write_file(root_.file("race.txt"), log());
  const auto r = cli({"perf", root_.file("race.txt")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(objects(r.out).at(1)["target_speed"].is_null());
  EXPECT_EQ(r.err, "");
}

TEST_F(PerfCommand, PolarTargetsTable) {
  // Before any import there is no polar data file at all.
  expect_failure(cli({"polar", "targets", "--tws", "10"}), "Polar data file not found");
  import_polar(kJ1, "J1");
  // A2 has rows only from 110 degrees, so it has no upwind target.
  import_polar("twa/tws;10\n110;7.5\n140;8.0\n170;6.0\n", "A2");  // downwind only

  // 10.2 kn lies past the polar's only wind column, 10, and still yields the 10 kn targets.
  const auto j1 = cli({"polar", "targets", "--tws", "10.2", "--sails", "J1"});
  ASSERT_EQ(j1.code, 0) << j1.err;
  const auto rows = lines_of(j1.out);
  ASSERT_EQ(rows.size(), 3u) << j1.out;
  EXPECT_EQ(rows[0], "side,target_twa,target_boat_speed,target_vmg");
  // Splits on every comma and keeps empty fields, so "upwind,,," gives four fields.
  auto fields = [](const std::string& row) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t c; (c = row.find(',', start)) != std::string::npos; start = c + 1) f.push_back(row.substr(start, c - start));
    f.push_back(row.substr(start));
    return f;
  };
  const auto up = fields(rows[1]);
  ASSERT_EQ(up.size(), 4u);
  EXPECT_EQ(up[0], "upwind");
  EXPECT_EQ(up[1], "46.0");
  EXPECT_NEAR(std::stod(up[2]), 5.6, 1e-9);
  // VMG is speed times cos(TWA): 5.6 × cos 46° ≈ 3.89 kn.
  EXPECT_NEAR(std::stod(up[3]), 5.6 * std::cos(46 * std::numbers::pi / 180), 1e-9);
  const auto down = fields(rows[2]);
  EXPECT_EQ(down[0], "downwind");
  EXPECT_EQ(down[1], "150.0");
  // Downwind VMG is negative: 6.4 × cos 150° ≈ -5.54 kn.
  EXPECT_LT(std::stod(down[3]), 0);

  const auto a2 = cli({"polar", "targets", "--tws", "10", "--sails", "A2"});
  ASSERT_EQ(a2.code, 0) << a2.err;
  EXPECT_EQ(lines_of(a2.out).at(1), "upwind,,,");
  // 152.0 is not one of A2's rows (110, 140, 170), so the best angle falls between rows. Only the
  // first 15 characters, "downwind,152.0,", are compared.
  EXPECT_EQ(lines_of(a2.out).at(2).substr(0, 15), "downwind,152.0,");

  const auto none = cli({"polar", "targets", "--tws", "10", "--sails", "Code0"});
  // The message lists the cells the polar does hold.
  expect_failure(none, "no polar cell for sails \"Code0\" (the polar holds: J1, A2)");
  EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace skv
