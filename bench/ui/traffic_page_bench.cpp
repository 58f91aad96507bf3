// The Traffic page in a crowded anchorage: 500 vessels within 20 nm, a few of them close, the
// own ship under way. Everything here runs on the GUI thread once a second.
//  - BM_DrawTrafficPlot/N: one frame of the relative plot, drawn into a 600 x 600 image (the
//    figure's natural size), with N targets.
//  - BM_PageRefresh/N: TrafficUIImpl::refresh() with the page shown: the tracker's snapshot,
//    alerts and title, the list updated in place and a new plot handed to the canvas (its paint
//    is the frame above).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <random>

#include "traffic/traffic_tracker.h"
#include "ui/charts/traffic_plot_renderer.h"
#include "ui/tabs/traffic_ui_impl.h"

namespace {

using namespace skv;

const Timestamp kNow = *parse_iso8601("2025-09-15T10:00:00");
const traffic::GeoPoint kHere{47.5, -3.2};

void anchorage(traffic::TrafficTracker& tracker, std::size_t n) {
  tracker.on_nmea(Record{{"datetime_log", format_datetime_us(kNow)}, {"latitude", kHere.lat_deg},
                          {"longitude", kHere.lon_deg}, {"sog", 7.5}, {"cog", 35.0}});
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> angle(0, 359.9), speed(0, 25), age(0, 60);
  std::exponential_distribution<double> range(0.3);  // most of them within a few miles
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = traffic::dead_reckon(kHere, traffic::Motion{0.2 + std::min(range(rng), 20.0), angle(rng)}, 1.0);
    const Timestamp t{kNow.us - static_cast<std::int64_t>(age(rng) * 1e6)};
    const auto mmsi = static_cast<std::int64_t>(244000000 + i);
    tracker.on_ais(Record{{"datetime_log", format_datetime_us(t)}, {"mmsi", mmsi}, {"message_type", std::int64_t{5}},
                           {"shipname", "VESSEL " + std::to_string(i)}});
    tracker.on_ais(Record{{"datetime_log", format_datetime_us(t)}, {"mmsi", mmsi}, {"message_type", std::int64_t{1}},
                           {"latitude", p.lat_deg}, {"longitude", p.lon_deg}, {"speed", speed(rng)},
                           {"course", angle(rng)}, {"heading", std::int64_t{511}}, {"second", std::int64_t{7}}});
  }
}

void BM_DrawTrafficPlot(benchmark::State& state) {
  traffic::TrafficTracker tracker;
  anchorage(tracker, static_cast<std::size_t>(state.range(0)));
  const auto figure = ui::make_traffic_plot(*tracker.snapshot(kNow), charts::PlotOrientation::CourseUp);
  QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    charts::TrafficPlotRenderer::draw(p, QRectF(0, 0, 600, 600), figure);
  }
  state.counters["drawn"] = static_cast<double>(charts::TrafficPlotRenderer::layout(QRectF(0, 0, 600, 600), figure).marks.size());
}
BENCHMARK(BM_DrawTrafficPlot)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PageRefresh(benchmark::State& state) {
  ServiceSet services;
  services.traffic = std::make_shared<traffic::TrafficTracker>();
  ui::TrafficUIImpl page(nullptr, services);
  page.refresh_timer()->stop();
  anchorage(*services.traffic, static_cast<std::size_t>(state.range(0)));
  page.get_widget()->resize(1280, 760);
  page.get_widget()->show();
  std::int64_t second = 0;
  page.set_clock([&] { return Timestamp{kNow.us + second * 1000000}; });
  for (auto _ : state) {
    // Each refresh a second later, as on the timer (ages, ranges and times change), within the
    // own fix's 30 s.
    second = (second + 1) % 25;
    page.refresh();
  }
  state.counters["rows"] = page.table()->rowCount();
}
BENCHMARK(BM_PageRefresh)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
