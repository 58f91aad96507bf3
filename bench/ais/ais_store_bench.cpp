// AIS recording figures:
//  - BM_AisReportsSustained: 1,000 decoded position reports/s through the AIS store into a race
//    whose position_boats table already holds 1,000,000 rows, with the write-behind appender on
//    its production settings, while a reader (the positions table's refresh) loads the table
//    every 5 s. Counters: rows in the file versus rows accepted (lost must be 0), save_data
//    latency p50/p99/max on the listener side, the reader's load time, rewrites done.
//  - BM_AisSaveThroughput: how many reports/s save_data itself accepts (queueing only).
//
// Seconds of the sustained run: SKV_BENCH_AIS_SECONDS (default 60).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ais/ais_parser_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "core/console.h"
#include "core/local_time.h"
#include "storage/parquet_io.h"
#include "test_support.h"

namespace skv {
namespace {

constexpr std::size_t kRows = 1'000'000;
constexpr int kRate = 1000;

const std::vector<std::string> kReports = {
    "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
    "!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C",
    "!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76",
    "!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76",
};

// A race's position_boats table as the store leaves it: 200 vessels reporting in turn.
RecordTable position_table(std::size_t rows) {
  std::vector<std::string> stamp(rows);
  std::vector<std::int64_t> mmsi(rows), type(rows), heading(rows), second(rows);
  std::vector<double> lat(rows), lon(rows), speed(rows), course(rows);
  const Timestamp t0 = from_civil(CivilTime{2025, 9, 15, 10, 0, 0, 0});
  for (std::size_t i = 0; i < rows; ++i) {
    // Rows are 10 ms apart, so the last of 1,000,000 rows falls 9,999.99 s after t0.
    stamp[i] = format_datetime_us(Timestamp{t0.us + static_cast<std::int64_t>(i) * 10'000});
    // i % 200 cycles through 200 MMSIs in turn; every fifth row has type 18, the rest type 1.
    mmsi[i] = 244000000 + static_cast<std::int64_t>(i % 200);
    type[i] = i % 5 == 0 ? 18 : 1;
    lat[i] = 47.5 + static_cast<double>(i % 1000) / 1e5;
    lon[i] = -122.3 - static_cast<double>(i % 777) / 1e5;
    speed[i] = static_cast<double>(i % 150) / 10.0;
    course[i] = static_cast<double>(i % 3600) / 10.0;
    heading[i] = static_cast<std::int64_t>(i % 360);
    second[i] = static_cast<std::int64_t>(i % 60);
  }
  RecordTable t;
  t.add_column(Column::from_texts("datetime_log", std::move(stamp)));
  t.add_column(Column::from_ints("mmsi", std::move(mmsi)));
  t.add_column(Column::from_ints("message_type", std::move(type)));
  t.add_column(Column::from_doubles("latitude", std::move(lat)));
  t.add_column(Column::from_doubles("longitude", std::move(lon)));
  t.add_column(Column::from_doubles("speed", std::move(speed)));
  t.add_column(Column::from_doubles("course", std::move(course)));
  t.add_column(Column::from_ints("heading", std::move(heading)));
  t.add_column(Column::from_ints("second", std::move(second)));
  return t;
}

// Sorts v in place and takes the sample at floor(size × p), clamped to the last one: 1,000 samples
// at p = 0.99 give index 990; an empty vector gives 0.
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

void BM_AisReportsSustained(benchmark::State& state) {
  const char* env = std::getenv("SKV_BENCH_AIS_SECONDS");
  // A non-numeric or non-positive value makes atoi give 0 or less, raised to 1 second.
  const int seconds = env ? std::max(1, std::atoi(env)) : 60;
  for (auto _ : state) {
    // Writing the million-row starting table is kept out of the timed region.
    state.PauseTiming();
    test::TempDir dir;
    const std::string race = "race_20250915_100000";
    const std::string file = (dir.path() / race / "position_boats.parquet").string();
    if (!write_parquet(position_table(kRows), file)) {
      state.SkipWithError("cannot write the starting table");
      return;
    }
    state.ResumeTiming();

    WriteBehindAppender appender;  // production settings
    // The reader opens its own store on the same folder but shares this appender, so its loads see
    // the table while the recording store's appends are still being written behind.
    ParquetAISBoatDataStorageImpl store(dir.str(), &appender);
    AISParserImpl parser;
    std::vector<double> save_us;
    // Reserving seconds × kRate slots keeps push_back from reallocating inside the timed save
    // loop, so no latency sample includes a vector growth.
    save_us.reserve(static_cast<std::size_t>(seconds) * kRate);
    std::size_t accepted = 0;
    std::atomic<bool> done{false};
    std::vector<double> load_ms;
    std::atomic<bool> reader_saw_short{false};
    // Published to the reader after each accepted save: a load that starts after N acceptances
    // must return at least kRows + N rows.
    std::atomic<std::size_t> accepted_shared{0};

    // The positions table refreshing while the race records.
    std::thread reader([&] {
      ParquetAISBoatDataStorageImpl view(dir.str(), &appender);
      while (!done.load()) {
        // Sleeps 5 s in 100 ms slices so that setting done ends the thread within about 100 ms
        // instead of a whole period.
        for (int i = 0; i < 50 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done.load()) break;
        const std::size_t before = accepted_shared.load();
        const auto t0 = std::chrono::steady_clock::now();
        auto t = view.load_data(race + "/position_boats");
        load_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // A failed load counts as a short one too; load_ms is filled only here and read by the
        // main thread only after join.
        if (!t || t->num_rows() < kRows + before) reader_saw_short = true;
      }
    });

    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < seconds * kRate; ++tick) {
      // Each tick waits for an absolute time, start + tick ms, rather than a fixed sleep, so a
      // slow save does not shift later ticks; the next reports go out without waiting until the
      // schedule is met again.
      std::this_thread::sleep_until(start + std::chrono::microseconds(tick * (1'000'000 / kRate)));
      // The four sentences are parsed in turn by tick % 4, outside the timed save.
      const RecordTable row = parser.process_data(kReports[static_cast<std::size_t>(tick) % kReports.size()]);
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = store.save_data(row, race + "/ais_data_parsed");
      save_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      if (ok) accepted_shared = ++accepted;
    }
    // Taken before done is set, so achieved_rate leaves out the reader's join and the store's
    // close.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    reader.join();
    // Closed before the stats and the read-back, so both reflect the store after close has run.
    store.close();
    const auto stats = appender.stats();

    state.PauseTiming();
    const auto back = read_parquet(file);
    // A failed read gives -1, which makes lost larger than every row expected, never zero.
    const double in_file = back ? static_cast<double>(back->num_rows()) : -1.0;
    state.counters["accepted"] = static_cast<double>(accepted);
    // Expected rows minus rows found: 1,000,000 seeded plus 60,000 accepted against 1,060,000 in
    // the file gives 0.
    state.counters["lost"] = static_cast<double>(kRows + accepted) - in_file;
    state.counters["achieved_rate"] = static_cast<double>(accepted) / elapsed;
    state.counters["save_p50_us"] = percentile(save_us, 0.5);
    state.counters["save_p99_us"] = percentile(save_us, 0.99);
    // Valid as the maximum only because the percentile calls above sorted save_us in place.
    state.counters["save_max_us"] = save_us.empty() ? 0 : save_us.back();
    state.counters["reader_loads"] = static_cast<double>(load_ms.size());
    // With p = 1.0 the index is clamped to size − 1, so this is the longest load.
    state.counters["reader_load_max_ms"] = percentile(load_ms, 1.0);
    state.counters["reader_missed_rows"] = reader_saw_short ? 1 : 0;
    state.counters["rewrites"] = static_cast<double>(stats.flushes);
    state.counters["rewrite_wall_s"] = static_cast<double>(stats.flush_wall_ns) / 1e9;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AisReportsSustained)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AisSaveThroughput(benchmark::State& state) {
  test::TempDir dir;
  console::Capture quiet;
  WriteBehindAppender appender;
  ParquetAISBoatDataStorageImpl store(dir.str(), &appender);
  AISParserImpl parser;
  std::vector<RecordTable> rows;
  // Parsed once before the loop, so the timed loop measures save_data alone.
  for (const auto& s : kReports) rows.push_back(parser.process_data(s));
  std::size_t i = 0;
  // Each iteration saves one of the pre-parsed rows in turn; a refusal marks the run as failed.
  for (auto _ : state)
    if (!store.save_data(rows[i++ % rows.size()], "race/ais_data_parsed")) state.SkipWithError("refused");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // Closed after the loop ends, so close is not part of the measured time.
  store.close();
}
BENCHMARK(BM_AisSaveThroughput)->Iterations(200000)->UseRealTime();

}  // namespace
}  // namespace skv
