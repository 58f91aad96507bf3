// Start-up of the main window over a data folder whose AIS inventory holds 300,000 vessels (a
// 66 MB file) or whose sail inventory holds 100,000 sails: from construction to the window shown
// and its event loop free (BM_StartUpAisInventory, BM_StartUpSailInventory). The AIS inventory is
// read off the GUI thread: BM_AisInventoryListed is the time from construction until the AIS
// Manager lists every vessel, the event loop running meanwhile (counter max_stall_ms: its longest
// stall after the window showed). Then the time the page that lists them takes to come to the
// front, drawn (BM_AisManagerShown, BM_SailManagerShown). Offscreen platform. The files are
// written once, as the program writes them (two-space indent, pure ASCII).
//
//   start_up_large_inventories_bench [--benchmark_filter=StartUp|Listed|Shown]
//   start_up_large_inventories_bench --write-data DIR   (DIR/ais and DIR/sails: data folders
//       holding the two inventories, for the program itself: bench/app/startup_time.sh build 9 DIR/ais)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/ais_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_impl.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

constexpr int kVessels = 300'000;
constexpr int kSails = 100'000;

const std::array<const char*, 30> kWords = {
    "NORTHERN", "SPIRIT", "OCEAN",  "STAR",    "SEA",     "BREEZE",  "ATLANTIC", "WIND",     "BLUE",    "HORIZON",
    "GOLDEN",   "DAWN",   "SILVER", "WAVE",    "MARIE",   "LOUISE",  "ANNA",     "KRISTINA", "NORDIC",  "EXPRESS",
    "PACIFIC",  "GRACE",  "ARCTIC", "SUN",     "VIKING",  "PRIDE",   "EMERALD",  "CORAL",    "MISTRAL", "SIROCCO"};

std::string uuid_text(std::mt19937_64& rng) {
  char text[40];
  const std::uint64_t a = rng(), b = rng();
  std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx", static_cast<unsigned long long>(a >> 32),
                static_cast<unsigned long long>((a >> 16) & 0xffff), static_cast<unsigned long long>(a & 0xfff),
                static_cast<unsigned long long>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

// Vessels of several countries with names of one to three words, some numbered, each added on
// its own day; half carry a note beside the add date.
std::string ais_inventory_text() {
  std::mt19937_64 rng(7);
  const std::array<int, 8> mids = {227, 228, 244, 211, 235, 232, 219, 257};
  std::string out = "{\n  \"add_date\": \"2025-09-15 18:41:43\",\n  \"ais_entries\": [\n";
  out.reserve(70'000'000);
  char line[160];
  for (int i = 0; i < kVessels; ++i) {
    std::string name = kWords[rng() % kWords.size()];
    for (std::uint64_t w = rng() % 3; w > 0; --w) (name += ' ') += kWords[rng() % kWords.size()];
    if (rng() % 10 < 3) (name += ' ') += std::to_string(1 + rng() % 99);
    out += "    {\n      \"id\": \"" + uuid_text(rng) + "\",\n";
    std::snprintf(line, sizeof line, "      \"mmsi\": \"%d%06d\",\n", mids[i % mids.size()], i);
    out += line;
    out += "      \"vessel_name\": \"" + name + "\",\n      \"metadata\": {\n";
    std::snprintf(line, sizeof line, "        \"add_date\": \"2025-%02d-%02d %02d:%02d:%02d\"",
                  static_cast<int>(1 + rng() % 12), static_cast<int>(1 + rng() % 28), static_cast<int>(rng() % 24),
                  static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    out += line;
    if (rng() % 2 == 0) out += ",\n        \"note\": \"seen off the island\"";
    out += i + 1 < kVessels ? "\n      }\n    },\n" : "\n      }\n    }\n";
  }
  out += "  ]\n}";
  return out;
}

std::string sail_inventory_text() {
  std::mt19937_64 rng(11);
  const std::array<const char*, 6> types = {"g\\u00e9nois", "grand-voile", "spi", "foc", "tourmentin", "code 0"};
  const std::array<const char*, 4> makers = {"North", "Incidence", "Delta Voiles", "Quantum"};
  std::string out = "[\n";
  out.reserve(32'000'000);
  char text[512];
  for (int i = 0; i < kSails; ++i) {
    const char* type = types[rng() % types.size()];
    const std::string year = rng() % 2 ? std::to_string(2005 + rng() % 20) : "null";
    std::snprintf(text, sizeof text,
                  "  {\n    \"id\": \"%s\",\n    \"name\": \"%s %d\",\n    \"sail_type\": \"%s\",\n"
                  "    \"area\": %.1f,\n    \"manufacturer\": \"%s\",\n    \"year\": %s,\n"
                  "    \"usage_seconds\": %.1f,\n    \"metadata\": {\n      \"angle_min_deg\": %d,\n"
                  "      \"angle_max_deg\": %d\n    }\n  }%s\n",
                  uuid_text(rng).c_str(), type, i, type, 5.0 + static_cast<double>(rng() % 1450) / 10.0,
                  makers[rng() % makers.size()], year.c_str(), static_cast<double>(rng() % 3'000'000),
                  static_cast<int>(rng() % 60), static_cast<int>(90 + rng() % 91), i + 1 < kSails ? "," : "");
    out += text;
  }
  out += "]";
  return out;
}

struct World {
  test::TempDir ais_root, sail_root;
  std::string ais_config, sail_config;
  World() {
    ais_config = test::make_config(ais_root);
    test::write_file(PathManagerImpl(ais_config).get_ais_inventory_file_path(), ais_inventory_text());
    sail_config = test::make_config(sail_root);
    test::write_file(PathManagerImpl(sail_config).get_sail_inventory_file_path(), sail_inventory_text());
  }
};

World* g_world = nullptr;

void start_up(benchmark::State& state, const std::string& config) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto ui = std::make_unique<ui::MainUIImpl>(config, std::nullopt);
    ui->show();
    QApplication::processEvents();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    ui.reset();
  }
}

