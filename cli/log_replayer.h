#pragma once
// Sends the messages of a raw log as UDP datagrams, one per entry, to one address, or serves them
// as a TCP multiplexer does, one CRLF-terminated line per entry, to the clients of a listening
// port (see TcpLineServer): how the program is tried out at the dock without the boat's network.
//
// Over TCP the replay waits for its first client before it starts, so the first lines are not
// sent to nobody; later clients join where the replay is, and the replay goes on when every
// client has left (as a multiplexer does), until its end or a stop.
//
// Timing: the logged clock has whole seconds, so the entries of one logged second are spread
// evenly over that second; the spacing is then divided by the speed (0: as fast as possible), or
// replaced by a fixed rate. Blocks (connections) follow each other one second apart, whatever
// the gap between them was, and so do the passes of a loop. A clock set back within a block
// (summer time ending) sends at once rather than waiting.
//
// Thread affinity: run() on one thread; it sleeps only through the caller's wait function.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace skv::cli {

struct ReplayOptions {
  std::string log_path;
  std::string host;  // UDP: the destination; TCP: the address to listen on (empty: every interface)
  int port = 0;      // TCP: 0 lets the system choose (see on_listening)
  bool tcp_listen = false;
  // TCP: told the port listened on, before the wait for the first client.
  std::function<void(int port)> on_listening;
  double speed = 1.0;          // 0: as fast as possible
  std::optional<double> rate;  // messages per second, instead of the logged spacing
  bool loop = false;           // start again at the end, until stopped
  // Told of every datagram sent and its replay time: seconds from the start, before the speed.
  std::function<void(const std::string& message, double at)> on_sent;
};

struct ReplayStats {
  std::uint64_t sent = 0;
  std::uint64_t passes = 0;  // complete passes over the log
  bool stopped = false;      // the wait function asked to stop
  std::uint64_t clients = 0;  // TCP: clients that connected
};

class LogReplayer {
 public:
  // The pacing a replay can honour. Slower than the minimum, the wait for the next datagram
  // runs into centuries (and beyond the clock's range); faster than the maximum, no network
  // keeps up, so speed 0 (as fast as possible) says it plainly.
  static constexpr double kMinRate = 0.001, kMaxRate = 1e6;    // messages per second
  static constexpr double kMinSpeed = 0.001, kMaxSpeed = 1e6;  // besides 0

  // Waits for the given time (zero: only looks); false when the replay must stop now.
  using Wait = std::function<bool(std::chrono::nanoseconds)>;

  // The IPv4 address of host (a dotted address or a name) and port; false with the reason.
  static bool resolve(const std::string& host, int port, sockaddr_in& out, std::string& error);

  // Replays until the end (or forever with loop) or until wait() says stop. false with the
  // reason when the pacing is outside the limits above, the log cannot be read or holds no
  // entry, a datagram cannot be sent, or the TCP port cannot be listened on.
  static bool run(const ReplayOptions& options, const Wait& wait, ReplayStats& stats, std::string& error);
};

}  // namespace skv::cli
