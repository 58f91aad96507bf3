// Manage Races figures, over 100 races of 100,000 rows each (a boat table with the recorder's
// datetime_log text and 20 value columns, and an AIS position table beside it):
//  - BM_FirstRefresh: listing the races with their time windows from cold (nothing cached):
//    every boat table is scanned by the engine, the files shared out over the cores. Must stay
//    under 1 s. Its CPU figure is the whole process's (all threads).
//  - BM_UnchangedRefresh: the same listing again with nothing changed: only sizes and
//    modification times are looked at. Must stay under 100 ms.
//  - BM_RefreshOneChanged: one race's table replaced between two listings (a recording going on).
//
// Races and rows: SKV_BENCH_RACES (default 100), SKV_BENCH_RACE_ROWS (default 100000).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "config/path_manager_impl.h"
#include "services/race_cleanup.h"
#include "storage/duckdb_handle.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

std::size_t env_or(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

const char* kValueColumns[] = {"heading_deg_true", "boat_speed", "twa", "tws", "awa", "aws", "tw_earthbased_angle",
                               "t_water_current_dir", "a_water_current_dir", "water_current_speed", "rudder_angle",
                               "heading", "sog", "cog", "rate_of_turn", "set_current_true_deg", "set_current_mag_deg",
                               "drift_current_kn", "roll_deg", "pitch_deg"};

void copy(const std::string& select, const fs::path& file) {
  fs::create_directories(file.parent_path());
  ddb::DuckConnection con;
  con.execute("COPY (" + select + ") TO " + ddb::quote_literal(file.string()) + " (FORMAT parquet, COMPRESSION snappy)");
}

// Written once per run: the races of a data folder.
struct Recordings {
  test::TempDir root;
  std::shared_ptr<PathManagerImpl> pm;
  std::size_t races = env_or("SKV_BENCH_RACES", 100);
  std::size_t rows = env_or("SKV_BENCH_RACE_ROWS", 100'000);

  Recordings() {
    pm = std::make_shared<PathManagerImpl>(test::make_config(root));
    std::string values;
    for (const char* c : kValueColumns) values += ", CASE WHEN i % 8 = 0 THEN random() * 20 END AS " + std::string(c);
    for (std::size_t r = 0; r < races; ++r) write_race(r, values, 0);
  }
  std::string race_name(std::size_t r) const { return "race_202509" + std::to_string(10 + r % 20) + "_" + std::to_string(100000 + r); }
  void write_race(std::size_t r, const std::string& values, int shift_seconds) const {
    const std::string start = "TIMESTAMP '2025-09-15 10:00:00' + INTERVAL " + std::to_string(r * 86400 + static_cast<std::size_t>(shift_seconds)) + " SECOND";
    const std::string stamp = "strftime(" + start + " + to_microseconds(i * 50000), '%Y-%m-%d %H:%M:%S.%f')";
    const std::string range = " FROM range(" + std::to_string(rows) + ") t(i)";
    copy("SELECT " + stamp + " AS datetime_log, '$IIVHW' AS code, 'inactive' AS maneuver_status" + values + range,
         fs::path(pm->get_boat_data_dir()) / race_name(r) / "nmea_data_parsed.parquet");
    copy("SELECT " + stamp + " AS datetime_log, 227000000 + i % 50 AS mmsi, 1 AS message_type, 47.0 + random() AS lat,"
         " -3.0 + random() AS lon, random() * 12 AS speed" + range,
         fs::path(pm->get_ais_data_dir()) / race_name(r) / "position_boats.parquet");
  }
};

Recordings& recordings() {
  static Recordings r;
  return r;
}

std::shared_ptr<spdlog::logger> quiet() {
  return std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
}

void BM_FirstRefresh(benchmark::State& state) {
  Recordings& rec = recordings();
  std::size_t listed = 0, windows = 0;
  for (auto _ : state) {
    RaceCleanup cleanup(rec.pm, quiet());
    const auto races = cleanup.list_races();
    listed = races.size();
    windows = 0;
    for (const auto& r : races) windows += r.window ? 1 : 0;
  }
  state.counters["races"] = static_cast<double>(listed);
  state.counters["with_window"] = static_cast<double>(windows);
}
// CPU: every thread's, the engine's included (the scans run on several threads).
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime();

void BM_UnchangedRefresh(benchmark::State& state) {
  Recordings& rec = recordings();
  RaceCleanup cleanup(rec.pm, quiet());
  cleanup.list_races();
  const std::size_t read_before = cleanup.windows().files_read();
  for (auto _ : state) benchmark::DoNotOptimize(cleanup.list_races());
  state.counters["files_read"] = static_cast<double>(cleanup.windows().files_read() - read_before);
}
BENCHMARK(BM_UnchangedRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RefreshOneChanged(benchmark::State& state) {
  Recordings& rec = recordings();
  RaceCleanup cleanup(rec.pm, quiet());
  cleanup.list_races();
  int shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rec.write_race(rec.races - 1, "", ++shift);
    state.ResumeTiming();
    benchmark::DoNotOptimize(cleanup.list_races());
  }
}
BENCHMARK(BM_RefreshOneChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace skv
