// Race Analysis on a long race: opening it up to the first drawn charts and track, a zoom or pan
// redraw of the strip charts (beside the same on a short race), and `skelvane-cli race report`.
//
// The race is the model boat's lifelike race at 10 Hz, three instrument sentences a tick and a
// position a tick: SKV_BENCH_ANALYSIS_ROWS instrument rows (default 1,000,000, about nine hours).
// It is written once into a scratch data folder before the benchmarks run.
//
// Own main: a QGuiApplication (offscreen) for the chart rendering.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/race_loader.h"
#include "analysis/synthetic_race.h"
#include "config/path_manager_interface.h"
#include "core/console.h"
#include "services/app_services.h"
#include "test_support.h"
#include "ui/charts/strip_chart_renderer.h"
#include "ui/charts/track_renderer.h"
#include "ui/tabs/race_analysis_ui_impl.h"

namespace {

namespace fs = std::filesystem;
using namespace skv;

// The page's canvases at the size they get in a 1600 x 1000 window.
constexpr int kChartsWidth = 1100, kChartsHeight = 620, kTrackSide = 460;

struct BenchData {
  test::TempDir root;
  std::string config;
  std::unique_ptr<AppServices> services;
  std::size_t rows = 0;
  std::shared_ptr<const ui::OpenedRace> long_race, short_race;
};
BenchData* g_data = nullptr;

std::size_t wanted_rows() {
  if (const char* v = std::getenv("SKV_BENCH_ANALYSIS_ROWS")) return std::max<std::size_t>(1000, std::strtoull(v, nullptr, 10));
  return 1'000'000;
}

// What the page draws: the default channels, every maneuver marked.
charts::StripChartFigure figure_of(const ui::OpenedRace& race, std::int64_t start, std::int64_t end) {
  charts::StripChartFigure f;
  f.start_us = start;
  f.end_us = end;
  f.cursor_us = start + (end - start) / 3;
  const auto& s = race.analysis.series;
  for (const ui::ChannelChoice& c : ui::channel_choices()) {
    if (!c.shown_by_default) continue;
    charts::StripPanel p;
    p.title = c.label;
    p.reference = c.reference;
    p.series.push_back({c.label, s.time, s[c.main], &race.decimator(c.main), c.rgb, false});
    if (c.dashed) p.series.push_back({"target", s.time, s[*c.dashed], &race.decimator(*c.dashed), 0xff7f0e, true});
    f.panels.push_back(std::move(p));
  }
  for (const auto& m : race.analysis.maneuvers)
    f.marks.push_back({m.time_us, m.type == analysis::ManeuverType::Tack ? charts::StripMarkKind::Tack : charts::StripMarkKind::Gybe});
  return f;
}

void draw_charts(const charts::StripChartFigure& f) {
  QImage image(kChartsWidth, kChartsHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  charts::StripChartRenderer::draw(p, QRectF(0, 0, kChartsWidth, kChartsHeight), f);
}

std::shared_ptr<const ui::OpenedRace> open(const std::string& race) {
  std::string error;
  auto a = analysis::RaceLoader(analysis::race_sources(g_data->services->services())).open(race, error);
  if (!a) throw std::runtime_error(error);
  return std::make_shared<const ui::OpenedRace>(std::move(*a));
}

// Opening: reading the race, the engine over every row, maneuvers, legs, the decimators, and the
// first drawing of the strip charts and of the track.
void BM_OpenRaceToFirstCharts(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double read_ms = 0, index_ms = 0, charts_ms = 0, track_ms = 0;
  analysis::LoadTimings phases, sum;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::string error;
    auto a = analysis::RaceLoader(analysis::race_sources(g_data->services->services())).open("race_long", error, &phases);
    sum.read += phases.read;
    sum.engine += phases.engine;
    sum.maneuvers += phases.maneuvers;
    if (!a) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto t1 = Clock::now();
    const auto race = std::make_shared<const ui::OpenedRace>(std::move(*a));
    const auto t2 = Clock::now();
    const auto& s = race->analysis.series;
    draw_charts(figure_of(*race, s.time.front(), s.time.back()));
    const auto t3 = Clock::now();
    QImage track(kTrackSide, kTrackSide, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter p(&track);
      charts::TrackFigure tf;
      tf.track = &race->analysis.track;
      tf.cursor = 0;
      charts::TrackRenderer::draw(p, QRectF(0, 0, kTrackSide, kTrackSide), tf);
    }
    benchmark::DoNotOptimize(track.bits());
    const auto t4 = Clock::now();
    read_ms += ms(t1 - t0);
    index_ms += ms(t2 - t1);
    charts_ms += ms(t3 - t2);
    track_ms += ms(t4 - t3);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(g_data->rows);
  // Where the time goes: reading and analysing, the decimators, the first charts, the track.
  state.counters["analyse_ms"] = read_ms / n;
  state.counters["read_ms"] = sum.read * 1e3 / n;
  state.counters["engine_ms"] = sum.engine * 1e3 / n;
  state.counters["maneuvers_legs_ms"] = sum.maneuvers * 1e3 / n;
  state.counters["decimators_ms"] = index_ms / n;
  state.counters["charts_ms"] = charts_ms / n;
  state.counters["track_ms"] = track_ms / n;
}
BENCHMARK(BM_OpenRaceToFirstCharts)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A redraw after a zoom or a pan: windows from the whole race down to two minutes, and pans
// across it, one redraw per iteration.
void redraw(benchmark::State& state, const ui::OpenedRace& race) {
  const auto& s = race.analysis.series;
  const std::int64_t first = s.time.front(), last = s.time.back(), span = last - first;
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  for (std::int64_t w = span; w >= 120'000'000; w = w * 4 / 5) windows.emplace_back(first + (span - w) / 2, first + (span + w) / 2);
  const std::int64_t pan_w = std::min<std::int64_t>(span, 3'600'000'000LL);
  for (int k = 0; k < 20; ++k) {
    const std::int64_t start = first + (span - pan_w) * k / 19;
    windows.emplace_back(start, start + pan_w);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [a, b] = windows[i++ % windows.size()];
    draw_charts(figure_of(race, a, b));
  }
}
void BM_ZoomPanRedraw(benchmark::State& state) { redraw(state, *g_data->long_race); }
BENCHMARK(BM_ZoomPanRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ZoomPanRedraw_1000Rows(benchmark::State& state) { redraw(state, *g_data->short_race); }
BENCHMARK(BM_ZoomPanRedraw_1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command-line report of the long race, as a crew would run it (a process of its own).
void BM_CliRaceReport(benchmark::State& state) {
  const fs::path cli = fs::read_symlink("/proc/self/exe").parent_path() / "skelvane-cli";
  if (!fs::exists(cli)) {
    state.SkipWithError("skelvane-cli is not built beside the benchmark");
    return;
  }
  std::vector<std::string> args{cli.string(), "--config", g_data->config, "race", "report", "race_long"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("skelvane-cli race report failed");
      return;
    }
  }
}
BENCHMARK(BM_CliRaceReport)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void prepare(BenchData& d) {
  d.config = test::make_config(d.root);
  d.services = std::make_unique<AppServices>(d.config, AppServices::Options{AppServices::SailServices::Never, false, nullptr});
  const auto& paths = *d.services->services().paths;
  const Timestamp start{from_civil({2025, 6, 14, 10, 0, 0, 0}).us};
  d.rows = wanted_rows();
  constexpr double kRateHz = 10.0;
  const double hours = static_cast<double>(d.rows) / 3.0 / kRateHz / 3600.0;
  const auto long_race = test::race_tables(test::lifelike_race(start, hours, kRateHz));
  const auto short_race = test::race_tables(test::lifelike_race(start, 1000.0 / 3.0 / 3600.0, 1.0));
  if (!test::write_race(paths.get_boat_data_dir(), paths.get_pos_data_dir(), "race_long", long_race) ||
      !test::write_race(paths.get_boat_data_dir(), paths.get_pos_data_dir(), "race_short", short_race) ||
      !write_parquet(test::model_polar_table(), paths.get_polar_data_file_path()))
    throw std::runtime_error("cannot write the benchmark races");
  d.rows = long_race.boat.num_rows();
  d.long_race = open("race_long");
  d.short_race = open("race_short");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  skv::console::Capture quiet;
  BenchData data;
  g_data = &data;
  prepare(data);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_data = nullptr;
  return 0;
}
