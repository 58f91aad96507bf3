// The live performance engine inside the recording chain: a race sailed with apparent wind only
// stores the true wind computed from it (live and imported alike), builds a polar, feeds the
// live channel with the engine's state, and the program's own performance sentences coming back
// on its input are dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/json_file.h"
#include "performance/performance_sentences.h"
#include "polar/polar_manager_interface.h"
#include "recording/raw_log_import.h"
#include "recording/recording_session.h"
#include "services/app_services.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "udp_test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

struct DataSaving {
  DataSaving() { StorageRouterImpl::set_data_saving_enabled(true); }
  ~DataSaving() { StorageRouterImpl::set_data_saving_enabled(false); }
  DataSaving(const DataSaving&) = delete;
  DataSaving& operator=(const DataSaving&) = delete;
};

// Twenty minutes upwind with a tack every four minutes, then a reach: VHW (heading, boat speed)
// and MWV "R" (apparent wind) once a second, as instruments without a true-wind computer send.
std::vector<std::string> apparent_wind_race() {
  std::vector<std::string> messages;
  for (int s = 0; s < 1500; ++s) {
    const bool reaching = s >= 1200;
    const bool port = !reaching && (s / 240) % 2 == 1;
    const double bsp = (reaching ? 7.4 : 6.2) + 0.2 * std::sin(s / 7.0);
    const double awa = reaching ? 75.0 + 3 * std::sin(s / 11.0) : 31.0 + 2 * std::sin(s / 13.0);
    const double heading = port ? 280.0 : 200.0;
    messages.push_back(performance::with_checksum(fmt::format("IIVHW,{:.1f},T,,M,{:.2f},N,,K", heading, bsp)));
    messages.push_back(
        performance::with_checksum(fmt::format("IIMWV,{:.1f},R,{:.1f},N,A", port ? 360.0 - awa : awa, 16.0)));
  }
  return messages;
}

std::string raw_log_of(const std::vector<std::string>& messages) {
  std::string log = "NMEA Log - Started at 2025-09-15 10:00:00\n---------------------------------------------------\n";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const int s = static_cast<int>(i / 2);
    log += fmt::format("{:02}:{:02}:{:02} - {}\n", 10 + s / 3600, (s / 60) % 60, s % 60, messages[i]);
  }
  return log;
}

// twa and tws of the race's MWV rows, in order.
std::vector<std::pair<double, double>> true_wind_rows(const PathManagerInterface& paths, const std::string& race) {
  std::vector<std::pair<double, double>> out;
  const auto t = read_parquet((fs::path(paths.get_boat_data_dir()) / race / "nmea_data_parsed.parquet").string());
  if (!t) return out;
  for (std::size_t i = 0; i < t->num_rows(); ++i) {
    const Record r = t->row(i);
    const Value* code = r.find("code");
    if (!code || !code->is_text() || code->as_text().find("MWV") == std::string::npos) continue;
    const Value* twa = r.find("twa");
    const Value* tws = r.find("tws");
    if (twa && tws && twa->is_number() && tws->is_number()) out.emplace_back(twa->as_double(), tws->as_double());
  }
  return out;
}

class LivePerformance : public ::testing::Test {
 protected:
  explicit LivePerformance(const std::string& config = "{}") : cfg(test::make_config(root, config)), paths(cfg) {}

  // Sends the messages one by one and waits until the session has taken them all.
  void send_all(RecordingSession& session, const std::vector<std::string>& messages) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
      test::send_udp(session.nmea_local_port(), messages[i]);
      // Keep the socket's queue short: loopback drops nothing, but a slow listener must catch up.
      if (i % 200 == 199) wait_for(session, i + 1);
    }
    wait_for(session, messages.size());
  }
  static void wait_for(RecordingSession& session, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && session.summary().nmea_received < n)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  RecordingOptions options(const std::string& race, int nmea_port = 0) {
    RecordingOptions o;
    o.nmea_server = "127.0.0.1:" + std::to_string(nmea_port);
    o.ais_server = "127.0.0.1:0";
    o.race_name = race;
    o.check_folder = (root.path() / "checks").string();
    return o;
  }

  test::TempDir root;
  console::Capture quiet;
  std::string cfg;
  PathManagerImpl paths;
};

