// The Polar Manager tab under a large polar: 20 configurations x 30 wind speeds x 181 angles
// (108,600 cells). A filter change (figure rebuilt from the polar and painted at the canvas's
// size), the detailed Sailect grid (built and painted whole), and "Select All" over 600 boxes
// (counter runs_per_click: the filter handling runs once per click). Offscreen platform.
//
// The filter changes paint the canvas as the screen does (lines rasterised over a kept background);
// Render paints the figure through QPainter alone, as images and the command line do.
//
//   polar_ui_bench [--benchmark_filter=FilterChange|SailectDetailed|SelectAll|Render]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_manager_impl.h"
#include "polar/model/polar_table.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "ui/charts/polar_renderer.h"
#include "ui/tabs/polar_manager_ui_impl.h"

namespace skv {
namespace {

RecordTable polar_table(int configurations, int wind_speeds, int angles) {
  std::vector<std::string> conf;
  std::vector<double> tws, twa, speed;
  for (int c = 0; c < configurations; ++c) {
    const std::string name = "Main+J" + std::to_string(c);
    for (int w = 0; w < wind_speeds; ++w)
      for (int a = 0; a < angles; ++a) {
        conf.push_back(name);
        tws.push_back(4 + w);
        twa.push_back(a);
        speed.push_back(2 + 0.3 * (4 + w) * std::sin(a * 3.14159 / 200) + 0.01 * c);
      }
  }
  RecordTable t;
  t.add_column(Column::from_texts(polar::kSailConfiguration, conf));
  t.add_column(Column::from_doubles(polar::kTwsBin, tws));
  t.add_column(Column::from_doubles(polar::kTwaBin, twa));
  t.add_column(Column::from_doubles(polar::kBoatSpeed, speed));
  return t;
}

struct Tab {
  test::TempDir root;
  std::unique_ptr<PathManagerImpl> paths;
  std::shared_ptr<PolarManagerImpl> manager;
  std::unique_ptr<ui::PolarManagerUIImpl> tab;
  Tab(int configurations, int wind_speeds, int angles) {
    console::Capture quiet;
    paths = std::make_unique<PathManagerImpl>(test::make_config(root));
    write_parquet(polar_table(configurations, wind_speeds, angles), paths->get_polar_data_file_path());
    manager = std::make_shared<PolarManagerImpl>(*paths, std::make_shared<ParquetBoatDataStorageImpl>(*paths),
                                                 std::make_shared<ParquetPolarDataStorageImpl>(*paths));
    tab = std::make_unique<ui::PolarManagerUIImpl>(nullptr, paths->get_data_dir(), manager);
    tab->get_widget()->resize(1400, 900);
    tab->get_widget()->show();
    QApplication::processEvents();
  }
};

void paint(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  w->render(&image);
  benchmark::DoNotOptimize(image.constBits());
}

// One box unchecked or checked again: figure from the (cached) polar, then painted.
void BM_FilterChange(benchmark::State& state) {
  Tab t(20, 30, 181);
  auto* box = t.tab->sail_rows().back().second;
  for (auto _ : state) {
    box->setChecked(!box->isChecked());
    paint(t.tab->plot_canvas());
  }
  state.counters["series"] = static_cast<double>(
      dynamic_cast<const charts::PolarFigureContent*>(t.tab->plot_canvas()->content().get())->figure().series.size());
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One wind speed in the middle of the list unchecked or checked again: a line of every
// configuration comes or goes, so nothing drawn before it can be kept.
void BM_FilterChangeWindSpeed(benchmark::State& state) {
  Tab t(20, 30, 181);
  auto* box = t.tab->tws_rows()[15].second;
  for (auto _ : state) {
    box->setChecked(!box->isChecked());
    paint(t.tab->plot_canvas());
  }
}
BENCHMARK(BM_FilterChangeWindSpeed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// "Deselect All" then "Select All" on the 20 configurations, each painted: one iteration is two
// filter changes, from all 600 lines to none and back.
void BM_FilterChangeSelectAll(benchmark::State& state) {
  Tab t(20, 30, 181);
  for (auto _ : state) {
    t.tab->select_all_sails(false);
    paint(t.tab->plot_canvas());
    t.tab->select_all_sails(true);
    paint(t.tab->plot_canvas());
  }
}
BENCHMARK(BM_FilterChangeSelectAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The polar figure alone painted at 600 x 600 (all 600 series).
void BM_RenderPolar600Series(benchmark::State& state) {
  Tab t(20, 30, 181);
  const polar::PolarFigure figure = t.manager->create_polar_plot_figure();
  QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    charts::draw_polar_figure(p, QRectF(0, 0, 600, 600), figure);
  }
  state.counters["series"] = static_cast<double>(figure.series.size());
}
BENCHMARK(BM_RenderPolar600Series)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The detailed grid of every configuration and wind speed: max-BSP table, grid, header and
// the whole body (181 rows, 2,500 px) painted.
void BM_SailectDetailed(benchmark::State& state) {
  Tab t(20, 30, 181);
  t.tab->toggle_granularity();
  t.tab->toggle_canvas();
  std::vector<std::string> all;
  for (const auto& [name, row] : t.tab->sail_rows()) all.push_back(name);
  std::vector<double> tws;
  for (const auto& [v, box] : t.tab->tws_rows()) tws.push_back(v);
  for (auto _ : state) {
    t.tab->display_max_bsp_table(std::nullopt, tws, all);
    paint(t.tab->sailect_table()->header());
    paint(t.tab->sailect_canvas());
  }
  state.counters["rows"] = static_cast<double>(t.tab->sailect_canvas()->height());
}
BENCHMARK(BM_SailectDetailed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// "Deselect All" / "Select All" over 600 configuration boxes.
void BM_SelectAll600Boxes(benchmark::State& state) {
  Tab t(600, 1, 10);
  bool on = false;
  int clicks = 0;
  const int before = t.tab->filter_handling_runs();
  for (auto _ : state) {
    t.tab->select_all_sails(on);
    on = !on;
    ++clicks;
  }
  state.counters["runs_per_click"] = static_cast<double>(t.tab->filter_handling_runs() - before) / clicks;
}
BENCHMARK(BM_SelectAll600Boxes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace skv

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
