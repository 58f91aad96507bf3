/*
 * Replays a raw log by first checking the pacing and that the log opens, then either listening for
 * a first TCP client or resolving a UDP destination, and then reading the log in one or more
 * passes. Each pass groups entries that share block, day and logged second, and send_group gives
 * each entry a replay time spread over that second, never earlier than the previous one (last_at).
 * send turns that replay time, or the count sent under a fixed rate, into a delay from start and
 * sleeps only through the caller's wait. elapsed carries replay time from pass to pass, and stats
 * gathers sent, passes, clients and stopped across the whole run.
 */
#include "cli/log_replayer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/raw_log_reader.h"
#include "acquisition/udp_socket.h"
#include "cli/tcp_line_server.h"

namespace skv::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Every this many datagrams sent without a pause, the stop request is looked at.
constexpr std::uint64_t kStopCheckInterval = 256;

struct GaiFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

}  // namespace

// The hints ask for IPv4 only, so the first result's address is a sockaddr_in matching the size of
// out. No service is given to getaddrinfo, so the port is set afterwards in network byte order.
bool LogReplayer::resolve(const std::string& host, int port, sockaddr_in& out, std::string& error) {
  if (port < 1 || port > 65535) {
    error = "port " + std::to_string(port) + " is outside 1-65535";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // unique_ptr skips its deleter on null, so freeaddrinfo runs only when a list was returned, and
  // on every return after this.
  std::unique_ptr<addrinfo, GaiFree> owner(found);
  if (rc != 0 || found == nullptr) {
    error = "cannot resolve host \"" + host + "\": " + gai_strerror(rc);
    return false;
  }
  std::memcpy(&out, found->ai_addr, sizeof out);
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  return true;
}

bool LogReplayer::run(const ReplayOptions& o, const Wait& wait, ReplayStats& stats, std::string& error) {
  // Written so that NaN fails each test.
  if (o.rate && !(*o.rate >= kMinRate && *o.rate <= kMaxRate)) {
    error = "rate " + std::to_string(*o.rate) + " cannot be honoured: give 0.001 to 1000000 messages per second";
    return false;
  }
  // Speed is checked only without a rate, because a rate replaces the logged spacing altogether.
  if (!o.rate && !(o.speed == 0.0 || (o.speed >= kMinSpeed && o.speed <= kMaxSpeed))) {
    error = "speed " + std::to_string(o.speed) + " cannot be honoured: give 0 (as fast as possible) or 0.001 to 1000000";
    return false;
  }
  {
    // Before anyone is kept waiting for it.
    RawLogReader probe(o.log_path);
    // The probe is closed at the end of this scope; each pass below opens its own reader.
    if (!probe.is_open()) {
      error = "cannot read " + o.log_path + ": " + probe.open_error();
      return false;
    }
  }
  sockaddr_in to{};
  std::unique_ptr<acquisition::UdpSocket> socket;
  TcpLineServer server;
  if (o.tcp_listen) {
    if (!server.listen(o.host, o.port, error)) return false;
    if (o.on_listening) o.on_listening(server.port());
    const bool client = server.wait_for_client(wait);
    stats.clients = server.clients_accepted();
    // A stop during the wait for the first client is a normal end: true with stopped set and
    // nothing sent.
    if (!client) {
      stats.stopped = true;
      return true;
    }
  } else {
    if (!resolve(o.host, o.port, to, error)) return false;
    socket = std::make_unique<acquisition::UdpSocket>();
    const int yes = 1;
    // The address may be a broadcast one (the instruments' own way of sending).
    setsockopt(socket->fd(), SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
  }

  const Clock::time_point start = Clock::now();
  double elapsed = 0;  // seconds of replay time of the last datagram sent (before the speed)
  std::uint64_t unpaced = 0;

  auto send = [&](const std::string& message, double at) -> bool {
    std::chrono::nanoseconds delay{0};
    if (o.rate) {
      // Under a rate the due time comes from the total sent over all passes, so a loop continues
      // without a jump. For example, rate 2 with 3 already sent gives 1.5 s after start.
      const double due = static_cast<double>(stats.sent) / *o.rate;
      delay = std::chrono::duration_cast<std::chrono::nanoseconds>(start + std::chrono::duration<double>(due) - Clock::now());
    } else if (o.speed > 0) {
      const double due = at / o.speed;
      delay = std::chrono::duration_cast<std::chrono::nanoseconds>(start + std::chrono::duration<double>(due) - Clock::now());
    }
    // A delay of zero or less means the replay is behind schedule. unpaced counts such sends in a
    // row, and every 256th one calls wait with zero so that a stop is still seen at speed 0.
    if (delay.count() > 0) {
      unpaced = 0;
      if (!wait(delay)) {
        stats.stopped = true;
        return false;
      }
    } else if (++unpaced % kStopCheckInterval == 0 && !wait(std::chrono::nanoseconds{0})) {
      stats.stopped = true;
      return false;
    }
    // socket exists only in UDP mode; otherwise the line goes to every connected TCP client.
    if (socket) {
      if (sendto(socket->fd(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        error = "cannot send to " + o.host + ":" + std::to_string(o.port) + ": " + std::strerror(errno);
        return false;
      }
    } else {
      server.send_line(message);
      stats.clients = server.clients_accepted();
    }
    // The time reported uses the count before the increment, the same value the due time above was
    // computed from.
    if (o.on_sent) o.on_sent(message, o.rate ? static_cast<double>(stats.sent) / *o.rate : at);
    ++stats.sent;
    return true;
  };

  do {
    RawLogReader reader(o.log_path);
    if (!reader.is_open()) {
      error = "cannot read " + o.log_path + ": " + reader.open_error();
      return false;
    }
    // A pass that sends nothing is taken as a log without entries.
    const std::uint64_t sent_before = stats.sent;
    // Entries of one logged second, sent spread over that second.
    std::vector<RawLogEntry> group;
    std::optional<std::size_t> block;
    double block_base = 0;   // replay time at which the current block's first second starts
    double block_first = 0;  // logged time (seconds) of that first second
    double last_at = elapsed;

    auto send_group = [&]() -> bool {
      if (group.empty()) return true;
      const RawLogEntry& first = group.front();
      const double logged = static_cast<double>(first.day) * 86400.0 + first.clock_seconds;
      // The first block of a pass starts at last_at (the elapsed time carried over); each later
      // block starts one second after the last time sent.
      if (!block || *block != first.block) {
        // The next block (connection) starts one logged second after the previous one ends.
        block_base = block ? last_at + 1.0 : last_at;
        block = first.block;
        block_first = logged;
      }
      // Example: block_first 1000, block_base 5, entry logged at 1003 gives 8. The max with
      // last_at makes a clock set back send at once instead of going back in time.
      const double second_start = std::max(last_at, block_base + (logged - block_first));
      const double n = static_cast<double>(group.size());
      for (std::size_t k = 0; k < group.size(); ++k) {
        // Four entries in a second starting at 8 get the times 8, 8.25, 8.5 and 8.75.
        const double at = std::max(last_at, second_start + static_cast<double>(k) / n);
        if (!send(group[k].message, at)) return false;
        last_at = at;
      }
      group.clear();
      return true;
    };

    while (auto e = reader.next()) {
      if (!group.empty() && (group.front().block != e->block || group.front().day != e->day ||
                             group.front().clock_seconds != e->clock_seconds)) {
        // stats.stopped tells the two failures of send apart: true for a stop asked by wait, false
        // for a send error with error set.
        if (!send_group()) return stats.stopped;
      }
      group.push_back(std::move(*e));
    }
    if (!send_group()) return stats.stopped;
    if (stats.sent == sent_before) {
      error = o.log_path + " holds no \"HH:MM:SS - \" entries to replay";
      return false;
    }
    // The next pass starts one logged second after the last entry of this one.
    elapsed = last_at + 1.0;
    ++stats.passes;
  } while (o.loop);
  return true;
}

}  // namespace skv::cli