TEST_F(LivePerformance, ApparentWindRaceStoresTrueWindLikeItsImportAndBuildsAPolar) {
  DataSaving saving;
  const std::vector<std::string> messages = apparent_wind_race();
  std::vector<performance::PerformanceState> states;
  std::mutex mutex;
  auto live = std::make_shared<LiveChannel>();
  LiveChannel::Subscription sub = live->subscribe([&](const LiveRecord& r) {
    std::lock_guard lock(mutex);
    if (r.performance) states.push_back(*r.performance);
  });
  {
    RecordingSession session(paths, nullptr, RecordingHooks{}, live);
    ASSERT_EQ(session.connect(options("apparent_live")), ConnectOutcome::Connected);
    send_all(session, messages);
    session.disconnect();
    EXPECT_EQ(session.summary().nmea_stored, messages.size());
    test::write_file(root.path() / "apparent.txt", raw_log_of(messages));
  }
  const auto recorded = true_wind_rows(paths, "apparent_live");
  ASSERT_EQ(recorded.size(), messages.size() / 2);  // every apparent-wind record carries its true wind
  // Upwind at 6.2 kn in 16 kn apparent at 31°: the true wind is about 10.7 kn at 50°.
  EXPECT_NEAR(std::fabs(recorded.front().first), 50.0, 3.0);
  EXPECT_NEAR(recorded.front().second, 10.7, 0.5);
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().tw_source, performance::TwSource::Computed);
    ASSERT_TRUE(states.back().vmg.has_value());
  }

  RawLogImportOptions import;
  import.log_path = (root.path() / "apparent.txt").string();
  import.race_name = "apparent_imported";
  const RawLogImportResult result = RawLogImporter(paths).import_log(import);
  ASSERT_TRUE(result.success) << result.error;
  const auto imported = true_wind_rows(paths, "apparent_imported");
  ASSERT_EQ(imported.size(), recorded.size());
  for (std::size_t i = 0; i < imported.size(); ++i) {
    EXPECT_DOUBLE_EQ(imported[i].first, recorded[i].first) << i;
    EXPECT_DOUBLE_EQ(imported[i].second, recorded[i].second) << i;
  }

  // A polar builds from the imported race (its rows are a second apart, as sailed).
  AppServices::Options o;
  o.sails = AppServices::SailServices::Never;
  o.tab_services = false;
  AppServices services(cfg, o);
  const RecordTable polar = services.polar_manager()->create_polar_data(nullptr, std::nullopt, false,
                                                                        Value("2025-09-15 00:00:00"), Value());
  EXPECT_GT(polar.num_rows(), 0u);
}

class OwnEcho : public LivePerformance {
 protected:
  OwnEcho() : LivePerformance(config_with_output()) {}
  static int port() {
    static const int p = test::free_udp_port();
    return p;
  }
  static std::string config_with_output() {
    return Json{{"performance", {{"output", "127.0.0.1:" + std::to_string(port())}}}}.dump();
  }
};

// The sentences sent to the session's own input come back and are dropped: they are neither
// logged, decoded nor stored, so the computed true wind never passes for the instruments'.
TEST_F(OwnEcho, PerformanceSentencesComingBackAreDropped) {
  DataSaving saving;
  std::vector<std::string> lines;
  std::mutex mutex;
  RecordingHooks hooks;
  hooks.nmea_console = [&](const std::string& l) {
    std::lock_guard lock(mutex);
    lines.push_back(l);
  };
  RecordingSession session(paths, nullptr, std::move(hooks));
  ASSERT_EQ(session.connect(options("echo", port())), ConnectOutcome::Connected);
  std::vector<std::string> messages = apparent_wind_race();
  messages.resize(40);
  for (const std::string& m : messages) {
    test::send_udp(port(), m);
    // The engine sends once a second of record time: give the clock time to move.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  wait_for(session, messages.size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && session.own_echoes_dropped() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.disconnect();
  EXPECT_GT(session.own_echoes_dropped(), 0u);
  EXPECT_EQ(session.summary().nmea_received, messages.size());
  const std::string log = test::read_file(session.nmea_log_path());
  EXPECT_FALSE(std::regex_search(log, std::regex("MWV,[0-9.]+,T,"))) << "an echoed true-wind sentence was logged";
  EXPECT_EQ(log.find("VPW"), std::string::npos);
  std::lock_guard lock(mutex);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "📤 Performance sentences sent to 127.0.0.1:" + std::to_string(port())),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "🌬️ True wind source: computed"), lines.end());
}

}  // namespace
}  // namespace skv
