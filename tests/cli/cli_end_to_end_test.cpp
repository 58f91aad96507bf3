// The recorder, the replay and the polar tools working together through the command line, as a
// crew would run them at the dock: record on loopback ports in the background, replay a logged
// race into it as fast as possible, stop it with SIGINT, then build and show the polar.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "cli_process.h"
#include "polar/polar_test_support.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using test::CliProcess;
using test::run_cli;

const std::string kFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt";
const std::string kAisFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture_ais.txt";
constexpr int kNmeaEntries = 55;
constexpr int kAisEntries = 9;

int echoes(const std::string& out) {
  int n = 0;
  for (std::size_t at = out.find("📡 "); at != std::string::npos; at = out.find("📡 ", at + 1)) ++n;
  return n;
}

class CliEndToEnd : public ::testing::Test {
 protected:
  CliEndToEnd() : config_(test::make_config(root_)) {}

  // Records both fixture logs, replayed at speed 0, into the race; returns the recorder's output.
  std::string record_fixtures(const std::string& race) {
    CliProcess recorder(root_, {"record", "--config", config_, "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0",
                                "--race", race, "--save-data"});
    const std::regex ports("NMEA on 127\\.0\\.0\\.1:(\\d+), AIS on 127\\.0\\.0\\.1:(\\d+)");
    std::smatch m;
    std::string out;
    EXPECT_TRUE(recorder.wait_for_output([&](const std::string& o) {
      out = o;
      return std::regex_search(out, m, ports);
    })) << out << recorder.err();
    if (m.empty()) return out;
    const std::string nmea_port = m[1], ais_port = m[2];

    const auto nmea = run_cli(root_, {"replay", kFixture, "--to", "127.0.0.1:" + nmea_port, "--speed", "0"});
    EXPECT_EQ(nmea.code, 0) << nmea.err;
    EXPECT_NE(nmea.out.find("Sent 55 messages"), std::string::npos) << nmea.out;
    const auto ais = run_cli(root_, {"replay", kAisFixture, "--to", "127.0.0.1:" + ais_port, "--speed", "0"});
    EXPECT_EQ(ais.code, 0) << ais.err;

    // Every datagram is echoed once handled: stop only when all have been.
    EXPECT_TRUE(recorder.wait_for_output(
        [](const std::string& o) { return echoes(o) >= kNmeaEntries + kAisEntries; }))
        << recorder.out();
    recorder.signal(SIGINT);
    EXPECT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.err();
    EXPECT_EQ(recorder.err(), "");
    return recorder.out();
  }

  RecordTable table(const std::string& dir, const std::string& race, const std::string& name) {
    const std::string path = (fs::path(root_.path()) / "data" / "parquet" / dir / race / (name + ".parquet")).string();
    const auto t = read_parquet(path);
    EXPECT_TRUE(t.has_value()) << path;
    return t ? *t : RecordTable();
  }

  test::TempDir root_;
  std::string config_;
};

TEST_F(CliEndToEnd, RecordReplayStopThenBuildAndShowThePolar) {
  const std::string out = record_fixtures("dock_test");
  EXPECT_NE(out.find("Summary of race dock_test:"), std::string::npos) << out;
  EXPECT_NE(out.find("NMEA: 55 received, 54 decoded, 54 stored"), std::string::npos) << out;
  EXPECT_NE(out.find("AIS: 9 received, 7 decoded, 7 stored"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(root_.path() / "data" / "nmea_logs" / "dock_test.txt"));
  EXPECT_TRUE(fs::exists(root_.path() / "data" / "nmea_logs" / "dock_test_ais.txt"));

  const auto build = run_cli(root_, {"--config", config_, "polar", "build"});
  ASSERT_EQ(build.code, 0) << build.out << build.err;
  EXPECT_NE(build.out.find("Polar built: 1 cells, 1 sail configurations"), std::string::npos) << build.out;

  const auto show = run_cli(root_, {"polar", "show", "--config", config_});
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.out, "sail_configuration,TWS_bin,TWA_bin,boat_speed,sample_count\ndefault,12.0,45.0,6.5,33\n");
}

// The dock test over TCP: the replay serves the log as a multiplexer, the recorder connects to it
// as a client, and says so when the replay ends and hangs up.
TEST_F(CliEndToEnd, RecordFromAReplayServedOverTcp) {
  CliProcess replay(root_, {"replay", kFixture, "--to", "tcp-listen://0", "--speed", "0"});
  const std::regex served("on TCP port (\\d+)");
  std::smatch m;
  std::string replay_out;
  ASSERT_TRUE(replay.wait_for_output([&](const std::string& o) {
    replay_out = o;
    return std::regex_search(replay_out, m, served);
  })) << replay.out() << replay.err();
  const std::string port = m[1];

  CliProcess recorder(root_, {"record", "--config", config_, "--nmea", "tcp://127.0.0.1:" + port, "--ais", "127.0.0.1:0",
                              "--race", "tcp_dock", "--save-data"});
  EXPECT_TRUE(recorder.wait_for_output([](const std::string& o) { return echoes(o) >= kNmeaEntries + 1; })) << recorder.out();
  EXPECT_EQ(replay.wait(), std::optional<int>(0)) << replay.err();
  EXPECT_NE(replay.out().find("Sent 55 messages from " + kFixture + " to 1 TCP client"), std::string::npos) << replay.out();
  EXPECT_TRUE(recorder.wait_for_output([](const std::string& o) {
    return o.find("⚠️ NMEA source lost: the server closed the connection, retrying") != std::string::npos;
  })) << recorder.out();
  recorder.signal(SIGINT);
  EXPECT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.err();
  const std::string out = recorder.out();
  EXPECT_NE(out.find("Recording race tcp_dock: NMEA from tcp://127.0.0.1:" + port + ", AIS on 127.0.0.1:"), std::string::npos)
      << out;
  // The log's one packed message (two sentences in one datagram, decoded as its first over UDP)
  // comes as its two lines over TCP: one more message, decoded and stored.
  EXPECT_NE(out.find("NMEA: 56 received, 55 decoded, 55 stored"), std::string::npos) << out;
  EXPECT_EQ(table("data_boat", "tcp_dock", "nmea_data_parsed").num_rows(), 54u);
}

