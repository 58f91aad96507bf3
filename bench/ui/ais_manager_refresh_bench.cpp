// Refresh cost of the AIS Manager tab on a long race: a position_boats table of 2,000,000 rows
// (12 hours at about 46 reports/s from 100 vessels, the columns the store writes), 5 vessels
// followed. The tab runs offscreen with its own inventory on a scratch data folder.
//  - BM_UpdateAisTable: update_ais_table(), the refresh after every check-box change, warm:
//    the race's summary is already built (the file unchanged since the previous refresh).
//  - BM_SyncRecordedList: sync_recorded_list(), the recorded list with its freshness suffixes.
//  - BM_AroundUsList: the known list in "AIS Around Us" mode (every MMSI heard).
//  - BM_UpdateAisTableFirst / BM_SyncRecordedListFirst: the first refresh of the race (at
//    start-up, or after the file was rewritten): the summary is built from the whole file.
//  - BM_UpdateAisTableAfterAppend: the refresh after the write-behind appender added a batch of
//    460 reports (10 s of the race) to the file: only those are scanned. The append itself is
//    not timed.
//  - BM_WholeTableRead: what a refresh costs when it reads the whole table and reduces it in
//    memory (read_parquet + build_ais_position_rows), for comparison.
// Counter peak_rss_mb: growth of the process's peak resident memory over one call, measured
// once before the timed runs (the table is written by a child process, so the parent starts
// small; the peak is reset through /proc/self/clear_refs).
//
// Vessels: SKV_BENCH_AIS_VESSELS (default 100; 10 puts half the table under the 5 followed).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "ais/ais_positions_cache.h"
#include "ais/ais_positions_table.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/json_file.h"
#include "core/local_time.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"
#include "ui/folder_services.h"
#include "ui/tabs/ais_manager_ui_impl.h"

namespace skv {
namespace {

constexpr std::size_t kRows = 2'000'000;
constexpr int kFollowed = 5;

int vessels() {
  const char* env = std::getenv("SKV_BENCH_AIS_VESSELS");
  return env ? std::max(kFollowed, std::atoi(env)) : 100;
}

std::int64_t mmsi_of(int vessel) { return 227000000 + vessel; }

// Reports of the race's vessels in turn, from row `first` on, stamped from `start` at the race's
// rate (21.6 ms apart); the same columns and kinds as the stored ones.
RecordTable reports(std::size_t first, std::size_t n, int n_vessels, Timestamp start) {
  std::vector<std::string> stamp(n);
  std::vector<std::int64_t> mmsi(n), type(n), heading(n), second(n);
  std::vector<double> lat(n), lon(n), speed(n), course(n);
  std::vector<std::uint8_t> heading_valid(n, 1), second_valid(n, 1);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = first + k;
    stamp[k] = format_datetime_us(Timestamp{start.us + static_cast<std::int64_t>(k) * 21'600});
    mmsi[k] = mmsi_of(static_cast<int>(i % static_cast<std::size_t>(n_vessels)));
    type[k] = i % 7 == 0 ? 27 : (i % 3 == 0 ? 1 : 18);
    lat[k] = 47.5 + static_cast<double>(i % 1000) / 1e4;
    lon[k] = -3.2 - static_cast<double>(i % 777) / 1e4;
    speed[k] = static_cast<double>(i % 150) / 10.0;
    course[k] = static_cast<double>(i % 3600) / 10.0;
    heading[k] = static_cast<std::int64_t>(i % 360);
    second[k] = static_cast<std::int64_t>(i % 60);
    if (type[k] == 27) heading_valid[k] = second_valid[k] = 0;  // long-range reports carry neither
  }
  RecordTable t;
  t.add_column(Column::from_texts("datetime_log", std::move(stamp)));
  t.add_column(Column::from_ints("mmsi", std::move(mmsi)));
  t.add_column(Column::from_ints("message_type", std::move(type)));
  t.add_column(Column::from_doubles("latitude", std::move(lat)));
  t.add_column(Column::from_doubles("longitude", std::move(lon)));
  t.add_column(Column::from_doubles("speed", std::move(speed)));
  t.add_column(Column::from_doubles("course", std::move(course)));
  t.add_column(Column::from_ints("heading", std::move(heading), std::move(heading_valid)));
  t.add_column(Column::from_ints("second", std::move(second), std::move(second_valid)));
  return t;
}

void write_race(const std::string& path, int n_vessels) {
  const RecordTable t = reports(0, kRows, n_vessels, Timestamp{now_local().us - 12LL * 3600 * kMicrosPerSecond});
  std::string err;
  if (!write_parquet(t, path, &err)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), err.c_str());
    std::exit(1);
  }
}

// Peak resident memory (VmHWM) and current (VmRSS), in kB.
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

double peak_growth_mb(const std::function<void()>& fn) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = status_kb("VmRSS:");
  fn();
  const long peak = status_kb("VmHWM:");
  return before < 0 || peak < 0 ? -1.0 : static_cast<double>(peak - before) / 1024.0;
}

