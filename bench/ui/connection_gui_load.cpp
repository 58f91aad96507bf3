// GUI-thread cost of a recording connection under load. The main window (offscreen) records from
// loopback with the Navigation tab shown while a sender thread sends a realistic mix of NMEA
// sentences (VHW, VWT, MWV true and relative, HDG, RMC, GLL, VBW, MWD) at a fixed rate; every
// decoded record goes through the window to the Navigation tab, which computes the target speed
// from an imported polar and draws its graph. Measured: the GUI thread's CPU time, the lateness
// of a 10 ms timer (event-loop latency), how long a record takes from its decoding on the
// listener thread to its cells on screen, the graph's repaints, and the resident memory at the end.
//
// Usage: connection_gui_load [rate_per_second=500] [seconds=60] [--save] [--connection-only]
//                            [--after=S] [--switch-tabs]
//   --save             data saving on (every record is also appended to the race's Parquet file)
//   --connection-only  the Connection tab alone, as before the Navigation tab existed
//   --after=S          go on measuring S seconds after the sender stops (a flood's aftermath)
//   --switch-tabs      every 250 ms another thread asks for a tab switch (Navigation and
//                      Connection in turn) as a click would: measured from the request to the
//                      new page painted, separately while sending and after
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/local_time.h"
#include "polar/polar_manager_impl.h"
#include "recording/recording_session.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "ui/folder_services.h"
#include "udp_test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/tabs/navigation_ui_impl.h"

namespace {

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// "$<body>*hh" with the body's checksum.
std::string sentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  std::string out;  // appended piecewise: GCC 12 warns falsely on "$" + body + tail
  out.reserve(body.size() + 4);
  out.push_back('$');
  out.append(body).append(tail);
  return out;
}

