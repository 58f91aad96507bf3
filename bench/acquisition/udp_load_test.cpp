// Loopback load test of the acquisition chain: one sender pushes NMEA datagrams at a set pace to
// a receiver whose router decodes each one and appends it to a raw log, as a recording does.
// Prints, per pace, the datagrams sent, received and logged, and the highest pace without loss.
//
//   acquisition_udp_load_test [--count N] [--rates 20000,50000,...,max] [--rcvbuf BYTES]
//
// --rcvbuf 0 keeps the system's default receive buffer; without it the receiver's own request
// is used. Not part of the test suite: its figures depend on the machine's load.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/message_router_impl.h"
#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/nmea_logger_impl.h"
#include "acquisition/udp_receiver_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/uuid.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What a recording does with each NMEA message: raw log, then decode.
class LoggingDecoder : public skv::MessageParserInterface {
 public:
  // Used as the handler of the "$" route in run. Only process_data touches the raw log and the
  // counters; parse_line goes straight to the decoder.
  explicit LoggingDecoder(skv::NMEALoggerInterface& logger) : logger_(logger) {}
  std::optional<skv::Record> parse_line(std::string_view line) override { return decoder_.parse_line(line); }
  skv::RecordTable process_data(std::string_view data) override {
    // received counts every call, logged only calls whose log did not throw, and decoded only
    // calls that produced exactly one row. Relaxed order is enough because each counter is read on
    // its own, with no other data tied to it.
    received.fetch_add(1, std::memory_order_relaxed);
    try {
      logger_.log(data);
      logged.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::exception&) {
    }
    auto t = decoder_.process_data(data);
    if (t.num_rows() == 1) decoded.fetch_add(1, std::memory_order_relaxed);
    return t;
  }
  std::atomic<std::int64_t> received{0}, logged{0}, decoded{0};

 private:
  skv::NMEALoggerInterface& logger_;
  skv::NMEA1083ParserImpl decoder_;
};

struct Result {
  std::int64_t rate = 0;  // 0: as fast as possible
  // Datagrams per second that sendto accepted in full, over the sending phase only; sleeps count,
  // so it can fall below the pace.
  double achieved = 0;
  std::int64_t sent = 0, received = 0, logged = 0, decoded = 0, log_lines = 0;
};

// Counts lines with ':' at positions 2 and 5 and " - " at positions 8 to 10, such as one beginning
// "12:00:01 - ". Other lines do not count, so the total can be matched against the datagrams sent.
std::int64_t count_entries(const std::string& path) {
  std::ifstream in(path);
  std::int64_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 11 && line[2] == ':' && line[5] == ':' && line.compare(8, 3, " - ") == 0) ++n;
  return n;
}

