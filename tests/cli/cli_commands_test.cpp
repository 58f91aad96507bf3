// The subcommands through the built program: their output contracts, exit codes and the one
// line of reason on standard error.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/raw_log_reader.h"
#include "acquisition/udp_socket.h"
#include "cli_process.h"
#include "config/path_manager_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::run_cli;

class CliCommands : public test::CliTest {
 protected:
  // Counts the regular files below dir; a missing folder or a read error ends the walk, and a
  // missing folder gives 0.
  std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) n += it->is_regular_file();
    return n;
  }
};

// Each argv must exit 2 and print an error and the usage on standard error, with nothing on
// standard output. This covers missing or extra arguments, unknown options, and speeds, rates and
// angles that are NaN, infinite, zero, negative or out of range.
TEST_F(CliCommands, UsageErrorsExitTwoWithTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"decode"},
      {"decode", "nmea", "--bogus"},
      {"polar", "show", "extra"},
      {"replay", "log.txt"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--speed", "1", "--rate", "5"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--speed", "-1"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--speed", "1e-14"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--speed", "nan"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--speed", "1e300"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--rate", "1e-10"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--rate", "nan"},
      {"replay", "log.txt", "--to", "127.0.0.1:5000", "--rate", "0"},
      {"polar", "build", "--start", "yesterday"},
      {"polar", "target", "--twa", "nan", "--tws", "10"},
      {"polar", "target", "--twa", "1e308", "--tws", "10"},
      {"polar", "target", "--twa", "-180.5", "--tws", "10"},
      {"polar", "target", "--twa", "45", "--tws", "-1"},
      {"polar", "target", "--twa", "45", "--tws", "inf"},
      {"polar", "target", "--twa", "45", "--tws", "1e6"},
      {"polar", "import-xlsx", "f.xlsx", "--map", "no-equals-sign"},
      {"polar", "targets"},
      {"polar", "targets", "--tws", "nan"},
      {"polar", "targets", "--tws", "-1"},
      {"perf"},
      {"perf", "log.txt", "--damping", "-1"},
      {"perf", "log.txt", "--damping", "inf"},
      {"model"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    // run_cli is given the temporary root directly, so the parse fails before any configuration is
    // read.
    const auto r = run_cli(root_, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Help is accepted at the top level, on a command and on a subcommand, with either spelling, and
// exits 0 with the usage on standard output.
TEST_F(CliCommands, HelpEverywhere) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"polar", "--help"}, {"polar", "export-xlsx", "--help"}, {"replay", "-h"}, {"model", "train", "--help"}}) {
    const auto r = run_cli(root_, args);
    EXPECT_EQ(r.code, 0) << args.front();
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
}

TEST_F(CliCommands, BadInputFailsWithOneLine) {
  // An explicit --config pointing at a missing file is reported, not replaced by a default.
  expect_failure(run_cli(root_, {"--config", root_.file("nowhere/config.json"), "polar", "show"}),
                 "Configuration file not found");
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "127.0.0.1:5000"}), "cannot read");
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "127.0.0.1"}), "invalid address");
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "tcp-listen://port"}), "invalid port");
  // 70000 is above the largest port, 65535.
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "tcp-listen://70000"}), "invalid port");
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "tcp://127.0.0.1:5000"}), "is neither");
  // Port 0 passes the address check, so the failure comes from the missing file instead.
  expect_failure(cli({"replay", root_.file("missing.txt"), "--to", "tcp-listen://0"}), "cannot read");
  expect_failure(cli({"import-log", root_.file("missing.txt")}), "no such file");
  expect_failure(cli({"polar", "show"}), "Polar data file not found");
  expect_failure(cli({"polar", "build"}), "Sailing data is empty");
  expect_failure(cli({"model", "metrics"}), "no trained model");
  expect_failure(cli({"model", "train"}), "Maneuver data file not found");
  // None of these failures leaves a Parquet file behind.
  EXPECT_EQ(files_in(root_.path() / "data" / "parquet"), 0u);
}

