#pragma once
// TCP client of an NMEA multiplexer (Wi-Fi or Ethernet gateways commonly serve port 10110): one
// connection, one listener thread, one router. Each line the server sends is one message.
//
// A connection refused, reset, closed by the server or silent for 15 s is reported (Lost) and
// tried again with growing delays; connect() succeeds even when the server is not there yet. See
// LineStreamReceiver for the lines, the retries and the threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/line_stream_receiver.h"

namespace skv {

class TCPReceiverImpl : public LineStreamReceiver {
 public:
  // A multiplexer sends several sentences a second; this long without one means the link is
  // gone even when the connection still looks open (Wi-Fi out of range, a gateway that hung).
  static constexpr std::chrono::milliseconds kSilenceTimeout{15000};

  // host: a name or an address (IPv4, or IPv6 without brackets); port: 1-65535. folder: where the
  // check file goes. path_manager: whose config.json gives the check file's settings; may be null.
  TCPReceiverImpl(std::string host, std::int64_t port, const std::optional<std::string>& folder,
                  std::shared_ptr<MessageRouterInterface> message_router, const PathManagerInterface* path_manager);

  const std::string& host() const { return host_; }
  std::int64_t port() const { return port_; }

 private:
  std::string host_;
  std::int64_t port_;
};

}  // namespace skv
