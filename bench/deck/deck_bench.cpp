// The deck display under load: what one publish() costs the publisher, with and without
// displays connected, and what the server's own threads spend while 16 displays follow /live
// (two events a second each) and the publisher publishes 500 snapshots a second.
//
// BM_LiveLoad runs SKV_BENCH_DECK_SECONDS seconds (default 10).

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deck/deck_server.h"
#include "deck/deck_snapshot.h"
#include "../../tests/deck/raw_http.h"

namespace {

using namespace skv::deck;
using Clock = std::chrono::steady_clock;

const DeckLayout kLayout = {{"heading", "tws", "bsp"},
                            {"cog", "twd", "target_speed"},
                            {"sog", "twa", "percent_target_speed"},
                            {"empty", "awa", "empty"}};
const std::map<std::string, std::string> kLabels = {
    {"heading", "Heading"}, {"tws", "TWS"}, {"bsp", "BSP"}, {"cog", "COG"}, {"twd", "TWD"}, {"sog", "SOG"},
    {"twa", "TWA"}, {"awa", "AWA"}, {"target_speed", "Target Speed"}, {"percent_target_speed", "% Target Speed"}};

std::string realistic_snapshot(int i) {
  const std::string bsp = std::to_string(6 + (i % 10) / 10.0).substr(0, 3) + " kn";
  const std::map<std::string, std::string> texts = {
      {"heading", "359.0°"}, {"tws", "12.5 kn"}, {"bsp", bsp}, {"cog", "355.1°"}, {"twd", "317.0°"}, {"sog", "6.3 kn"},
      {"twa", "-42.0°"}, {"awa", "-28.3°"}, {"target_speed", "6.9 kn"}, {"percent_target_speed", "94.2%"}};
  const skv::Timestamp now = skv::now_local();
  return make_deck_snapshot(kLayout, kLabels, texts, skv::Timestamp{now.us - 400'000}, now);
}

// CPU seconds spent so far by this process's threads whose names start with "deck-" (the
// scheduler's nanosecond count: the clock-tick counts of /proc/.../stat are too coarse here).
double server_cpu_seconds() {
  double total = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return 0;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(base + "/comm"), comm);
    if (comm.rfind("deck-", 0) != 0) continue;
    double on_cpu_ns = 0;
    if (std::ifstream(base + "/schedstat") >> on_cpu_ns) total += on_cpu_ns / 1e9;
  }
  ::closedir(dir);
  return total;
}

// Displays that read /live on one thread and count the snapshots they receive.
class Displays {
 public:
  Displays(int port, int count) {
    for (int i = 0; i < count; ++i) {
      conns_.push_back(std::make_unique<test::RawConnection>(port));
      conns_.back()->send_all(test::get_request("/live"));
    }
    reader_ = std::thread([this] { read(); });
  }
  ~Displays() {
    stop_ = true;
    reader_.join();
  }
  std::uint64_t events() const { return total_.load(); }
  std::size_t closed() const { return closed_.load(); }

 private:
  void read() {
    std::vector<pollfd> fds;
    for (auto& c : conns_) fds.push_back({c->fd(), POLLIN, 0});
    std::vector<std::string> tails(conns_.size());
    char buf[65536];
    while (!stop_) {
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) {
          fds[i].fd = -1;
          ++closed_;
          continue;
        }
        // Snapshot events start with an "id:" line (pings carry none); a marker may straddle
        // two reads, so the last bytes of the previous read are looked at again.
        const std::string text = tails[i] + std::string(buf, static_cast<std::size_t>(n));
        total_ += test::count_of(text, "\nid: ");
        tails[i] = text.substr(text.size() > 4 ? text.size() - 4 : 0);
      }
    }
  }

  std::vector<std::unique_ptr<test::RawConnection>> conns_;
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::size_t> closed_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void BM_Publish(benchmark::State& state) {
  DeckServer server;
  if (!server.start({"127.0.0.1", 0})) {
    state.SkipWithError(server.last_error().c_str());
    return;
  }
  std::unique_ptr<Displays> displays;
  if (state.range(0) > 0) displays = std::make_unique<Displays>(server.address().port, static_cast<int>(state.range(0)));
  std::vector<std::string> snapshots;
  for (int i = 0; i < 64; ++i) snapshots.push_back(realistic_snapshot(i));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = snapshots[i++ & 63];  // the copy is the publisher's: it hands over its string
    server.publish(std::move(s));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Publish)->Arg(0)->Arg(16)->ArgName("displays");

void BM_LiveLoad(benchmark::State& state) {
  const char* env = std::getenv("SKV_BENCH_DECK_SECONDS");
  const double seconds = env ? std::atof(env) : 10.0;
  for (auto _ : state) {
    DeckServer server;
    if (!server.start({"127.0.0.1", 0})) {
      state.SkipWithError(server.last_error().c_str());
      return;
    }
    Displays displays(server.address().port, 16);
    const double cpu_before = server_cpu_seconds();
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    auto next = start;
    double publish_total_us = 0, publish_max_us = 0;
    std::uint64_t published = 0;
    int i = 0;
    while (next < until) {
      std::string s = realistic_snapshot(i++);
      const auto t0 = Clock::now();
      server.publish(std::move(s));
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      publish_total_us += us;
      publish_max_us = std::max(publish_max_us, us);
      ++published;
      next += std::chrono::microseconds(2000);  // 500 a second
      std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = server_cpu_seconds() - cpu_before;
    state.counters["publish_rate"] = static_cast<double>(published) / wall;
    state.counters["publish_us_mean"] = publish_total_us / static_cast<double>(published);
    state.counters["publish_us_max"] = publish_max_us;
    state.counters["server_cpu_pct"] = 100.0 * cpu / wall;
    state.counters["events_per_display_per_s"] = static_cast<double>(displays.events()) / 16.0 / wall;
    state.counters["displays_dropped"] = static_cast<double>(displays.closed());
  }
}
BENCHMARK(BM_LiveLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