// A recorder that cannot start leaves the raw logs as they were.
TEST_F(CliCommands, RecordThatCannotStartWritesNothing) {
  const fs::path logs = root_.path() / "data" / "nmea_logs";
  // An earlier raw log for race_x: a start line, a rule of 51 dashes and one entry. It must
  // survive every refused start below.
  const std::string earlier = "NMEA Log - Started at 2025-09-15 10:00:00\n" + std::string(51, '-') + "\n10:00:01 - $A\n";
  test::write_file(logs / "race_x.txt", earlier);

  // A race name that climbs out of the logs folder is refused.
  expect_failure(cli({"record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0", "--race", "../race_x"}),
                 "invalid race name");
  // Race x_ais would write its NMEA log into race x's AIS log.
  expect_failure(cli({"record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0", "--race", "race_x_AIS"}),
                 "invalid race name \"race_x_AIS\": it must not end in \"_ais\"");
  expect_failure(cli({"record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0", "--race", "two\nlines"}),
                 "invalid race name \"two\\nlines\": it must not hold control characters");
  expect_failure(cli({"import-log", root_.file("missing.txt"), "--race", "race_x_ais"}), "must not end in \"_ais\"");
  // An address without a port is refused.
  expect_failure(cli({"record", "--nmea", "127.0.0.1", "--ais", "127.0.0.1:0", "--race", "race_x"}),
                 "invalid NMEA address");
  // 192.0.2.1 is reserved for documentation: no machine has it, so it cannot be listened on.
  expect_failure(cli({"record", "--nmea", "192.0.2.1:5000", "--ais", "127.0.0.1:0", "--race", "race_x"}),
                 "cannot listen for NMEA on 192.0.2.1:5000");
  // When neither address can be listened on, the message says only "cannot listen on".
  expect_failure(cli({"record", "--nmea", "192.0.2.1:5000", "--ais", "192.0.2.1:5001", "--race", "race_new"}),
                 "cannot listen on");

  EXPECT_EQ(test::read_file(logs / "race_x.txt"), earlier);
  EXPECT_FALSE(fs::exists(logs / "race_x_ais.txt"));
  EXPECT_FALSE(fs::exists(logs / "race_new.txt"));
  EXPECT_FALSE(fs::exists(logs / "race_new_ais.txt"));
  EXPECT_EQ(files_in(root_.path() / "data" / "parquet"), 0u);
}