struct World {
  test::TempDir root;
  std::string data_dir;
  std::string position_boats;
  std::vector<std::string> followed;
  std::unique_ptr<ui::AISManagerUIImpl> tab;
  double table_peak_mb = 0, recorded_peak_mb = 0, around_peak_mb = 0, whole_peak_mb = 0;
  std::size_t appended = kRows;  // rows of the race so far
};
World* g_world = nullptr;

// Before any thread exists: the 2,000,000 rows are built in a child, so this process never
// holds them.
void write_files(World& w) {
  test::make_config(w.root, R"({"mmsi": 227000099})");
  w.data_dir = (w.root.path() / "data").string();
  const PathManagerImpl paths((std::filesystem::path(w.data_dir) / "config.json").string());
  w.position_boats = (std::filesystem::path(paths.get_ais_data_dir()) / "race_bench" / "position_boats.parquet").string();
  std::filesystem::create_directories(std::filesystem::path(w.position_boats).parent_path());

  const int n = vessels();
  const pid_t child = fork();
  if (child == 0) {
    write_race(w.position_boats, n);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);

  Json entries = Json::array();
  for (int v = 0; v < 20; ++v) {
    Json e = Json::object();
    std::string id = "v", name = "Yacht ";  // appended, not concatenated: GCC 12 warns wrongly on that
    id += std::to_string(v);
    name += std::to_string(v);
    e["id"] = id;
    e["mmsi"] = std::to_string(mmsi_of(v * n / 20));
    e["vessel_name"] = name;
    e["metadata"] = Json{{"add_date", "2025-01-01 10:00:00"}};
    entries.push_back(std::move(e));
  }
  const std::string inventory = Json{{"ais_entries", entries}}.dump(2);
  test::write_file(std::filesystem::path(w.data_dir) / "json" / "ais_inventory.json", inventory);
}

void build_tab(World& w) {
  w.tab = std::make_unique<ui::AISManagerUIImpl>(
      nullptr, test::folder_services((std::filesystem::path(w.data_dir) / "config.json").string(),
                                     AppServices::SailServices::Never, true));
  w.tab->set_active_ais_race_folder("race_bench");
  ui::LazyListModel* known = w.tab->known_model();
  for (int v = 0; v < kFollowed; ++v) {
    const int row = known->row_of(QString("v%1").arg(v * 3).toStdString());
    if (row >= 0) known->setData(known->index(row), Qt::Checked, Qt::CheckStateRole);
  }
  w.followed = w.tab->get_selected_recorded_entries();
  if (w.followed.size() != kFollowed || w.tab->positions_table()->rowCount() != kFollowed) {
    std::fprintf(stderr, "setup: %zu followed, %d rows shown\n", w.followed.size(), w.tab->positions_table()->rowCount());
    std::exit(1);
  }

  w.table_peak_mb = peak_growth_mb([&] { w.tab->update_ais_table(); });
  w.recorded_peak_mb = peak_growth_mb([&] { w.tab->sync_recorded_list(); });
  w.around_peak_mb = peak_growth_mb([&] {
    w.tab->toggle_ais_list_mode();
    w.tab->toggle_ais_list_mode();
  });
  w.whole_peak_mb = peak_growth_mb([&] {
    auto t = read_parquet(w.position_boats);
    benchmark::DoNotOptimize(build_ais_position_rows(w.followed, *w.tab->get_ais_inventory(), &*t, now_local()));
  });
}

