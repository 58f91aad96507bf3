#pragma once
// Sends the performance sentences (performance_sentences.h) of the latest state over UDP, once a
// second, one sentence per datagram ending in CR LF. Broadcast addresses are allowed. Every
// sentence sent is noted in the own-echo filter, when one is given, so that the recording chain
// can drop it should it come back on its input.
//
// Threads: offer() and send() from one thread at a time (the thread that runs the engine); the
// echo filter is shared with the recording chain and is itself thread-safe. Owns its socket.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <netinet/in.h>

#include "core/local_time.h"
#include "performance/own_echo_filter.h"
#include "performance/performance_settings.h"
#include "performance/performance_state.h"

namespace skv::performance {

// One IPv4 datagram socket descriptor, closed on destruction.
class UdpSendSocket {
 public:
  // Throws std::system_error when the system refuses a socket.
  UdpSendSocket();
  ~UdpSendSocket();
  UdpSendSocket(const UdpSendSocket&) = delete;
  UdpSendSocket& operator=(const UdpSendSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class PerformanceSender {
 public:
  static constexpr std::int64_t kIntervalUs = kMicrosPerSecond;

  // Resolves the host (an IPv4 address or a name) and opens the socket with broadcast allowed.
  // Throws std::runtime_error naming the address and the reason when either fails.
  PerformanceSender(const OutputAddress& to, std::string talker, std::shared_ptr<OwnEchoFilter> echo = nullptr);

  // Sends when at least a second of record time has passed since the last send (or the clock
  // went back); returns the number of sentences sent now.
  int offer(const PerformanceState& state, Timestamp now);
  // Sends the state's sentences now; returns how many left (a failed send counts in errors()).
  int send(const PerformanceState& state, Timestamp now);

  std::uint64_t errors() const { return errors_; }
  // The system's reason for the last failed send; empty when none failed.
  const std::string& last_error() const { return last_error_; }

 private:
  UdpSendSocket socket_;
  sockaddr_in to_{};
  std::string talker_;
  std::shared_ptr<OwnEchoFilter> echo_;
  std::optional<Timestamp> last_sent_;
  std::uint64_t errors_ = 0;
  std::string last_error_;
};

}  // namespace skv::performance
