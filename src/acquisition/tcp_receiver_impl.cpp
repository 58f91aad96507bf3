/*
 * Provides the TCP StreamSource that LineStreamReceiver uses to reach a multiplexer, and the
 * receiver that wires it in. TcpSource::open resolves the host and tries each returned address
 * with a non-blocking connect, bounded by one shared deadline and by the stop event. It returns
 * the first connected descriptor with the peer's text, or the error of the last attempt. The
 * constructor gives the source the host and port it also keeps for its accessors, then sets the
 * silence timeout.
 */
#include "acquisition/tcp_receiver_impl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "acquisition/udp_socket.h"

namespace skv {

namespace {

using acquisition::StreamSource;
using acquisition::UniqueFd;
using Clock = std::chrono::steady_clock;

// This deleter frees the getaddrinfo list on every return path of open.
struct AddrInfoFree {
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

// IPv4 goes through format_endpoint. Anything else is read as IPv6, with the port converted from
// network order.
std::string peer_text(const sockaddr* a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a->sa_family == AF_INET) {
    return acquisition::format_endpoint(*reinterpret_cast<const sockaddr_in*>(a));
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
  return acquisition::format_endpoint(buf, ntohs(in6->sin6_port));
}

class TcpSource : public StreamSource {
 public:
  TcpSource(std::string host, std::int64_t port) : host_(std::move(host)), port_(port) {}

  const char* tag() const override { return "TCP"; }
  std::string address() const override {
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }

  Opened open(const acquisition::WakeEvent& stop, std::chrono::milliseconds timeout) override {
    Opened out;
    // The range is checked here because the constructor takes any int64.
    if (port_ < 1 || port_ > 65535) {
      out.error = "port " + std::to_string(port_) + " is outside 1-65535";
      return out;
    }
    addrinfo hints{};
    // AF_UNSPEC asks for IPv4 and IPv6 results; AI_NUMERICSERV skips any service-name lookup for
    // the digit port.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
    std::unique_ptr<addrinfo, AddrInfoFree> owner(found);
    if (rc != 0 || !found) {
      // EAI_SYSTEM means the reason is in errno, not in the resolver's code.
      out.error = "cannot resolve host \"" + host_ + "\": " + (rc == EAI_SYSTEM ? acquisition::os_error_text(errno) : ::gai_strerror(rc));
      return out;
    }
    // All addresses share one deadline. For example, with 5000 ms, if the first address takes all
    // 5 s, the next one is polled with 0 ms.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      // The socket is non-blocking so that connect returns EINPROGRESS and the wait can also watch
      // the stop event.
      UniqueFd fd(::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (!fd) {
        out.error = acquisition::os_error_text(errno);
        // The error is kept and the next address is tried, so only the last failure is reported.
        continue;
      }
      if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
          out.error = acquisition::os_error_text(errno);
          continue;
        }
        pollfd fds[2] = {{fd.get(), POLLOUT, 0}, {stop.fd(), POLLIN, 0}};
        int ready = 0;
        for (;;) {
          // ceil keeps a remainder below 1 ms from becoming 0. The remaining time is recomputed
          // after EINTR, so retries never pass the deadline.
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
          ready = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left)));
          if (ready >= 0 || errno != EINTR) break;
        }
        // A stop is checked first and wins even over a finished connect; the descriptor is closed
        // on return.
        if (fds[1].revents != 0) {
          out.error = "stopped";
          return out;
        }
        if (ready <= 0) {
          if (ready == 0) {
            char buf[48];
            // %.3g prints 15000 ms as "15" and 2500 ms as "2.5".
            std::snprintf(buf, sizeof buf, "no answer within %.3g s", static_cast<double>(timeout.count()) / 1000.0);
            out.error = buf;
          } else {
            out.error = acquisition::os_error_text(errno);
          }
          continue;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // After POLLOUT, SO_ERROR holds the outcome of the connect. A failing getsockopt falls
        // back to errno.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
          out.error = acquisition::os_error_text(err);
          continue;
        }
      }
      const int one = 1;
      ::setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);  // a refused option is not fatal
      out.fd = std::move(fd);
      out.sender = peer_text(a->ai_addr);
      // This clears errors left from earlier addresses that failed.
      out.error.clear();
      return out;
    }
    // If every address failed, fd is empty and error holds the last reason.
    return out;
  }

  std::string read_failure(int err) const override {
    // An error code of 0 stands for an orderly end of stream from the peer.
    if (err == 0) return "the server closed the connection";
    return acquisition::os_error_text(err);
  }

 private:
  std::string host_;
  std::int64_t port_;
};

}  // namespace

TCPReceiverImpl::TCPReceiverImpl(std::string host, std::int64_t port, const std::optional<std::string>& folder,
                                 std::shared_ptr<MessageRouterInterface> message_router,
                                 const PathManagerInterface* path_manager)
    : LineStreamReceiver(std::make_unique<TcpSource>(host, port), folder, std::move(message_router), path_manager),
      host_(std::move(host)),
      port_(port) {
  // The timeout is set after the base is built, so every connection uses it.
  set_silence_timeout(kSilenceTimeout);
}

}  // namespace skv
