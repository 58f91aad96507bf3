// A race recorded from a TCP multiplexer: 5,000 NMEA lines a second for 60 s, sent by a loopback
// server in pieces of a few lines (some cut mid-line), into a race whose table already holds
// 1,000,000 rows, through a real recording session with data saving on: TCP receiver, line
// splitter, decoder wrapper, raw log, storage router, write-behind appender, Parquet file.
// Counters: lines sent, received, rows lost (rows expected in the file minus rows there), raw-log
// entries lost, how long the last lines took to arrive after the sender stopped (drain_ms), the
// rate achieved and the CPU the process spent per 1,000 lines.
//
// Seconds of the sustained run: SKV_BENCH_TCP_SECONDS (default 60; bench/run's short mode sets 3).

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "acquisition/nmea1083_parser_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "recording/recording_session.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "tcp_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

constexpr std::size_t kStartRows = 1'000'000;
constexpr int kRate = 5000;

const char* const kLines[] = {
    "$IIVHW,245.1,T,,M,6.42,N,11.89,K*48",
    "$IIVHW,245.2,T,,M,6.43,N,11.91,K*43",
    "$IIVHW,245.3,T,,M,6.44,N,11.93,K*47",
    "$IIVHW,245.4,T,,M,6.45,N,11.95,K*47",
};

// A recorded race as the session leaves it: decoded VHW rows, maneuver state stamped.
RecordTable starting_table(std::size_t rows) {
  NMEA1083ParserImpl decoder;
  RecordTable t;
  for (std::size_t i = 0; i < rows; ++i) {
    std::optional<Record> r = decoder.parse_line(kLines[i % 4]);
    if (!r) continue;
    r->set("maneuver_status", "inactive");
    t.append_row(*r);
  }
  return t;
}

std::int64_t process_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::size_t log_entries(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string l; std::getline(in, l);) n += l.size() > 11 && l[2] == ':' && l[5] == ':' && l.compare(8, 3, " - ") == 0;
  return n;
}

void BM_TcpSustained(benchmark::State& state) {
  const char* env = std::getenv("SKV_BENCH_TCP_SECONDS");
  const int seconds = env ? std::max(1, std::atoi(env)) : 60;
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir root;
    PathManagerImpl paths(test::make_config(root));
    const std::string race = "bench_race";
    const fs::path table = fs::path(paths.get_boat_data_dir()) / race / "nmea_data_parsed.parquet";
    if (!write_parquet(starting_table(kStartRows), table.string())) {
      state.SkipWithError("cannot write the starting table");
      return;
    }
    console::Capture quiet;
    StorageRouterImpl::set_data_saving_enabled(true);
    test::TcpTestServer server;
    RecordingSession session(paths, nullptr, RecordingHooks{});
    RecordingOptions o;
    o.nmea_server = "tcp://127.0.0.1:" + std::to_string(server.port());
    o.ais_server = "127.0.0.1:0";
    o.race_name = race;
    o.check_folder = (root.path() / "logs").string();
    if (session.connect(o) != ConnectOutcome::Connected || !server.accept_client()) {
      state.SkipWithError("the session did not connect");
      return;
    }
    state.ResumeTiming();

    // Every 2 ms the lines due by then, in one send; every seventh send stops in the middle of
    // its last line, whose rest goes with the next one.
    const std::int64_t cpu0 = process_cpu_ns();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    std::string pending;
    const std::uint64_t total = static_cast<std::uint64_t>(seconds) * kRate;
    for (int tick = 1; sent < total; ++tick) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(2 * tick));
      const auto due = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(tick) * 2 * kRate / 1000);
      for (; sent < due; ++sent) {
        pending += kLines[sent % 4];
        pending += sent % 3 == 0 ? "\n" : "\r\n";
      }
      std::size_t cut = pending.size();
      if (tick % 7 == 0 && cut > 10) cut -= 10;
      if (!server.send_all(std::string_view(pending).substr(0, cut))) {
        state.SkipWithError("the receiver hung up");
        return;
      }
      pending.erase(0, cut);
    }
    if (!pending.empty()) server.send_all(pending);
    const auto sent_at = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(sent_at - start).count();
    // Drained: everything sent has been received (or nothing more came for 10 s).
    std::uint64_t last = 0;
    auto last_change = std::chrono::steady_clock::now();
    while (session.summary().nmea_received < sent) {
      const std::uint64_t now = session.summary().nmea_received;
      if (now != last) {
        last = now;
        last_change = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - last_change > std::chrono::seconds(10)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto drained_at = std::chrono::steady_clock::now();
    session.disconnect();  // writes every queued row
    const std::int64_t cpu = process_cpu_ns() - cpu0;

    state.PauseTiming();
    StorageRouterImpl::set_data_saving_enabled(false);
    const RecordingSummary s = session.summary();
    const double in_file = static_cast<double>(parquet_row_count(table.string()).value_or(0));
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["received"] = static_cast<double>(s.nmea_received);
    state.counters["lost"] = static_cast<double>(kStartRows + sent) - in_file;
    state.counters["log_lost"] = static_cast<double>(sent) - static_cast<double>(log_entries(session.nmea_log_path()));
    state.counters["achieved_rate"] = static_cast<double>(sent) / elapsed;
    state.counters["drain_ms"] = std::chrono::duration<double, std::milli>(drained_at - sent_at).count();
    state.counters["cpu_ms_per_1000_lines"] = static_cast<double>(cpu) / 1e6 / (static_cast<double>(sent) / 1000.0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TcpSustained)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace skv