Result run(const skv::PathManagerImpl& pm, const fs::path& root, std::int64_t count, std::int64_t rate, int rcvbuf) {
  // Numbers the runs, so each pace gets its own logger name within one process.
  static int run_no = 0;
  skv::NMEALoggerImpl logger(pm, "load_" + std::to_string(++run_no));
  auto decoder = std::make_shared<LoggingDecoder>(logger);
  auto router = std::make_shared<skv::MessageRouterImpl>();
  router->add_route("$", decoder);
  // Port 0 lets the system choose a free port; local_port() reports it after connect succeeds, and
  // the sender aims there.
  skv::UDPReceiverImpl receiver("127.0.0.1", 0, (root / "logs").string(), router, &pm);
  // -1, meaning no --rcvbuf, leaves the receiver's own request in place.
  if (rcvbuf >= 0) receiver.set_receive_buffer_bytes(rcvbuf);
  if (!receiver.connect()) {
    std::fprintf(stderr, "receiver did not bind\n");
    std::exit(1);
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(receiver.local_port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  const std::vector<std::string> lines{
      "$IIVHW,245.1,T,243.2,M,6.45,N,11.95,K*55", "$IIMWV,312.0,T,12.4,N,A*2B", "$IIMWV,034.5,R,15.9,N,A*3C",
      "$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*6A",    "$IIRSA,-3.5,A,,V*4C",         "$HCHDG,98.3,0.0,E,12.6,W*57",
      "$IIXDR,A,-4.2,D,ROLL,A,1.5,D,PITCH*00",    "$GPGLL,4916.4512,N,12311.1234,W,225444.00,A,A*5C"};
  Result res;
  res.rate = rate;
  const auto start = Clock::now();
  for (std::int64_t i = 0; i < count; ++i) {
    // Pacing checks the clock every 16 datagrams against an absolute schedule. At 20000/s,
    // datagram 16 is due 16·10^9/20000 = 800000 ns after start, so a late wake-up is absorbed by
    // later batches instead of adding drift. Rate 0 skips pacing.
    if (rate > 0 && i % 16 == 0) {
      const auto due = start + std::chrono::nanoseconds(i * 1'000'000'000LL / rate);
      while (Clock::now() < due) std::this_thread::sleep_until(due);
    }
    const std::string& l = lines[static_cast<std::size_t>(i) % lines.size()];
    // Only datagrams that sendto accepts in full count as sent, so a refused send does not show up
    // as loss.
    if (::sendto(fd, l.data(), l.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(l.size()))
      ++res.sent;
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  res.achieved = static_cast<double>(res.sent) / secs;
  ::close(fd);
  // Let the listener drain its queue: stop once nothing more arrives for a second.
  std::int64_t last = -1;
  // last starts at -1, so the loop sleeps at least once unless everything has already arrived. It
  // ends when received reaches sent, or when a full second passes with no change.
  while (decoder->received.load() != last && decoder->received.load() < res.sent) {
    last = decoder->received.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The receiver is stopped and the logger closed before the log file is read back.
  receiver.disconnect();
  logger.close();
  res.received = decoder->received;
  res.logged = decoder->logged;
  res.decoded = decoder->decoded;
  res.log_lines = count_entries(logger.path());
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t count = 200'000;
  std::vector<std::int64_t> rates{20'000, 50'000, 100'000, 200'000, 0};
  int rcvbuf = -1;
  // Options come in name/value pairs; a final name with no value after it is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--count") {
      count = std::atoll(argv[i + 1]);
    } else if (opt == "--rcvbuf") {
      rcvbuf = std::atoi(argv[i + 1]);
    } else if (opt == "--rates") {
      rates.clear();
      std::string list = argv[i + 1];
      // Splits on commas: "20000,max" gives 20000, then 0 for "max". An item atoll cannot read,
      // including an empty one, also gives 0 and so runs at full speed.
      for (std::size_t p = 0; p <= list.size();) {
        const std::size_t c = std::min(list.find(',', p), list.size());
        const std::string item = list.substr(p, c - p);
        rates.push_back(item == "max" ? 0 : std::atoll(item.c_str()));
        p = c + 1;
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }

  const fs::path root = fs::temp_directory_path() / ("skv_load_" + skv::random_hex(8));
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "config.json") << "{}";
  std::int64_t best = -1;
  {
    skv::console::Capture quiet;  // the receivers' start-up lines
    skv::PathManagerImpl pm((root / "data" / "config.json").string());
    std::printf("%-10s %12s %10s %10s %10s %10s %10s\n", "pace/s", "achieved/s", "sent", "received", "logged",
                "log lines", "lost");
    for (const std::int64_t rate : rates) {
      const Result r = run(pm, root, count, rate, rcvbuf);
      const std::int64_t lost = r.sent - r.received;
      std::printf("%-10s %12.0f %10lld %10lld %10lld %10lld %10lld\n",
                  rate ? std::to_string(rate).c_str() : "max", r.achieved, static_cast<long long>(r.sent),
                  static_cast<long long>(r.received), static_cast<long long>(r.logged),
                  static_cast<long long>(r.log_lines), static_cast<long long>(lost));
      std::fflush(stdout);
      const auto effective = static_cast<std::int64_t>(r.achieved);
      // A pace qualifies only if nothing was lost on the socket and the log holds one entry per
      // datagram sent; best keeps the highest truncated achieved rate among those paces.
      if (lost == 0 && r.log_lines == r.sent && effective > best) best = effective;
    }
  }
  std::error_code ec;
  // The error_code form keeps a failed removal of the temporary tree from throwing, so the exit
  // code is unaffected.
  fs::remove_all(root, ec);
  if (best >= 0) std::printf("highest loss-free rate measured: %lld datagrams/s\n", static_cast<long long>(best));
  else std::printf("every pace lost datagrams\n");
  return 0;
}
