// Polar figures: the target-speed query the live screen makes for every decoded record, and the
// whole build from recorded races (read, combine, filters, aggregate, write).
//
//   polar_bench --benchmark_filter=TargetSpeed
//   polar_bench --benchmark_filter=CreatePolarData

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include "config/path_manager_impl.h"
#include "core/allocator_tuning.h"
#include "core/console.h"
#include "core/local_time.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_manager_impl.h"
#include "polar/model/polar_queries.h"
#include "polar/model/polar_table.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// The allocator as the programs set it up.
const bool kAllocatorTuned = (tune_allocator(), true);

// Owns a temporary root and a PathManagerImpl built from a config written there. The member order
// matters: root is declared first, so it is built before paths and destroyed after it.
struct DataFolder {
  test::TempDir root;
  std::unique_ptr<PathManagerImpl> paths;
  DataFolder() {
    // The capture lives only for the constructor body, so it covers just the path manager's setup.
    console::Capture quiet;
    paths = std::make_unique<PathManagerImpl>(test::make_config(root));
  }
};

// Five configurations x 55 wind speeds x 182 angles = 50,050 cells.
RecordTable large_polar() {
  // The rows are filled in nested order (configuration, then wind speed, then angle), so each
  // configuration takes a contiguous block of 55 x 182 = 10,010 rows.
  std::vector<std::string> conf;
  std::vector<double> tws, twa, speed;
  const char* names[] = {"Main+Code0", "Main+J1", "Main+J2", "Main+A2", "Main+A4"};
  for (const char* n : names)
    for (int w = 0; w < 55; ++w)
      for (int a = 0; a < 182; ++a) {
        conf.emplace_back(n);
        tws.push_back(w);
        twa.push_back(a);
        // The speed rises linearly with both bins. For example, Main+J1 at w = 10, a = 40 gives
        // 0.1 * 10 + 0.01 * 40 = 1.4.
        speed.push_back(0.1 * w + 0.01 * a);
      }
  // Four equal-length columns of 50,050 entries, named as the polar queries read them:
  // sail_configuration, TWS_bin, TWA_bin and boat_speed.
  RecordTable t;
  t.add_column(Column::from_texts("sail_configuration", conf));
  t.add_column(Column::from_doubles("TWS_bin", tws));
  t.add_column(Column::from_doubles("TWA_bin", twa));
  t.add_column(Column::from_doubles("boat_speed", speed));
  return t;
}

