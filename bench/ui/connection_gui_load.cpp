// GUI-thread cost of a recording connection under load: the Connection tab (offscreen) records
// from loopback while a sender thread sends NMEA datagrams at a fixed rate; the GUI thread's CPU
// time and the lateness of a 10 ms timer (event-loop latency) are measured.
//
// Usage: connection_gui_load [rate_per_second=500] [seconds=10] [--save]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/console.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "udp_test_support.h"
#include "ui/tabs/connection_ui_impl.h"

namespace {

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rate = argc > 1 ? std::atoi(argv[1]) : 500;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const bool save = argc > 3 && std::strcmp(argv[3], "--save") == 0;
  QApplication app(argc, argv);
  skv::test::TempDir root;
  skv::test::make_config(root);
  skv::console::Capture quiet;  // keep standard output readable
  skv::StorageRouterImpl::set_data_saving_enabled(save);

  skv::ui::ConnectionUIImpl tab(nullptr, (root.path() / "data").string());
  std::atomic<long> records{0};
  tab.register_callback("data_received", [&](const skv::EventArgs&) { records++; });
  const int port = skv::test::free_udp_port();
  tab.server_input()->setText(QString("127.0.0.1:%1").arg(port));
  tab.server_ais_input()->setText(QString("127.0.0.1:%1").arg(skv::test::free_udp_port()));
  tab.file_name_input()->setText("load_race");
  tab.get_widget()->show();
  tab.toggle_connection();
  if (!tab.is_connected()) {
    std::fprintf(stderr, "could not connect\n");
    return 1;
  }

  const char* sentences[] = {"$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F", "$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*45",
                             "$IIMWV,045.0,R,12.5,N,A*2B", "$IIHDG,238.5,,,,*4B", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"};
  std::atomic<bool> stop{false};
  long sent = 0;
  std::thread sender([&] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    const long total = static_cast<long>(rate) * seconds;
    for (long i = 0; i < total && !stop; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / rate));
      const char* s = sentences[i % 5];
      ::sendto(fd, s, std::strlen(s), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
      ++sent;
    }
    ::close(fd);
  });

  std::vector<double> lateness_ms;
  QElapsedTimer clock;
  clock.start();
  qint64 expected = 10;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    lateness_ms.push_back(static_cast<double>(std::max<qint64>(0, now - expected)));
    expected = now + 10;
  });
  const double cpu0 = thread_cpu_seconds();
  probe.start();
  QTimer::singleShot(seconds * 1000 + 500, &app, &QApplication::quit);
  app.exec();
  const double cpu = thread_cpu_seconds() - cpu0;
  stop = true;
  sender.join();
  tab.toggle_connection();

  std::sort(lateness_ms.begin(), lateness_ms.end());
  auto pct = [&](double p) { return lateness_ms.empty() ? 0.0 : lateness_ms[static_cast<std::size_t>(p * (lateness_ms.size() - 1))]; };
  const double wall = seconds + 0.5;
  std::printf("rate %d/s for %d s, data saving %s\n", rate, seconds, save ? "on" : "off");
  std::printf("datagrams sent %ld, records delivered to the GUI thread %ld\n", sent, records.load());
  std::printf("GUI thread CPU: %.3f s over %.1f s (%.1f %% of one core)\n", cpu, wall, 100.0 * cpu / wall);
  std::printf("event-loop latency (10 ms timer lateness): median %.1f ms, p99 %.1f ms, max %.1f ms\n", pct(0.5),
              pct(0.99), lateness_ms.empty() ? 0.0 : lateness_ms.back());
  return 0;
}