// import-log stands for the live recording it was the raw log of: the same rows in the same
// tables, with datetime_log from the log (whole seconds) instead of the moment of reception.
TEST_F(CliEndToEnd, ImportedLogGivesTheRowsOfALiveRecording) {
  record_fixtures("live");
  for (const std::string& log : {kFixture, kAisFixture}) {
    const auto r = run_cli(root_, {"import-log", log, "--race", "imported", "--config", config_});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"data_boat", "nmea_data_parsed"}, {"data_pos", "nmea_data_parsed"}, {"data_ais", "position_boats"},
      {"data_ais", "metadata_boats"},    {"data_ais", "ais_data_parsed"}};
  for (const auto& [dir, name] : tables) {
    SCOPED_TRACE(dir + "/" + name);
    RecordTable live = table(dir, "live", name);
    RecordTable imported = table(dir, "imported", name);
    ASSERT_GT(live.num_rows(), 0u);
    EXPECT_EQ(live.column_names(), imported.column_names());
    const std::string first_logged = imported.at(0, "datetime_log").to_string();
    EXPECT_EQ(first_logged.substr(0, 8), "2025-09-");
    EXPECT_EQ(first_logged.substr(19), ".000000");
    live.drop_column("datetime_log");
    imported.drop_column("datetime_log");
    ASSERT_EQ(live.num_rows(), imported.num_rows());
    for (std::size_t i = 0; i < live.num_rows(); ++i) EXPECT_EQ(live.row(i), imported.row(i)) << "row " << i;
  }

  // Importing into the live race again would double its rows: refused, and nothing changes.
  const auto again = run_cli(root_, {"import-log", kFixture, "--race", "live", "--config", config_});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(test::lines_of(again.err).size(), 1u) << again.err;
  EXPECT_NE(again.err.find("already has"), std::string::npos);
  EXPECT_EQ(table("data_boat", "live", "nmea_data_parsed").num_rows(), 53u);
}

}  // namespace
}  // namespace skv

namespace skv {
namespace {

// `polar plot` renders without any display: the program picks the offscreen platform itself,
// even when the environment names another one and no display server exists.
TEST(CliPolarPlot, WritesPngAndSvgWithoutADisplay) {
  test::TempDir root;
  const std::string config = test::make_config(root);
  std::vector<test::PolarRow> rows;
  for (const std::string sails : {"Main+J1", "Main+A2"})
    for (const double tws : {8.0, 12.0})
      for (double twa = 40; twa <= 170; twa += 5) rows.emplace_back(sails, tws, twa, 4 + tws / 4 + twa / 60);
  const fs::path polar = root.path() / "data" / "parquet" / "polar" / "polar_data.parquet";
  fs::create_directories(polar.parent_path());
  ASSERT_TRUE(write_parquet(test::polar_of(rows), polar.string()));

  const std::string saved_platform = getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "";
  const std::string saved_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("DISPLAY");
  const std::string png = root.file("plot.png"), svg = root.file("plot.SVG");
  const auto a = run_cli(root, {"--config", config, "polar", "plot", "--out", png, "--sail", "Main+J1", "--tws", "12"});
  const auto b = run_cli(root, {"--config", config, "polar", "plot", "--out", svg});
  const auto nothing = run_cli(root, {"--config", config, "polar", "plot", "--out", root.file("none.png"), "--sail", "Genoa"});
  const auto bad = run_cli(root, {"--config", config, "polar", "plot", "--out", root.file("plot.jpg")});
  setenv("QT_QPA_PLATFORM", saved_platform.c_str(), 1);
  if (!saved_display.empty()) setenv("DISPLAY", saved_display.c_str(), 1);

  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, "Polar plot written to " + png + " (1 lines)\n");
  EXPECT_EQ(a.err, "");
  const std::string image = test::read_file(png);
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  // IHDR: the figure's 6 x 6 inches at 100 dots per inch.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
           (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
  };
  EXPECT_EQ(be32(16), 600);
  EXPECT_EQ(be32(20), 600);

  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_NE(b.out.find("(4 lines)"), std::string::npos) << b.out;
  const std::string vector = test::read_file(svg);
  EXPECT_NE(vector.find("<svg"), std::string::npos);
  EXPECT_NE(vector.find("<title>Polar Diagram</title>"), std::string::npos);

  EXPECT_EQ(nothing.code, 1);
  EXPECT_EQ(nothing.err, "skelvane-cli polar plot: nothing to draw: Polar Diagram - No Data for sail: Genoa\n");
  EXPECT_FALSE(fs::exists(root.file("none.png")));
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("must end in .png or .svg"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace skv