// Two recorders on one race would overwrite each other's rows: the second is refused.
TEST_F(CliCommands, ASecondRecorderOnTheSameRaceIsRefused) {
  // The first recorder takes the race and keeps running in the background, saving data.
  test::CliProcess first(root_, {"--config", config_, "record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0",
                                 "--race", "same", "--save-data"});
  // The output line shows the recorder has started and holds the race before the second attempts
  // are made.
  ASSERT_TRUE(first.wait_for_output([](const std::string& o) { return o.find("Recording race same") != std::string::npos; }))
      << first.out() << first.err();
  // Both a second recorder and an import into the same race must be refused, and the refusal names
  // the holder's pid.
  for (const std::vector<std::string>& second :
       {std::vector<std::string>{"record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0", "--race", "same"},
        std::vector<std::string>{"import-log", std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt", "--race",
                                 "same"}}) {
    const test::CliResult r = cli(second);
    expect_failure(r, "is being recorded by another program (pid ");
  }
  // SIGINT stops the first recorder with exit 0, which frees the race.
  first.signal(SIGINT);
  EXPECT_EQ(first.wait(), std::optional<int>(0)) << first.err();
  // Once the first has stopped, the race is free again.
  EXPECT_EQ(cli({"import-log", std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt", "--race", "same"}).code, 0);
}

// Each input line gives one JSON line: a decoded record with its logged time, or null. The VWT L
// side and the MWV 270 angle both come out as negative TWA. Whitespace and CR are trimmed, invalid
// UTF-8 bytes are dropped, and quotes, backslashes and control characters in the code are escaped.
TEST_F(CliCommands, DecodeNmeaWritesOneJsonValuePerLine) {
  const std::string at = "2025-09-15T18:41:43 - ";
  const std::string stamp = "{\"datetime_log\":\"2025-09-15 18:41:43.000000\",";
  struct Case {
    std::string line, json;
  };
  const std::vector<Case> cases = {
      {at + "$IIVHW,210.0,T,208.0,M,6.50,N,12.04,K*68", stamp + "\"heading_deg_true\":210.0,\"boat_speed\":6.5,\"code\":\"$IIVHW\"}"},
      {at + "$IIVWT,045.5,L,12.0,N,6.2,M,22.2,K", stamp + "\"twa\":-45.5,\"tws\":12.0,\"code\":\"$IIVWT\"}"},
      {at + "$IIMWV,270,T,8.25,N,A", stamp + "\"tws\":8.25,\"twa\":-90.0,\"code\":\"$IIMWV\"}"},
      {"  " + at + "$IIHDG,123.4,,,,*00\r", stamp + "\"heading\":123.4,\"code\":\"$IIHDG\"}"},  // trimmed
      {at + "$II\xff\xfeHDG,1e-5,,,,", stamp + "\"heading\":1e-05,\"code\":\"$IIHDG\"}"},  // bad UTF-8 dropped
      {at + "$I\"\\\x01HDG,7", stamp + "\"heading\":7.0,\"code\":\"$I\\\"\\\\\\u0001HDG\"}"},  // escaped
      {at + "$IIVBW,,A,,,,A", "null"},
      {"$GPZDA,201530.00,04,07,2002,00,00", "null"},
      {"not a sentence", "null"},
      {"", "null"},
  };
  std::string in, expected;
  // Input and expected output are built line for line from the cases, so output line n answers
  // input line n.
  for (const Case& c : cases) {
    in += c.line + "\n";
    expected += c.json + "\n";
  }
  in += at + "$IIRSA,-3.5,A,,";  // the last line needs no line end
  expected += stamp + "\"rudder_angle\":-3.5,\"code\":\"$IIRSA\"}\n";

  const auto r = cli({"decode", "nmea"}, in);
  EXPECT_EQ(r.code, 0) << r.err;
  const auto got = lines_of(r.out), want = lines_of(expected);
  ASSERT_EQ(got.size(), want.size()) << r.out;
  // The comparison goes line by line, so a failure names the first line that differs.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;

  // Without a time stamp the record takes the time of decoding.
  const auto now = cli({"decode", "nmea"}, "$IIHDG,1,,,,\n");
  EXPECT_NE(now.out.find("\"heading\":1.0,\"code\":\"$IIHDG\"}"), std::string::npos) << now.out;
  // Empty input gives no output at all.
  EXPECT_EQ(cli({"decode", "nmea"}, "").out, "");
}

TEST_F(CliCommands, DecodeAisKeepsFragmentsAcrossLinesAndItsComplaintsOffTheOutput) {
  const std::string at = "2025-09-15T18:41:43 - ";
  // Fragments carry across lines: the first part of a two-part message prints null and the second
  // part prints the joined message. A line that is not AIS also prints null, and decoding
  // complaints go to standard error only.
  const std::string in = at + "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\n" +
                         "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C\n" +
                         at + "!AIVDM,2,2,1,A,88888888880,2*25\n" +
                         "!AIVDM,2,1,3,A,1,0*00\n!AIVDM,2,1,3,B,1,0*00\n" +  // joined, too short to decode
                         "$IIHDG,1,,,,\n";
  const auto r = cli({"decode", "ais"}, in);
  EXPECT_EQ(r.code, 0) << r.err;
  const auto lines = lines_of(r.out);
  // Six input lines give six output lines, one per line.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  // The time stamp comes from the first line's prefix.
  EXPECT_EQ(lines[0].rfind("{\"datetime_log\":\"2025-09-15 18:41:43.000000\",\"mmsi\":", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\"message_type\":1,\"latitude\":"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "null");
  EXPECT_EQ(lines[2].rfind("{\"datetime_log\":\"2025-09-15 18:41:43.000000\",\"mmsi\":", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("\"message_type\":5,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("\"shipname\":\""), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "null");
  EXPECT_EQ(lines[4], "null");
  EXPECT_EQ(lines[5], "null");
  // The short joined payload is reported on standard error while its output line stays null.
  EXPECT_NE(r.err.find("Exception in _process_complete_message: PayloadTooShort"), std::string::npos) << r.err;
}

TEST_F(CliCommands, PolarToolsShowQueryAndExchange) {
  // The worked example of the target speed: cells (40,10)=6.0, (40,12)=6.4, (50,10)=6.6, (50,12)=7.0.
  test::write_file(root_.file("j1.txt"), "twa/tws;10;12\n40;6.0;6.4\n50;6.6;7.0\n");
  // The same text polar is imported under two sail names; the second name has a comma and quotes,
  // to test the CSV quoting in show.
  ASSERT_EQ(cli({"polar", "import-text", root_.file("j1.txt"), "--sails", "J1+Main"}).code, 0);
  ASSERT_EQ(cli({"polar", "import-text", root_.file("j1.txt"), "--sails", "Code, \"zero\""}).code, 0);

  const auto show = cli({"polar", "show"});
  ASSERT_EQ(show.code, 0) << show.err;
  const auto rows = lines_of(show.out);
  // One header line and four cells for each of the two configurations.
  ASSERT_EQ(rows.size(), 9u) << show.out;
  EXPECT_EQ(rows[0], "sail_configuration,TWS_bin,TWA_bin,boat_speed,sample_count");
  EXPECT_NE(show.out.find("J1+Main,12.0,50.0,7.0,\n"), std::string::npos) << show.out;
  // A name with a comma is quoted, and its inner quotes are doubled.
  EXPECT_NE(show.out.find("\"Code, \"\"zero\"\"\",10.0,40.0,6.0,\n"), std::string::npos) << show.out;

  struct Target {
    std::string twa, tws, sails;
    double expected;
  };
  // At TWA 45 and TWS 11 the point is midway between all four cells, whose mean is 6.5. At TWA 180
  // and TWS 0 the answer, 6.6, equals the (50,10) cell.
  for (const Target& t : std::vector<Target>{{"45", "11", "J1+Main", 6.5},
                                             {"-42", "10.6", "J1+Main", 6.33},
                                             {"42", "10.4", "J1+Main", 6.12},
                                             {"180", "0", "J1+Main", 6.6}}) {
    const auto r = cli({"polar", "target", "--twa", t.twa, "--tws", t.tws, "--sails", t.sails});
    ASSERT_EQ(r.code, 0) << r.err;
    // Answers are allowed an error of up to 0.005.
    EXPECT_NEAR(std::stod(r.out), t.expected, 5e-3) << t.twa << " " << t.tws << " " << t.sails;
  }
  // Where the tab shows 0.0 for want of a cell, the command says so instead of printing a target.
  for (const char* sails : {"maneuver", "default", "nosuch"}) {
    const auto r = cli({"polar", "target", "--twa", "45", "--tws", "11", "--sails", sails});
    expect_failure(r, std::string("no polar cell for sails \"") + sails + "\"");
    EXPECT_EQ(r.out, "");
  }

  // Workbook there and back under another name; the text exchange likewise.
  const std::string workbook = root_.file("out/polar.xlsx");
  // --only-polar limits the workbook to the polar sheet.
  const auto exported = cli({"polar", "export-xlsx", "J1+Main", "--out", workbook, "--only-polar"});
  ASSERT_EQ(exported.code, 0) << exported.out << exported.err;
  EXPECT_NE(exported.out.find("Successfully exported"), std::string::npos);
  // The map renames the exported sheet to a new configuration, J2.
  ASSERT_EQ(cli({"polar", "import-xlsx", workbook, "--map", "Polar J1+Main=J2"}).code, 0);
  ASSERT_EQ(cli({"polar", "export-text", "J2", "--out", root_.file("j2.txt")}).code, 0);
  ASSERT_EQ(cli({"polar", "import-text", root_.file("j2.txt"), "--sails", "J3"}).code, 0);
  const auto j3 = cli({"polar", "target", "--twa", "50", "--tws", "12", "--sails", "J3"});
  // The round trip through workbook and text keeps the (50,12) cell at exactly 7.0.
  EXPECT_EQ(j3.out, "7.0\n");

  // Failures say why in one line and change nothing.
  expect_failure(cli({"polar", "export-xlsx", "Spinnaker", "--out", root_.file("none.xlsx")}),
                 "Sail configuration 'Spinnaker' not found in polar data");
  EXPECT_FALSE(fs::exists(root_.file("none.xlsx")));
  // The workbook path that was never written is now used as a missing input.
  expect_failure(cli({"polar", "import-xlsx", root_.file("none.xlsx"), "--map", "A=B"}), "Excel file not found");
  expect_failure(cli({"polar", "import-xlsx", workbook, "--map", "No such sheet=B"}), "No valid sheets to import");
  EXPECT_EQ(lines_of(cli({"polar", "show"}).out).size(), 17u);  // 4 configurations of 4 cells, and the header
}

// One datagram per entry, in order, a multi-line message whole; --loop goes on until SIGINT.
TEST_F(CliCommands, ReplaySendsEachEntryAsOneDatagramUntilStopped) {
  // The 55 entries read from the sample log are what the datagrams must match, in order.
  const std::string fixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt";
  std::vector<std::string> logged;
  RawLogReader reader(fixture);
  while (auto e = reader.next()) logged.push_back(e->message);
  ASSERT_EQ(logged.size(), 55u);

  acquisition::UdpSocket socket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 binds to a free port chosen by the system; getsockname then gives that port to pass to
  // the replay.
  ASSERT_EQ(::bind(socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // A 30-second receive timeout makes recv fail the assertion instead of waiting forever if
  // nothing comes.
  const timeval hang_guard{30, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &hang_guard, sizeof hang_guard);
  const std::string to = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  // A high rate keeps the test short; --loop makes the replay start over after the last entry.
  test::CliProcess replay(root_, {"replay", fixture, "--to", to, "--rate", "2000", "--loop"});
  std::vector<std::string> received;
  char buf[4096];
  // Five datagrams past one full pass prove the loop came back to the start.
  while (received.size() < logged.size() + 5) {
    const ssize_t n = ::recv(socket.fd(), buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << "nothing received";
    received.emplace_back(buf, static_cast<std::size_t>(n));
  }
  replay.signal(SIGINT);
  EXPECT_EQ(replay.wait(), std::optional<int>(0)) << replay.err();
  EXPECT_NE(replay.out().find("Stopped after "), std::string::npos) << replay.out();

  // Datagram i must equal entry i modulo 55, so order and content are both checked across the loop
  // boundary.
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], logged[i % logged.size()]) << i;
  // A two-line entry arrives as one datagram, with its newline inside.
  EXPECT_NE(std::find(received.begin(), received.end(), "$IIHDG,123.4,,,,*4D\n$IIROT,1.5,A*22"), received.end());
}

// A build labels the recorded rows with the sails hoisted at the time, as the Polar Manager
// tab's does, when the boat has a sail-state history.
TEST_F(CliCommands, PolarBuildUsesTheSailStateHistory) {
  // The sample log is imported first, so the build has recorded rows to use.
  ASSERT_EQ(cli({"import-log", std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt"}).code, 0);
  PathManagerImpl paths(config_);
  RecordTable history;
  // One history row: from its start time on, the sails hoisted are J1+Main.
  history.append_row(Record{{"start_time", *parse_iso8601("2025-09-15T12:00:00")},
                            {"sails", "J1+Main"},
                            {"max_angle_min_deg", 30.0},
                            {"min_angle_max_deg", 60.0}});
  std::string error;
  ASSERT_TRUE(write_parquet(history, paths.get_sail_state_file_path(), &error)) << error;

  // The build window includes the recorded rows, and all 31 samples fall in the single 12-knot,
  // 45-degree cell under J1+Main.
  ASSERT_EQ(cli({"polar", "build", "--start", "2025-09-15", "--end", "2025-09-17T00:00:00"}).code, 0);
  EXPECT_EQ(cli({"polar", "show"}).out, "sail_configuration,TWS_bin,TWA_bin,boat_speed,sample_count\nJ1+Main,12.0,45.0,6.5,31\n");
  // A window without data builds nothing and leaves the polar as it was.
  expect_failure(cli({"polar", "build", "--start", "2024-01-01", "--end", "2024-01-02"}), "Error");
  EXPECT_NE(cli({"polar", "show"}).out.find("J1+Main"), std::string::npos);
}

TEST_F(CliCommands, ModelTrainsOnRecordedManeuversAndReportsItsMetrics) {
  PathManagerImpl paths(config_);
  RecordTable maneuvers;
  // Twelve maneuvers one hour apart, in microseconds. The duration is 20 s, plus 40 when the main
  // comes down, plus 30 when the jib goes up, plus i mod 4. For example i=0 gives 90 s and i=1
  // gives 21 s.
  for (int i = 0; i < 12; ++i) {
    const bool main_down = i % 2 == 0, jib_up = i % 3 == 0;
    const double duration = 20.0 + (main_down ? 40.0 : 0.0) + (jib_up ? 30.0 : 0.0) + i % 4;
    const Timestamp start{1'750'000'000'000'000 + i * 3'600'000'000LL};
    // The end time is the start plus the duration in microseconds, which keeps the three time
    // fields consistent.
    maneuvers.append_row(Record{{"maneuver_start_time", start},
                                {"maneuver_end_time", Timestamp{start.us + static_cast<std::int64_t>(duration * 1e6)}},
                                {"maneuver_duration_seconds", duration},
                                {"remove_main", main_down},
                                {"install_main", false},
                                {"remove_j1", false},
                                {"install_j1", jib_up}});
  }
  std::string error;
  ASSERT_TRUE(write_parquet(maneuvers, paths.get_maneuver_data_file_path(), &error)) << error;

  const auto trained = cli({"model", "train"});
  ASSERT_EQ(trained.code, 0) << trained.out << trained.err;
  EXPECT_NE(trained.out.find("Model trained and saved successfully!"), std::string::npos) << trained.out;
  const auto metrics = cli({"model", "metrics"});
  ASSERT_EQ(metrics.code, 0) << metrics.err;
  // The metrics output is a CSV with a header and one row each for mae and r2.
  const auto lines = lines_of(metrics.out);
  ASSERT_EQ(lines.size(), 3u) << metrics.out;
  EXPECT_EQ(lines[0], "metric,value");
  EXPECT_EQ(lines[1].rfind("mae,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("r2,", 0), 0u);
  EXPECT_NE(trained.out.find(metrics.out), std::string::npos);  // the same figures as at training
}

}  // namespace
}  // namespace skv