// The i-th sentence of the mix: nine kinds in turn, values drifting as on a real leg.
std::string mix(long i) {
  const double t = static_cast<double>(i) / 500.0;
  const double bsp = 6.4 + 0.4 * std::sin(t / 7.0);
  const double twa = 42.0 + 4.0 * std::sin(t / 11.0);
  const double tws = 12.0 + 1.5 * std::sin(t / 13.0);
  const double hdg = std::fmod(359.0 + 3.0 * std::sin(t / 5.0) + 360.0, 360.0);
  char b[160];
  switch (i % 9) {
    case 0: std::snprintf(b, sizeof b, "IIVHW,%.1f,T,,M,%.2f,N,%.2f,K", hdg, bsp, bsp * 1.852); break;
    case 1: std::snprintf(b, sizeof b, "IIVWT,%.1f,L,%.1f,N,%.1f,M,%.1f,K", twa, tws, tws * 0.514, tws * 1.852); break;
    case 2: std::snprintf(b, sizeof b, "IIMWV,%.1f,T,%.1f,N,A", 360.0 - twa, tws); break;
    case 3: std::snprintf(b, sizeof b, "IIMWV,%.1f,R,%.1f,N,A", 360.0 - twa * 0.7, tws * 1.3); break;
    case 4: std::snprintf(b, sizeof b, "IIHDG,%.1f,,,,", hdg); break;
    case 5: std::snprintf(b, sizeof b, "GPRMC,123519,A,4807.038,N,01131.000,E,%.1f,%.1f,230394,003.1,W", bsp, hdg); break;
    case 6: std::snprintf(b, sizeof b, "GPGLL,4916.45,N,12311.12,W,225444,A"); break;
    case 7: std::snprintf(b, sizeof b, "IIVBW,%.2f,0.10,A,%.2f,0.05,A", bsp, bsp + 0.1); break;
    default: {
      const double twd = std::fmod(hdg - twa + 360.0, 360.0);
      std::snprintf(b, sizeof b, "IIMWD,%.1f,T,%.1f,M,%.1f,N,%.1f,M", twd, std::fmod(twd + 357.0, 360.0), tws, tws * 0.514);
      break;
    }
  }
  return sentence(b);
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rate = argc > 1 ? std::atoi(argv[1]) : 500;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  bool save = false, connection_only = false, switch_tabs = false;
  int after = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--save") == 0) save = true;
    if (std::strcmp(argv[i], "--connection-only") == 0) connection_only = true;
    if (std::strcmp(argv[i], "--switch-tabs") == 0) switch_tabs = true;
    if (std::strncmp(argv[i], "--after=", 8) == 0) after = std::atoi(argv[i] + 8);
  }
  QApplication app(argc, argv);
  skv::test::TempDir root;
  const std::string config = skv::test::make_config(root);
  skv::console::Capture quiet;  // keep standard output readable
  skv::StorageRouterImpl::set_data_saving_enabled(save);

  std::unique_ptr<skv::ui::MainUIImpl> window;
  std::unique_ptr<skv::ui::ConnectionUIImpl> lone_tab;
  skv::ui::ConnectionUIImpl* tab = nullptr;
  skv::ui::NavigationUIImpl* nav = nullptr;
  if (connection_only) {
    lone_tab = std::make_unique<skv::ui::ConnectionUIImpl>(nullptr, skv::test::folder_services(config));
    tab = lone_tab.get();
    tab->get_widget()->show();
  } else {
    window = std::make_unique<skv::ui::MainUIImpl>(config, std::string("pack3"));
    tab = window->connection_ui();
    nav = window->navigation_ui();
    // Two sails up and a polar for them, so every record computes a real target.
    auto& inventory = *window->services()->sail_inventory();
    auto& sails = *window->services()->sail_config_manager();
    const std::string main_id = inventory.add_sail(std::make_unique<skv::SailImpl>("Main", "mainsail"));
    const std::string jib_id = inventory.add_sail(std::make_unique<skv::SailImpl>("J1", "jib"));
    sails.start_maneuver();
    sails.set_active_sails({main_id, jib_id});
    sails.end_maneuver();
    const std::string polar = root.file("polar.txt");
    std::string text = "twa/tws";
    char cell[32];
    for (int tws = 4; tws <= 24; tws += 2) {
      std::snprintf(cell, sizeof cell, ";%d", tws);
      text += cell;
    }
    text += "\n";
    for (int twa = 30; twa <= 180; twa += 5) {
      std::snprintf(cell, sizeof cell, "%d", twa);
      text += cell;
      for (int tws = 4; tws <= 24; tws += 2) {
        std::snprintf(cell, sizeof cell, ";%.2f", 3.0 + tws * 0.25 + twa * 0.01);
        text += cell;
      }
      text += "\n";
    }
    skv::test::write_file(polar, text);
    if (!window->polar_manager()->import_polar_from_text(polar, "J1+Main", true)) {
      std::fprintf(stderr, "could not import the polar\n");
      return 1;
    }
    window->show();
    window->main_window()->resize(1600, 1000);
    window->switch_to_tab("Navigation");
  }

  std::atomic<long> records{0};
  std::vector<double> record_lag_ms;
  record_lag_ms.reserve(static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds) + 1000);
  // Registered after the window's own handler: runs once the Navigation tab has shown the record.
  tab->register_callback("data_received", [&](const skv::EventArgs& a) {
    if (a.empty() || !std::holds_alternative<skv::Record>(a[0])) return;
    records++;
    const skv::Value stamp = std::get<skv::Record>(a[0]).get("datetime_log");
    if (stamp.is_text()) {
      if (auto t = skv::parse_iso8601(stamp.as_text())) {
        record_lag_ms.push_back(static_cast<double>(skv::now_local().us - t->us) / 1000.0);
      }
    }
  });
  const int port = skv::test::free_udp_port();
  tab->server_input()->setText(QString("127.0.0.1:%1").arg(port));
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(skv::test::free_udp_port()));
  tab->file_name_input()->setText("load_race");
  tab->toggle_connection();
  if (!tab->is_connected()) {
    std::fprintf(stderr, "could not connect\n");
    return 1;
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> sender_running{true};
  std::atomic<long> sent{0};
  std::thread sender([&] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = skv::test::loopback(port);
    const auto start = std::chrono::steady_clock::now();
    const long total = static_cast<long>(rate) * seconds;
    for (long i = 0; i < total && !stop; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / rate));
      const std::string s = mix(i);
      ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      ++sent;
    }
    ::close(fd);
    sender_running = false;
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
  const long paints0 = nav ? nav->canvas()->paint_count() : 0;

  // The GUI thread's cost per 10-s slice: a cost that grows with the race shows as rising slices.
  std::vector<double> slices;
  double slice_cpu0 = thread_cpu_seconds();
  QTimer slicer;
  slicer.setInterval(10000);
  QObject::connect(&slicer, &QTimer::timeout, [&] {
    const double now = thread_cpu_seconds();
    slices.push_back(100.0 * (now - slice_cpu0) / 10.0);
    slice_cpu0 = now;
  });
  // Tab switches asked for from outside the GUI thread, as the window system would deliver a
  // click: the time from the request to the new page painted is what the crew waits.
  std::vector<double> switch_during_ms, switch_after_ms;
  std::atomic<bool> stop_switching{false};
  std::thread switcher;
  if (switch_tabs && window) {
    switcher = std::thread([&] {
      bool to_connection = true;
      while (!stop_switching) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto asked = std::chrono::steady_clock::now();
        const bool sending = sender_running.load();
        const char* page = to_connection ? "Connection" : "Navigation";
        to_connection = !to_connection;
        // Shared: a request still queued when the run ends must not touch this frame.
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            window->main_window(),
            [&, done, page, asked, sending] {
              window->switch_to_tab(page);
              window->main_window()->repaint();
              const double ms =
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
              (sending ? switch_during_ms : switch_after_ms).push_back(ms);
              *done = true;
            },
            Qt::QueuedConnection);
        while (!*done && !stop_switching) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  const double cpu0 = thread_cpu_seconds();
  slicer.start();
  probe.start();
  QTimer::singleShot(seconds * 1000 + 500 + after * 1000, &app, &QApplication::quit);
  app.exec();
  const double cpu = thread_cpu_seconds() - cpu0;
  stop = true;
  stop_switching = true;
  if (switcher.joinable()) switcher.join();
  sender.join();
  tab->flush_pending();
  const skv::RecordingSummary counted = tab->session()->summary();
  const long rss = rss_kib();
  tab->toggle_connection();

  const double wall = seconds + 0.5 + after;
  const double max_late = lateness_ms.empty() ? 0.0 : *std::max_element(lateness_ms.begin(), lateness_ms.end());
  const double max_lag = record_lag_ms.empty() ? 0.0 : *std::max_element(record_lag_ms.begin(), record_lag_ms.end());
  std::printf("rate %d/s for %d s, data saving %s, %s\n", rate, seconds, save ? "on" : "off",
              connection_only ? "Connection tab alone" : "main window, Navigation tab shown");
  std::printf("datagrams sent %ld, received %llu, dropped by the system as counted %llu; records delivered to the GUI thread %ld\n",
              sent.load(), static_cast<unsigned long long>(counted.nmea_received),
              static_cast<unsigned long long>(counted.nmea_dropped), records.load());
  if (nav) {
    std::printf("records through update_real_time_data %ld, history points %zu, graph repaints %ld (%.1f/s)\n",
                nav->records_handled(), nav->live_state().history().size(), nav->canvas()->paint_count() - paints0,
                static_cast<double>(nav->canvas()->paint_count() - paints0) / wall);
  }
  std::printf("GUI thread CPU: %.3f s over %.1f s (%.1f %% of one core)\n", cpu, wall, 100.0 * cpu / wall);
  std::string slice_text;
  for (const double s : slices) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%.1f", slice_text.empty() ? "" : " ", s);
    slice_text += b;
  }
  std::printf("GUI thread CPU per 10-s slice (%% of one core): %s\n", slice_text.c_str());
  std::printf("event-loop latency (10 ms timer lateness): median %.1f ms, p99 %.1f ms, max %.1f ms\n",
              percentile(lateness_ms, 0.5), percentile(lateness_ms, 0.99), max_late);
  std::printf("record decoded -> shown: median %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(record_lag_ms, 0.5),
              percentile(record_lag_ms, 0.99), max_lag);
  if (switch_tabs) {
    const auto report = [](const char* when, std::vector<double>& v) {
      const double max = v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      std::printf("tab switch %s: %zu switches, median %.1f ms, p99 %.1f ms, max %.1f ms\n", when, v.size(),
                  percentile(v, 0.5), percentile(v, 0.99), max);
    };
    report("while sending", switch_during_ms);
    report("after sending", switch_after_ms);
  }
  std::printf("resident memory after the run: %.1f MiB\n", static_cast<double>(rss) / 1024.0);
  return 0;
}
