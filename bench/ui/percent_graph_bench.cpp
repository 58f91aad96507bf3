// One frame of the Navigation tab's percent-of-target graph, drawn into a 600 x 400 image (the
// figure's natural size), for five minutes of history at 1, 10, 100 and 500 percents a second.
// The decimation to pixel columns keeps the frame's cost nearly flat as the rate grows.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <deque>

#include "ui/charts/percent_target_renderer.h"

namespace {

using namespace skv::charts;

std::deque<PercentPoint> history(int per_second, skv::Timestamp now) {
  std::deque<PercentPoint> h;
  const long n = 300L * per_second;
  for (long i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / per_second;
    h.push_back({skv::Timestamp{now.us - kPercentHistorySpanUs + static_cast<std::int64_t>(t * 1e6)},
                 95.0 + 10.0 * std::sin(t / 20.0) + 3.0 * std::sin(t * 3.1)});
  }
  return h;
}

void BM_DrawPercentGraph(benchmark::State& state) {
  const skv::Timestamp now = skv::from_civil(skv::CivilTime{2025, 9, 15, 10, 5, 0, 0});
  const auto h = history(static_cast<int>(state.range(0)), now);
  QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    PercentTargetRenderer::draw(p, QRectF(0, 0, 600, 400), PercentTargetFigure{&h, now});
  }
  state.counters["points"] = static_cast<double>(h.size());
}
BENCHMARK(BM_DrawPercentGraph)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Decimate(benchmark::State& state) {
  const skv::Timestamp now = skv::from_civil(skv::CivilTime{2025, 9, 15, 10, 5, 0, 0});
  const auto h = history(static_cast<int>(state.range(0)), now);
  for (auto _ : state) benchmark::DoNotOptimize(decimate_to_columns(h, skv::Timestamp{now.us - kPercentHistorySpanUs}, now, 498));
}
BENCHMARK(BM_Decimate)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // fonts for the labels
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
