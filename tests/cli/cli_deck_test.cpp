// The headless recorder serving the deck display: record --web shows the recorded instrument
// values on the page's state, and an address it cannot use stops it before anything is recorded.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "deck/deck_server.h"
#include "deck/raw_http.h"
#include "test_data_dir.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// Runs the recorder as a child process with --web and checks the deck display over HTTP on
// loopback ports picked by the system. The first test reads the bound ports from the recorder's
// output and checks the initial grid with every value unknown. It then replays the fixture log
// into the NMEA port and polls /state.json until the fixture's values show, then stops the
// recorder with SIGINT. The second test gives unusable web addresses, from the flag or from
// config.json, and checks the exit code, the message, and that no NMEA log was written.
const std::string kFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt";

class CliDeck : public test::CliTest {};

// Fetches /state.json once, closing the connection after the reply. Parsing without exceptions
// turns a bad body into a discarded value, whose is_object() is false, so callers can retry
// instead of aborting.
nlohmann::json state_of(int port) {
  const std::string r = deck::test::http_exchange(port, deck::test::get_request("/state.json", "GET", "Connection: close\r\n"));
  return nlohmann::json::parse(deck::test::body_of(r), nullptr, false);
}

TEST_F(CliDeck, RecordServesTheRecordedValuesOnTheDeckDisplay) {
  test::CliProcess recorder(root_, {"--config", config_, "record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0",
                                    "--race", "deck", "--web", "127.0.0.1:0"});
  // Both lines must appear: group 1 is the NMEA port for the replay and group 2 is the web port.
  const std::regex ports("NMEA on 127\\.0\\.0\\.1:(\\d+),[^\\n]*\\nDeck display on http://127\\.0\\.0\\.1:(\\d+)/");
  std::smatch m;
  std::string out;
  ASSERT_TRUE(recorder.wait_for_output([&](const std::string& o) {
    out = o;
    return std::regex_search(out, m, ports);
  })) << out << recorder.err();
  const std::string nmea_port = m[1];
  const int web_port = std::stoi(m[2]);

  // Before any record: the grid of the configuration (the default here), every value unknown.
  auto state = state_of(web_port);
  ASSERT_TRUE(state.is_object());
  EXPECT_TRUE(state["time"].is_null());
  EXPECT_EQ(state["layout"], nlohmann::json::parse(R"([["heading","tws","bsp"],["cog","twd","target_speed"],)"
                                                   R"(["sog","twa","percent_target_speed"],["empty","awa","empty"]])"));
  EXPECT_EQ(state["cells"]["bsp"], nlohmann::json::parse(R"({"label":"BSP","text":"--"})"));

  // Speed 0 sends the log as fast as possible, so only the recorder's publishing limits how soon
  // values appear.
  const auto replay = test::run_cli(root_, {"replay", kFixture, "--to", "127.0.0.1:" + nmea_port, "--speed", "0"});
  ASSERT_EQ(replay.code, 0) << replay.err;
  // The recorder publishes twice a second: wait for the values of the fixture's records.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 50 ms for up to 30 seconds; after a timeout, the assertions below print the last
  // state.
  while (std::chrono::steady_clock::now() < until) {
    state = state_of(web_port);
    if (state.is_object() && state["cells"]["bsp"]["text"] == "6.5 kn") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(state["cells"]["bsp"]["text"], "6.5 kn") << state.dump();
  EXPECT_EQ(state["cells"]["tws"]["text"], "12.0 kn") << state.dump();
  EXPECT_EQ(state["cells"]["target_speed"]["text"], "--") << "the recorder has no polar";
  EXPECT_TRUE(state["time"].is_string());
  EXPECT_TRUE(state["age_s"].is_number());

  // A clean stop must exit 0 with nothing on stderr.
  recorder.signal(SIGINT);
  EXPECT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.err();
  EXPECT_EQ(recorder.err(), "");
}

TEST_F(CliDeck, AnAddressTheDisplayCannotUseStopsTheRecorderFirst) {
  // Holds a port open so the recorder's bind on it must fail.
  deck::DeckServer holder;
  ASSERT_TRUE(holder.start({"127.0.0.1", 0})) << holder.last_error();
  const std::string taken = "127.0.0.1:" + std::to_string(holder.address().port);

  struct Case {
    std::vector<std::string> web;  // --web and its value, or nothing
    std::string config;            // config.json
    int code;
    std::string says;
  };
  // Addresses that cannot be parsed or resolved exit with 2; a valid address whose port is in use
  // exits with 1.
  const Case cases[] = {
      {{"--web", "8080"}, "{}", 2, "is not HOST:PORT"},
      {{"--web", "0.0.0.0:99999"}, "{}", 2, "invalid port"},
      {{"--web", "no-such-host.invalid:8080"}, "{}", 2, "unknown host"},
      {{"--web", "192.0.2.1:8080"}, "{}", 2, "no interface of this computer"},
      {{}, R"({"display": {"web": "0.0.0.0"}})", 2, "display.web: \"0.0.0.0\" is not HOST:PORT"},
      {{"--web", taken}, "{}", 1, "the port is in use"},
      {{}, R"({"display": {"web": ")" + taken + R"("}})", 1, "the port is in use"},
  };
  for (const Case& c : cases) {
    // config.json is rewritten for each case, so a display.web from an earlier case cannot leak
    // into the next.
    test::write_file(config_, c.config);
    std::vector<std::string> args{"record", "--nmea", "127.0.0.1:0", "--ais", "127.0.0.1:0", "--race", "not_started"};
    args.insert(args.end(), c.web.begin(), c.web.end());
    const test::CliResult r = cli(args);
    EXPECT_EQ(r.code, c.code) << c.config << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // No log file proves the recorder stopped before recording anything.
    EXPECT_FALSE(fs::exists(root_.path() / "data" / "nmea_logs" / "not_started.txt")) << r.err;
  }
}

}  // namespace
}  // namespace skv
