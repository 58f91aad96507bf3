// The live performance engine: the cost of one decoded record on the listener thread, and of the
// best-VMG angles (remembered per configuration and wind-speed bin, and worked out afresh).
//
//   performance_bench --benchmark_filter=EngineUpdate
//   performance_bench --benchmark_filter=TargetAngles

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "core/record_table.h"
#include "performance/performance_engine.h"
#include "performance/performance_sentences.h"
#include "performance/target_angles.h"
#include "polar/polar_file_cache.h"

namespace skv {
namespace {

using performance::PerformanceEngine;

// Twenty configurations x 30 wind speeds x 181 angles = 108,600 cells, as the Polar Manager
// benchmarks use; speeds rise to a reach and fall off downwind.
std::shared_ptr<const polar::PolarSnapshot> twenty_configurations() {
  std::vector<std::string> conf;
  std::vector<double> tws, twa, speed;
  for (int c = 0; c < 20; ++c)
    for (int w = 1; w <= 30; ++w)
      for (int a = 0; a <= 180; ++a) {
        conf.push_back("Main+Sail" + std::to_string(c));
        tws.push_back(w);
        twa.push_back(a);
        const double r = a * 3.14159265358979 / 180.0;
        speed.push_back((0.3 + 0.01 * c) * w * (0.6 + 0.5 * std::sin(r * 0.9)) / (1.0 + 0.02 * w));
      }
  RecordTable t;
  t.add_column(Column::from_texts("sail_configuration", conf));
  t.add_column(Column::from_doubles("TWS_bin", tws));
  t.add_column(Column::from_doubles("TWA_bin", twa));
  t.add_column(Column::from_doubles("boat_speed", speed));
  return std::make_shared<const polar::PolarSnapshot>("polar_data.parquet", polar::FileIdentity{}, std::move(t));
}

// What an instrument network sends in a second, decoded once: boat speed, apparent wind, heading,
// heel, position speed, and the instruments' true wind now and then.
std::vector<std::pair<Record, std::string>> instrument_second() {
  NMEA1083ParserImpl decoder;
  std::vector<std::pair<Record, std::string>> out;
  for (const char* body : {"IIVHW,245.0,T,243.0,M,6.42,N,11.89,K", "IIVWR,32.5,L,15.2,N,7.8,M,28.2,K",
                           "IIHDG,243.1,0.5,E,1.5,E", "IIXDR,A,-18.5,D,ROLL,A,2.1,D,PITCH",
                           "IIMWV,327.5,R,15.2,N,A", "GPRMC,101500,A,4916.45,N,12311.12,W,6.9,241.0,010625,,,A",
                           "IIVWR,33.0,L,15.0,N,7.7,M,27.8,K", "IIVHW,245.5,T,243.5,M,6.45,N,11.95,K"}) {
    const std::string sentence = performance::with_checksum(body);
    out.emplace_back(*decoder.parse_line(sentence), sentence);
  }
  return out;
}

void BM_EngineUpdate(benchmark::State& state) {
  const auto snapshot = twenty_configurations();
  snapshot->index();  // parsed once when the polar file is first read, not per record
  performance::PerformanceSettings settings;
  settings.leeway_coefficient = 10;
  PerformanceEngine engine(settings, [&snapshot] { return snapshot; }, [] { return std::string("Main+Sail7"); });
  auto records = instrument_second();
  std::int64_t t = 1'700'000'000'000'000;
  std::size_t i = 0;
  for (auto _ : state) {
    auto& [record, sentence] = records[i];
    engine.update(record, Timestamp{t}, sentence);
    benchmark::DoNotOptimize(engine.damped_state());
    t += 100'000;  // ten records a second of record time
    if (++i == records.size()) i = 0;
  }
  // A rate on CPU time: the steady figure on a shared machine (500,000/s is 2 us a record).
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineUpdate)->Unit(benchmark::kMicrosecond);

void BM_TargetAnglesCached(benchmark::State& state) {
  const auto snapshot = twenty_configurations();
  snapshot->index();
  performance::TargetAngleCache cache;
  const std::string configuration = "Main+Sail7";
  const double winds[] = {11.8, 12.2, 12.6, 13.1};
  for (double w : winds) cache.find(snapshot, configuration, w);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.find(snapshot, configuration, winds[i]));
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetAnglesCached)->Unit(benchmark::kMicrosecond);

// A configuration and wind speed not seen before: 181 target-speed lookups.
void BM_TargetAnglesCold(benchmark::State& state) {
  const auto snapshot = twenty_configurations();
  const polar::TargetSpeedIndex& index = snapshot->index();
  int n = 0;
  for (auto _ : state) {
    const std::string configuration = "Main+Sail" + std::to_string(n % 20);
    benchmark::DoNotOptimize(performance::compute_target_angles(index, configuration, 4.3 + (n % 25)));
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetAnglesCold)->Unit(benchmark::kMicrosecond);

// The first lookup after a rebuilt polar file was read: its whole target-speed index is built too.
void BM_TargetAnglesColdNewPolar(benchmark::State& state) {
  const auto source = twenty_configurations();
  for (auto _ : state) {
    state.PauseTiming();
    auto snapshot = std::make_shared<const polar::PolarSnapshot>(source->path(), source->identity(), source->table());
    state.ResumeTiming();
    benchmark::DoNotOptimize(performance::compute_target_angles(snapshot->index(), "Main+Sail7", 12.3));
    state.PauseTiming();
    snapshot.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TargetAnglesColdNewPolar)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skv
