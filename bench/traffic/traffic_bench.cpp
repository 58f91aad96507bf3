// The traffic picture of a crowded anchorage: 500 vessels within 20 nm, each with a fresh
// report, and the own ship under way.
//  - BM_Snapshot/500: TrafficTracker::snapshot(), the whole table (dead reckoning, CPA/TCPA,
//    bearing rates, alerts, sorting), as the Traffic page takes it on its timer.
//  - BM_ComputeCpa/500: the geometry alone, compute_cpa() for each vessel.
//  - BM_OnAis: one decoded position report fed in (the listener thread's cost).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "traffic/traffic_tracker.h"

namespace skv::traffic {
namespace {

const Timestamp kNow = *parse_iso8601("2025-09-15T10:00:00");
const GeoPoint kHere{47.5, -3.2};

Record report(std::int64_t mmsi, GeoPoint p, double sog, double cog, Timestamp t) {
  return Record{{"datetime_log", format_datetime_us(t)}, {"mmsi", mmsi},       {"message_type", std::int64_t{1}},
                {"latitude", p.lat_deg},                  {"longitude", p.lon_deg}, {"speed", sog},
                {"course", cog},                          {"heading", std::int64_t{511}}, {"second", std::int64_t{7}}};
}

std::vector<Record> vessels(std::size_t n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> range(0.2, 20), angle(0, 359.9), speed(0, 25), age(0, 60);
  std::vector<Record> out;
  for (std::size_t i = 0; i < n; ++i) {
    const GeoPoint p = dead_reckon(kHere, Motion{range(rng), angle(rng)}, 1.0);
    const Timestamp t{kNow.us - static_cast<std::int64_t>(age(rng) * 1e6)};
    out.push_back(report(244000000 + static_cast<std::int64_t>(i), p, speed(rng), angle(rng), t));
  }
  return out;
}

void BM_Snapshot(benchmark::State& state) {
  TrafficTracker tracker;
  tracker.on_nmea(Record{{"datetime_log", format_datetime_us(kNow)}, {"latitude", kHere.lat_deg},
                         {"longitude", kHere.lon_deg}});
  tracker.on_nmea(Record{{"datetime_log", format_datetime_us(kNow)}, {"sog", 7.5}, {"cog", 215.0}});
  for (const auto& r : vessels(static_cast<std::size_t>(state.range(0)))) tracker.on_ais(r);
  std::int64_t step = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    // Ten snapshots a second over the ten seconds after the fix (the own fix stays fresh).
    const auto s = tracker.snapshot(Timestamp{kNow.us + (++step % 100) * 100'000});
    rows = s->rows.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Snapshot)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ComputeCpa(benchmark::State& state) {
  const ShipFix own{kHere, Motion{7.5, 215}, kNow};
  std::vector<ShipFix> targets;
  for (const auto& r : vessels(static_cast<std::size_t>(state.range(0))))
    targets.push_back(ShipFix{GeoPoint{r.get("latitude").as_double(), r.get("longitude").as_double()},
                              Motion{r.get("speed").as_double(), r.get("course").as_double()}, kNow});
  for (auto _ : state)
    for (const auto& t : targets) benchmark::DoNotOptimize(compute_cpa(own, t, kNow));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeCpa)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_OnAis(benchmark::State& state) {
  TrafficTracker tracker;
  const auto all = vessels(500);
  std::size_t i = 0;
  for (auto _ : state) tracker.on_ais(all[i++ % all.size()]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnAis);

}  // namespace
}  // namespace skv::traffic