// CPU time of every thread of the process (the engine scans on its own threads), in ms.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs the refresh and adds the CPU time of all threads per refresh: on a loaded machine the
// wall-clock time says more about the other programs than about this one.
void timed(benchmark::State& state, const std::function<void()>& refresh) {
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) refresh();
  state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu0) / static_cast<double>(state.iterations());
}

void BM_UpdateAisTable(benchmark::State& state) {
  timed(state, [] { g_world->tab->update_ais_table(); });
  state.counters["rows_shown"] = g_world->tab->positions_table()->rowCount();
  state.counters["peak_rss_mb"] = g_world->table_peak_mb;
}
BENCHMARK(BM_UpdateAisTable)->Unit(benchmark::kMillisecond);

void BM_SyncRecordedList(benchmark::State& state) {
  timed(state, [] { g_world->tab->sync_recorded_list(); });
  state.counters["items"] = g_world->tab->recorded_list()->count();
  state.counters["peak_rss_mb"] = g_world->recorded_peak_mb;
}
BENCHMARK(BM_SyncRecordedList)->Unit(benchmark::kMillisecond);

void BM_AroundUsList(benchmark::State& state) {
  g_world->tab->toggle_ais_list_mode();
  timed(state, [] { g_world->tab->update_ais_list(); });
  state.counters["vessels_heard"] = g_world->tab->known_model()->rowCount();
  state.counters["peak_rss_mb"] = g_world->around_peak_mb;
  g_world->tab->toggle_ais_list_mode();
}
BENCHMARK(BM_AroundUsList)->Unit(benchmark::kMillisecond);

void BM_UpdateAisTableFirst(benchmark::State& state) {
  timed(state, [] {
    AisPositionsCache::instance().clear();
    g_world->tab->update_ais_table();
  });
  state.counters["rows_shown"] = g_world->tab->positions_table()->rowCount();
}
BENCHMARK(BM_UpdateAisTableFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SyncRecordedListFirst(benchmark::State& state) {
  timed(state, [] {
    AisPositionsCache::instance().clear();
    g_world->tab->sync_recorded_list();
  });
}
BENCHMARK(BM_SyncRecordedListFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateAisTableAfterAppend(benchmark::State& state) {
  constexpr std::size_t kBatch = 460;
  WriteBehindAppender& appender = WriteBehindAppender::instance();
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard pl(parquet_thread_lock());
      appender.submit(WriteBehindTarget{g_world->position_boats},
                      reports(g_world->appended, kBatch, vessels(), now_local()));
      appender.flush_file(g_world->position_boats);
    }
    g_world->appended += kBatch;
    state.ResumeTiming();
    g_world->tab->update_ais_table();
  }
  state.counters["rows_shown"] = g_world->tab->positions_table()->rowCount();
}
BENCHMARK(BM_UpdateAisTableAfterAppend)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WholeTableRead(benchmark::State& state) {
  for (auto _ : state) {
    auto t = read_parquet(g_world->position_boats);
    benchmark::DoNotOptimize(
        build_ais_position_rows(g_world->followed, *g_world->tab->get_ais_inventory(), &*t, now_local()));
  }
  state.counters["peak_rss_mb"] = g_world->whole_peak_mb;
}
BENCHMARK(BM_WholeTableRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace skv

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  skv::World world;
  skv::write_files(world);
  QApplication app(argc, argv);
  skv::console::Capture quiet;  // the path manager's DEBUG lines
  skv::build_tab(world);
  skv::g_world = &world;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  skv::g_world = nullptr;
  world.tab.reset();  // widgets go before the application
  return 0;
}
