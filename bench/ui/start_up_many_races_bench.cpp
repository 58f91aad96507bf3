// Start-up of the main window over a data folder of 10,000 races, each with a small boat-data
// table: from construction to the window shown and its event loop free (BM_StartUp), and the time
// Manage Races then takes to list them all once its page is shown, with the event loop's longest
// stall meanwhile (BM_ManageRacesShown: counter max_stall_ms). Offscreen platform.
//
//   start_up_many_races_bench [--benchmark_filter=StartUp|ManageRacesShown]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "storage/storage_test_support.h"
#include "test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/race_cleanup_ui_impl.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// Ten thousand race folders; race_00000 is written once and the other 9,999 are file copies of it,
// so building the folder needs a single Parquet write.
constexpr int kRaces = 10'000;

// The data folder both benchmarks read, built once in main before QApplication exists and reached
// through g_world.
struct World {
  test::TempDir root;
  std::string config;
  World() {
    config = test::make_config(root);
    PathManagerImpl paths(config);
    const fs::path boat = paths.get_boat_data_dir();
    // Each race folder holds one boat-data table with a datetime_log column of two rows, an hour
    // and a half apart.
    const fs::path first = boat / "race_00000" / "nmea_data_parsed.parquet";
    fs::create_directories(first.parent_path());
    test::copy_to_parquet(
        "SELECT * FROM (VALUES ('2025-09-15 10:00:00'), ('2025-09-15 11:30:00')) t(datetime_log)", first.string());
    // Starts at 1 since race_00000 already exists; %05d gives race_00001 to race_09999.
    for (int r = 1; r < kRaces; ++r) {
      char name[32];
      std::snprintf(name, sizeof name, "race_%05d", r);
      fs::create_directories(boat / name);
      fs::copy_file(first, boat / name / "nmea_data_parsed.parquet");
    }
  }
};

// Set in main to the World on its stack and cleared after the run; the benchmarks dereference it,
// so they run only in between.
World* g_world = nullptr;

// Manual time: the timer covers construction, show and one processEvents pass; destruction at
// ui.reset() falls after SetIterationTime and is not counted.
void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto ui = std::make_unique<ui::MainUIImpl>(g_world->config, std::nullopt);
    ui->show();
    QApplication::processEvents();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    ui.reset();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Timed from the tab switch until the page stops listing; window construction and destruction sit
// between PauseTiming and ResumeTiming.
void BM_ManageRacesShown(benchmark::State& state) {
  double max_stall_ms = 0;
  std::size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto ui = std::make_unique<ui::MainUIImpl>(g_world->config, std::nullopt);
    ui->show();
    QApplication::processEvents();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    ui->tab_widget()->setCurrentIndex(ui->delete_race_tab_index());
    ui::RaceCleanupUIImpl* races = ui->race_cleanup_ui();
    qint64 last = timer.elapsed();
    // The first stall is whatever setCurrentIndex and race_cleanup_ui took before the loop ran: if
    // the switch blocks 120 ms, max_stall_ms starts at 120.
    max_stall_ms = std::max(max_stall_ms, static_cast<double>(last));
    // Events run in slices of at most 5 ms; the gap between two returns is a stall, and the loop
    // gives up after 600,000 ms if is_listing never turns false.
    while (races->is_listing() && timer.elapsed() < 600'000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      const qint64 now = timer.elapsed();
      max_stall_ms = std::max(max_stall_ms, static_cast<double>(now - last));
      last = now;
    }
    // Only the last iteration's count is reported, showing whether all 10,000 races were listed or
    // the time limit stopped it.
    listed = static_cast<std::size_t>(races->race_list()->count());
    state.PauseTiming();
    ui.reset();
    state.ResumeTiming();
  }
  state.counters["max_stall_ms"] = max_stall_ms;
  state.counters["races_listed"] = static_cast<double>(listed);
}
// Without UseManualTime, the library's own clock measures the span between the pause calls.
BENCHMARK(BM_ManageRacesShown)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace skv

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Runs before QApplication, so benchmark flags are taken out of argv first.
  benchmark::Initialize(&argc, argv);
  // Holds console output back while the folder is built and during the whole run, until main
  // returns.
  skv::console::Capture quiet;
  skv::World world;
  QApplication app(argc, argv);
  skv::g_world = &world;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Cleared before world is destroyed at the end of main.
  skv::g_world = nullptr;
  return 0;
}