// Runs the event loop until the AIS Manager lists every vessel; the longest stall meanwhile.
double until_listed(ui::MainUIImpl& ui, const QElapsedTimer& timer) {
  double max_stall_ms = 0;
  qint64 last = timer.elapsed();
  while (ui.ais_manager_ui()->known_model()->rowCount() < kVessels && timer.elapsed() < 600'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 now = timer.elapsed();
    max_stall_ms = std::max(max_stall_ms, static_cast<double>(now - last));
    last = now;
  }
  return max_stall_ms;
}

// The page of the inventory brought to the front once the window is up and the inventory
// listed, until drawn.
void page_shown(benchmark::State& state, const std::string& config, QWidget* (*page_of)(ui::MainUIImpl&),
                bool wait_listed) {
  for (auto _ : state) {
    auto ui = std::make_unique<ui::MainUIImpl>(config, std::nullopt);
    ui->show();
    QApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    if (wait_listed) until_listed(*ui, waited);
    QWidget* page = page_of(*ui);
    QElapsedTimer timer;
    timer.start();
    ui->tab_widget()->setCurrentWidget(page);
    page->repaint();
    QApplication::processEvents();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    ui.reset();
  }
}

void BM_StartUpAisInventory(benchmark::State& state) { start_up(state, g_world->ais_config); }
BENCHMARK(BM_StartUpAisInventory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_StartUpSailInventory(benchmark::State& state) { start_up(state, g_world->sail_config); }
BENCHMARK(BM_StartUpSailInventory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_AisInventoryListed(benchmark::State& state) {
  double max_stall_ms = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto ui = std::make_unique<ui::MainUIImpl>(g_world->ais_config, std::nullopt);
    ui->show();
    QApplication::processEvents();
    max_stall_ms = std::max(max_stall_ms, until_listed(*ui, timer));
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    ui.reset();
  }
  state.counters["max_stall_ms"] = max_stall_ms;
}
BENCHMARK(BM_AisInventoryListed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_AisManagerShown(benchmark::State& state) {
  page_shown(
      state, g_world->ais_config, [](ui::MainUIImpl& ui) { return ui.ais_manager_ui()->get_widget(); }, true);
}
BENCHMARK(BM_AisManagerShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SailManagerShown(benchmark::State& state) {
  page_shown(
      state, g_world->sail_config, [](ui::MainUIImpl& ui) { return ui.sail_manager_ui()->get_widget(); }, false);
}
BENCHMARK(BM_SailManagerShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace skv

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-data") {
    const std::filesystem::path dir(argv[2]);
    skv::test::write_file(dir / "ais" / "json" / "ais_inventory.json", skv::ais_inventory_text());
    skv::test::write_file(dir / "sails" / "json" / "sail_inventory.json", skv::sail_inventory_text());
    return 0;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  skv::console::Capture quiet;
  skv::World world;
  QApplication app(argc, argv);
  skv::g_world = &world;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  skv::g_world = nullptr;
  return 0;
}
