// Race recording storage figures:
//  - BM_AppendSustained: 5,000 records/s for 60 s into a table that already holds 1,000,000 rows,
//    through the write-behind appender with its production settings (journal on). Counters: rows
//    in the file versus rows accepted (lost must be 0), submit latency p99 and max (the listener
//    thread must never wait more than 1 ms), the CPU the storage side spent per 1,000 rows, and
//    the journal's bytes per row and forced writes.
//  - BM_AppendSustainedNoJournal: the same without the journal; the difference in
//    submitter_cpu_us_per_row and submit_p50_us is the journal's cost on the listener thread.
//  - BM_ReadBoatTable: reading a 1,000,000-row boat table into a RecordTable; rows/s and the
//    peak resident memory it added (run it alone, --benchmark_filter=Read: memory freed by an
//    earlier benchmark is reused and hides the figure).
//  - BM_WriteBoatTable / BM_SynchronousAppend: one whole-file write, and one append done the
//    old way (read, merge one row, write): the cost every record would pay without write-behind.
//
// Seconds of the sustained run: SKV_BENCH_APPEND_SECONDS (default 60).

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

constexpr std::size_t kRows = 1'000'000;

const std::vector<std::string>& double_columns() {
  static const std::vector<std::string> names = {
      "heading_deg_true", "boat_speed", "twa", "tws", "awa", "aws", "tw_earthbased_angle",
      "t_water_current_dir", "a_water_current_dir", "water_current_speed", "rudder_angle", "heading",
      "sog", "cog", "rate_of_turn", "set_current_true_deg", "set_current_mag_deg", "drift_current_kn",
      "roll_deg", "pitch_deg"};
  return names;
}

// A recorded race as the decoder leaves it: each row one sentence, two values set, the rest null.
RecordTable boat_table(std::size_t rows) {
  static const char* codes[] = {"$IIVHW", "$IIVWT", "$IIVWR", "$IIMWV", "$IIHDG", "$GPRMC", "$IIRSA", "$IIXDR"};
  std::vector<std::string> stamp(rows), code(rows), status(rows);
  const Timestamp t0 = from_civil(CivilTime{2025, 9, 15, 12, 0, 0, 0});
  for (std::size_t i = 0; i < rows; ++i) {
    stamp[i] = format_datetime_us(Timestamp{t0.us + static_cast<std::int64_t>(i) * 50'000});
    code[i] = codes[i % 8];
    status[i] = (i / 5000) % 10 == 0 ? "active" : "inactive";
  }
  RecordTable t;
  t.add_column(Column::from_texts("datetime_log", std::move(stamp)));
  t.add_column(Column::from_texts("code", std::move(code)));
  t.add_column(Column::from_texts("maneuver_status", std::move(status)));
  const auto& names = double_columns();
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::vector<double> v(rows, 0.0);
    std::vector<std::uint8_t> valid(rows, 0);
    for (std::size_t i = 0; i < rows; ++i)
      if ((i + c) % 10 < 2) {
        v[i] = static_cast<double>((i * 7 + c) % 3600) / 10.0;
        valid[i] = 1;
      }
    t.add_column(Column::from_doubles(names[c], std::move(v), std::move(valid)));
  }
  return t;
}

Record vhw_record(std::size_t i) {
  return Record{{"datetime_log", format_datetime_us(now_local())},
                {"heading_deg_true", static_cast<double>(i % 360)},
                {"boat_speed", 6.5},
                {"code", "$IIVHW"},
                {"maneuver_status", "inactive"}};
}

std::int64_t cpu_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return -1;
}

