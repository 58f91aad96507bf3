#pragma once
// The TCP side of `replay --to tcp-listen://PORT`: serves a raw log's messages as an NMEA
// multiplexer does, one CRLF-terminated line per message, to every client connected at the time
// the line is sent (several at once: the GUI and a recorder can listen to one replay). A client
// that connects later gets the lines from then on; a client that hangs up is dropped; a client
// that stops reading holds the replay back (nothing is lost for it) until it has read nothing for
// kStallLimit, then it is dropped.
//
// Thread affinity: one thread (the replay's).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/unique_fd.h"

namespace skv::cli {

class TcpLineServer {
 public:
  static constexpr std::chrono::seconds kStallLimit{10};

  // Listens on host (empty: every interface) and port (0: a free one, see port()). False with
  // the reason when the address cannot be listened on.
  bool listen(const std::string& host, int port, std::string& error);
  int port() const { return port_; }

  // Takes the clients waiting to connect, without waiting.
  void accept_pending();
  // Waits until a client is connected, looking every `step`; wait_step(step) is the caller's
  // sleep, false when the wait must end (a stop request). True once a client is there.
  bool wait_for_client(const std::function<bool(std::chrono::nanoseconds)>& wait_step,
                       std::chrono::milliseconds step = std::chrono::milliseconds(100));
  // Sends the line and CRLF to every connected client.
  void send_line(std::string_view line);

  std::size_t clients() const { return clients_.size(); }
  std::uint64_t clients_accepted() const { return accepted_; }

 private:
  bool send_to(int fd, std::string_view bytes);

  acquisition::UniqueFd listener_;
  int port_ = 0;
  std::vector<acquisition::UniqueFd> clients_;
  std::uint64_t accepted_ = 0;
  std::string line_;  // the line being sent, with its CRLF
};

}  // namespace skv::cli