// The polar is saved through the store and queried through the manager. The file does not change
// while the loop runs, so each call costs the lookup plus whatever the manager does before it.
void BM_TargetSpeedUnchangedPolar(benchmark::State& state) {
  DataFolder folder;
  auto store = std::make_shared<ParquetPolarDataStorageImpl>(*folder.paths);
  store->save_data(large_polar(), "polar_data", "overwrite");
  // Only the paths and the polar store are given; the other two dependencies are null.
  PolarManagerImpl pm(*folder.paths, nullptr, store, nullptr);
  // Both target-speed benchmarks use seed 7 and draw twa then tws in the same order, so they run
  // the same 4,096 queries.
  std::mt19937 rng(7);
  // The queries reach past the table. Angles run from -180 to 180 while the bins hold 0 to 181,
  // and speeds go up to 60 while the bins stop at 54.
  std::uniform_real_distribution<double> twa(-180, 180), tws(0, 60);
  std::vector<std::pair<double, double>> queries(4096);
  for (auto& q : queries) q = {twa(rng), tws(rng)};
  pm.calculate_target_speed(40, 10, "Main+J1");  // first read
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask works because 4096 is a power of two, so the index cycles through the queries. For
    // example, i = 4097 picks query 1.
    const auto& q = queries[i++ & 4095];
    benchmark::DoNotOptimize(pm.calculate_target_speed(q.first, q.second, "Main+J1"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetSpeedUnchangedPolar);

// The lookup without the file check, to show what the check costs.
void BM_TargetSpeedIndexOnly(benchmark::State& state) {
  // The index is built straight from the in-memory table, with no store, file or manager involved.
  const polar::TargetSpeedIndex index(large_polar());
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> twa(-180, 180), tws(0, 60);
  std::vector<std::pair<double, double>> queries(4096);
  for (auto& q : queries) q = {twa(rng), tws(rng)};
  // The string is built once, so the timed loop constructs no string per call.
  const std::string configuration = "Main+J1";
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& q = queries[i++ & 4095];
    benchmark::DoNotOptimize(index.target_speed(q.first, q.second, configuration));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetSpeedIndexOnly);

// One race as the recorder writes it: one sentence per row, the other columns null.
RecordTable race_rows(std::size_t rows, std::int64_t start_us, std::mt19937& rng) {
  std::normal_distribution<double> noise(0, 0.15);
  std::vector<std::string> dt(rows), code(rows), status(rows);
  std::vector<double> bsp(rows), twa(rows), tws(rows), hdg(rows);
  // The validity masks start all zero. Each row then sets exactly one of the three masks, so every
  // other value column is null in that row.
  std::vector<std::uint8_t> bsp_v(rows, 0), wind_v(rows, 0), hdg_v(rows, 0);
  double wind_angle = 45, wind_speed = 12;
  for (std::size_t i = 0; i < rows; ++i) {
    // Rows are 100,000 µs apart, which is 10 rows a second, so 100,000 rows span 10,000 s.
    dt[i] = format_datetime_us(Timestamp{start_us + static_cast<std::int64_t>(i) * 100'000});
    // Only one block of 5,000 rows in ten is active. In 100,000 rows these are rows 45,000 to
    // 49,999 and 95,000 to 99,999.
    status[i] = (i / 5000) % 10 == 9 ? "active" : "inactive";
    // The flip also happens at i = 0, so the first row already sails at -45.
    if (i % 2000 == 0) wind_angle = -wind_angle;  // a tack every few minutes
    switch (i % 3) {
      case 0:
        code[i] = "$IIVHW";
        // With the wind at 12, the speed centres on 6.5 + 0.6 = 7.1.
        bsp[i] = 6.5 + 0.05 * wind_speed + noise(rng);
        bsp_v[i] = 1;
        break;
      case 1:
        code[i] = "$IIVWT";
        twa[i] = wind_angle + 5 * noise(rng);
        tws[i] = wind_speed + noise(rng);
        wind_v[i] = 1;
        break;
      default:
        code[i] = "$IIHDG";
        hdg[i] = 180 + noise(rng);
        hdg_v[i] = 1;
    }
  }
  RecordTable t;
  t.add_column(Column::from_texts("datetime_log", std::move(dt)));
  t.add_column(Column::from_texts("code", std::move(code)));
  t.add_column(Column::from_texts("maneuver_status", std::move(status)));
  // hdg, hdg_v, twa and wind_v are passed as lvalues because they are moved into later columns.
  // Moving them here would leave heading, tws and their masks empty.
  t.add_column(Column::from_doubles("heading_deg_true", hdg, hdg_v));
  t.add_column(Column::from_doubles("boat_speed", std::move(bsp), bsp_v));
  t.add_column(Column::from_doubles("twa", twa, wind_v));
  t.add_column(Column::from_doubles("tws", std::move(tws), std::move(wind_v)));
  t.add_column(Column::from_doubles("heading", std::move(hdg), std::move(hdg_v)));
  return t;
}

constexpr std::size_t kRaces = 10;

// Ten recorded races in a fresh data folder.
void record_races(DataFolder& folder, std::size_t rows, benchmark::State& state) {
  std::mt19937 rng(11);
  for (std::size_t r = 0; r < kRaces; ++r) {
    // The names run from race_20240610_100000 to race_20240619_100000, and each race starts on the
    // matching day at 10:00.
    const std::string race = "race_202406" + std::to_string(10 + r) + "_100000";
    const fs::path file = fs::path(folder.paths->get_boat_data_dir()) / race / "nmea_data_parsed.parquet";
    fs::create_directories(file.parent_path());
    const std::int64_t start = from_civil({2024, 6, static_cast<int>(10 + r), 10, 0, 0, 0}).us;
    // A failed write marks the benchmark as errored, but the loop still writes the remaining
    // races.
    if (!write_parquet(race_rows(rows, start, rng), file.string())) state.SkipWithError("cannot write races");
  }
}

// getrusage reports the process's peak resident size since it started, in kilobytes on Linux, so
// the division gives MB. The figure includes earlier benchmarks and setup.
double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Reading only: every race through the boat data store, as the build does.
void BM_ReadRecordedRaces(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  DataFolder folder;
  record_races(folder, rows, state);
  ParquetBoatDataStorageImpl boat(*folder.paths);
  for (auto _ : state) {
    auto t = boat.load_all_data_from_directory(folder.paths->get_boat_data_dir());
    benchmark::DoNotOptimize(t);
  }
  // Each iteration reads every race, so the items counted are kRaces * rows.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRaces * rows));
}
BENCHMARK(BM_ReadRecordedRaces)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The build alone, on the rows already in memory (no reading, no writing).
void BM_BuildFromTable(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  DataFolder folder;
  record_races(folder, rows, state);
  ParquetBoatDataStorageImpl boat(*folder.paths);
  // The table is loaded once before timing, and the build gets a pointer to it, so the figures
  // exclude reading and writing.
  const RecordTable data = *boat.load_all_data_from_directory(folder.paths->get_boat_data_dir());
  PolarManagerImpl pm(*folder.paths);
  polar::BuildTimings total;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pm.create_polar_data(&data, std::nullopt, false));
    // The phase times are read after each call and summed. They are then divided by the iteration
    // count and multiplied by 1e3 to be reported in ms.
    const auto b = pm.last_build_timings();
    total.combine += b.combine;
    total.filters += b.filters;
    total.aggregate += b.aggregate;
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRaces * rows));
  state.counters["combine_ms"] = total.combine / n * 1e3;
  state.counters["filters_ms"] = total.filters / n * 1e3;
  state.counters["aggregate_ms"] = total.aggregate / n * 1e3;
}
BENCHMARK(BM_BuildFromTable)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreatePolarData(benchmark::State& state) {
  const std::size_t races = kRaces, rows = static_cast<std::size_t>(state.range(0));
  DataFolder folder;
  record_races(folder, rows, state);
  auto boat = std::make_shared<ParquetBoatDataStorageImpl>(*folder.paths);
  auto store = std::make_shared<ParquetPolarDataStorageImpl>(*folder.paths);
  // Both stores are given here, so this manager's build reads the recorded races and writes the
  // polar, unlike the one above.
  PolarManagerImpl pm(*folder.paths, boat, store, nullptr);

  polar::BuildTimings total;
  std::size_t cells = 0;
  // Zero marks "not yet measured", so only the iteration right after malloc_trim sets first_build.
  double first_build = 0;
  // The first build starts without free heap memory, as in a program that has read nothing yet.
  malloc_trim(0);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const RecordTable t = pm.create_polar_data();
    if (first_build == 0) first_build = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The cell count is the number of rows the last build returned.
    cells = t.num_rows();
    const auto b = pm.last_build_timings();
    total.read += b.read;
    total.combine += b.combine;
    total.filters += b.filters;
    total.aggregate += b.aggregate;
    total.write += b.write;
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * races * rows));
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["first_build_ms"] = first_build * 1e3;
  state.counters["read_ms"] = total.read / n * 1e3;
  state.counters["combine_ms"] = total.combine / n * 1e3;
  state.counters["filters_ms"] = total.filters / n * 1e3;
  state.counters["aggregate_ms"] = total.aggregate / n * 1e3;
  state.counters["write_ms"] = total.write / n * 1e3;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_CreatePolarData)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace skv
