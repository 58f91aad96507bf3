// Costs the crew can feel: the configuration string asked for on every displayed record, a
// history append (read-merge-write) once the file has grown, and a model training.

#include <benchmark/benchmark.h>

#include <random>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "sails/ai_maneuver_predictor_impl.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"

namespace {

using namespace skv;

// Members are built in declaration order: cfg needs root, paths needs cfg, and inventory needs
// paths. Reordering the members would break that chain.
struct Env {
  test::TempDir root;
  std::string cfg = test::make_config(root);
  PathManagerImpl paths{cfg};
  std::shared_ptr<JsonSailInventoryImpl> inventory = std::make_shared<JsonSailInventoryImpl>(paths);
  std::vector<std::string> ids;
  // Each sail gets its own angle window. For example, i = 3 gives 23 to 167 degrees. The ids are
  // kept in insertion order for set_active_sails.
  explicit Env(int sails) {
    for (int i = 0; i < sails; ++i) {
      auto s = std::make_unique<SailImpl>("Sail " + std::to_string(i), "foc");
      s->metadata()["angle_min_deg"] = 20 + i;
      s->metadata()["angle_max_deg"] = 170 - i;
      ids.push_back(inventory->add_sail(std::move(s)));
    }
  }
};

void BM_GetActiveConfiguration(benchmark::State& state) {
  console::Capture quiet;
  Env env(static_cast<int>(state.range(0)));
  SailConfigurationManagerImpl m(env.inventory, env.paths);
  // The sails are set inside a start/end maneuver pair before the loop, so only
  // get_active_configuration is timed.
  m.start_maneuver();
  m.set_active_sails(env.ids);
  m.end_maneuver();
  for (auto _ : state) benchmark::DoNotOptimize(m.get_active_configuration());
}
BENCHMARK(BM_GetActiveConfiguration)->Arg(3)->Arg(12);

void BM_HistoryAppend(benchmark::State& state) {
  console::Capture quiet;
  Env env(4);
  SailConfigurationManagerImpl m(env.inventory, env.paths);
  // The history is pre-filled with range(0) entries stamped 0 to n-1 µs, so every timed append
  // reads and rewrites a file that has already grown. Each of the 20 iterations grows it by one
  // more.
  for (std::int64_t i = 0; i < state.range(0); ++i) m.save_active_sails_to_parquet(Timestamp{i});
  for (auto _ : state) {
    m.save_active_sails_to_parquet(now_local());
  }
}
BENCHMARK(BM_HistoryAppend)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TrainModel(benchmark::State& state) {
  console::Capture quiet;
  Env env(6);
  std::mt19937 rng(5);
  RecordTable t;
  for (std::int64_t r = 0; r < state.range(0); ++r) {
    Record row;
    // The base duration is 20.000 to 24.999 s. Each set flag s then adds 10 + 5s seconds; for
    // example, flag 3 adds 25 s.
    double d = 20.0 + static_cast<double>(rng() % 5000) / 1000.0;
    row.push_back("maneuver_start_time", Timestamp{r * 3'600'000'000});
    row.push_back("maneuver_end_time", Timestamp{r * 3'600'000'000 + 60'000'000});
    std::vector<bool> flags;
    for (int s = 0; s < 12; ++s) {
      flags.push_back(rng() % 4 == 0);
      if (flags.back()) d += 10 + 5 * s;
    }
    row.push_back("maneuver_duration_seconds", d);
    for (int s = 0; s < 6; ++s) {
      // The twelve flags pair up per sail: even flag 2s is remove_sail_s and odd flag 2s+1 is
      // install_sail_s.
      row.push_back("remove_sail_" + std::to_string(s), static_cast<bool>(flags[static_cast<std::size_t>(2 * s)]));
      row.push_back("install_sail_" + std::to_string(s), static_cast<bool>(flags[static_cast<std::size_t>(2 * s + 1)]));
    }
    t.append_row(row);
  }
  // The file is written before the predictor is constructed, and training reads it from the
  // maneuver data path.
  write_parquet(t, env.paths.get_maneuver_data_file_path());
  AIManeuverPredictorImpl p(env.paths);
  for (auto _ : state) {
    const auto r = p.train_model(env.paths);
    if (!r.success) state.SkipWithError(r.message.c_str());
  }
}
BENCHMARK(BM_TrainModel)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