// Resets the kernel's peak-RSS mark so that VmHWM measures from here.
void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void append_sustained(benchmark::State& state, bool journal) {
  const char* env = std::getenv("SKV_BENCH_APPEND_SECONDS");
  const int seconds = env ? std::max(1, std::atoi(env)) : 60;
  constexpr int kRate = 5000;
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir dir;
    const std::string path = dir.file("race/nmea_data_parsed.parquet");
    {
      // A race this program has been recording: the table and its (emptied) journal.
      WriteBehindAppender setup;
      if (!setup.write_now(path, boat_table(kRows))) {
        state.SkipWithError("cannot write the starting table");
        return;
      }
    }
    state.ResumeTiming();

    WriteBehindOptions options;  // production settings
    options.journal = journal;
    WriteBehindAppender appender(options);
    std::vector<double> latency_us;
    latency_us.reserve(static_cast<std::size_t>(seconds) * kRate);
    std::size_t accepted = 0;
    double max_cpu_us = 0;
    int slow_waited = 0, slow_preempted = 0;
    const std::int64_t proc0 = cpu_ns(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t self0 = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    // 5 records every millisecond, paced against the start so that slips are caught up.
    for (int tick = 0; tick < seconds * 1000; ++tick) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(tick));
      for (int k = 0; k < kRate / 1000; ++k) {
        const RecordTable row = RecordTable::from_record(vhw_record(accepted));
        rusage ru0{}, ru1{};
        getrusage(RUSAGE_THREAD, &ru0);
        const std::int64_t c0 = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = appender.submit({path}, row);
        const auto t1 = std::chrono::steady_clock::now();
        const std::int64_t c1 = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
        getrusage(RUSAGE_THREAD, &ru1);
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        latency_us.push_back(us);
        max_cpu_us = std::max(max_cpu_us, static_cast<double>(c1 - c0) / 1e3);
        // Over 1 ms: did the thread wait (a voluntary switch: a lock or I/O) or was it only
        // preempted by the scheduler on a busy machine?
        if (us > 1000.0) {
          if (ru1.ru_nvcsw > ru0.ru_nvcsw) ++slow_waited;
          else ++slow_preempted;
        }
        if (ok) ++accepted;
      }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    appender.flush_file(path);
    const std::int64_t self_cpu = cpu_ns(CLOCK_THREAD_CPUTIME_ID) - self0;
    const std::int64_t storage_cpu = cpu_ns(CLOCK_PROCESS_CPUTIME_ID) - proc0 - self_cpu;
    const auto stats = appender.stats();

    state.PauseTiming();
    auto back = read_parquet(path);
    const double in_file = back ? static_cast<double>(back->num_rows()) : -1.0;
    std::sort(latency_us.begin(), latency_us.end());
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["lost"] = static_cast<double>(kRows + accepted) - in_file;
    state.counters["achieved_rate"] = static_cast<double>(accepted) / elapsed;
    state.counters["submit_p50_us"] = latency_us[latency_us.size() / 2];
    state.counters["submit_p99_us"] = latency_us[latency_us.size() * 99 / 100];
    state.counters["submit_max_us"] = latency_us.back();
    state.counters["over_1ms"] =
        static_cast<double>(latency_us.end() - std::upper_bound(latency_us.begin(), latency_us.end(), 1000.0));
    state.counters["over_1ms_waited"] = slow_waited;
    state.counters["over_1ms_preempted"] = slow_preempted;
    state.counters["submit_max_cpu_us"] = max_cpu_us;
    state.counters["flushes"] = static_cast<double>(stats.flushes);
    state.counters["flush_wall_s"] = static_cast<double>(stats.flush_wall_ns) / 1e9;
    state.counters["writer_thread_cpu_ms_per_1000_rows"] =
        static_cast<double>(stats.flush_cpu_ns) / 1e6 / (static_cast<double>(accepted) / 1000.0);
    state.counters["storage_cpu_ms_per_1000_rows"] =
        static_cast<double>(storage_cpu) / 1e6 / (static_cast<double>(accepted) / 1000.0);
    state.counters["submitter_cpu_us_per_row"] = static_cast<double>(self_cpu) / 1e3 / static_cast<double>(accepted);
    state.counters["journal_bytes_per_row"] = static_cast<double>(stats.journal_bytes) / static_cast<double>(accepted);
    state.counters["journal_syncs"] = static_cast<double>(stats.journal_syncs);
    state.ResumeTiming();
  }
}

void BM_AppendSustained(benchmark::State& state) { append_sustained(state, true); }
void BM_AppendSustainedNoJournal(benchmark::State& state) { append_sustained(state, false); }
BENCHMARK(BM_AppendSustained)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AppendSustainedNoJournal)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReadBoatTable(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = dir.file("nmea_data_parsed.parquet");
  {
    if (!write_parquet(boat_table(kRows), path)) {
      state.SkipWithError("cannot write the table");
      return;
    }
  }
  long peak_added_kb = 0;
  for (auto _ : state) {
    const long before = status_kb("VmRSS:");
    reset_peak_rss();
    auto t = read_parquet(path);
    const long peak = status_kb("VmHWM:");
    peak_added_kb = std::max(peak_added_kb, peak - before);
    if (!t || t->num_rows() != kRows) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  state.counters["peak_added_MB"] = static_cast<double>(peak_added_kb) / 1024.0;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReadBoatTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WriteBoatTable(benchmark::State& state) {
  test::TempDir dir;
  const RecordTable t = boat_table(kRows);
  for (auto _ : state)
    if (!write_parquet(t, dir.file("t.parquet"))) state.SkipWithError("write failed");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_WriteBoatTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SynchronousAppend(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = dir.file("t.parquet");
  if (!write_parquet(boat_table(kRows), path)) {
    state.SkipWithError("cannot write the table");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    std::lock_guard lock(parquet_thread_lock());
    auto t = read_parquet(path);
    t->append(RecordTable::from_record(vhw_record(i++)));
    if (!write_parquet(*t, path)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SynchronousAppend)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace skv
