/*
 * Serves lines of text to any number of TCP clients over non-blocking sockets. listen binds an
 * IPv4 listener and records the port actually used. accept_pending drains the listen queue into
 * clients_, and both wait_for_client and send_line call it, so clients that connect mid-replay are
 * picked up. send_line appends CRLF and writes the line to each client in turn, dropping any
 * client whose send fails or stalls past kStallLimit.
 */
#include "cli/tcp_line_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "acquisition/udp_socket.h"

namespace skv::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct AddrInfoFree {
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

}  // namespace

bool TcpLineServer::listen(const std::string& host, int port, std::string& error) {
  if (port < 0 || port > 65535) {
    error = "port " + std::to_string(port) + " is outside 0-65535";
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // A dotted address is used as it is, and anything else is resolved by name, taking the first
  // IPv4 result. An empty host listens on all interfaces.
  if (!host.empty() && ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // Owns the result list, so it is freed on every return path.
    std::unique_ptr<addrinfo, AddrInfoFree> owner(found);
    if (rc != 0 || !found) {
      error = "cannot resolve host \"" + host + "\": " + ::gai_strerror(rc);
      return false;
    }
    addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  }
  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_) {
    error = acquisition::os_error_text(errno);
    return false;
  }
  const int one = 1;
  // A replay restarted at once must find its port free, not held by the last one's closed clients.
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    error = "cannot listen on TCP port " + std::to_string(port) + ": " + acquisition::os_error_text(errno);
    listener_.reset();
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  // Read back after bind, so a request for port 0 reports the port the system chose.
  port_ = ntohs(addr.sin_port);
  return true;
}

void TcpLineServer::accept_pending() {
  if (!listener_) return;
  for (;;) {
    acquisition::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) return;  // none waiting (or a client that gave up while waiting)
    ++accepted_;
    clients_.push_back(std::move(client));
  }
}

bool TcpLineServer::wait_for_client(const std::function<bool(std::chrono::nanoseconds)>& wait_step,
                                    std::chrono::milliseconds step) {
  for (;;) {
    accept_pending();
    if (!clients_.empty()) return true;
    // wait_step returns false when the caller wants to stop (in a replay, on a stop signal), which
    // ends the wait without a client.
    if (!wait_step(step)) return false;
  }
}

bool TcpLineServer::send_to(int fd, std::string_view bytes) {
  Clock::time_point last_progress = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The client's window is full: wait for it to read, as long as it reads something.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_progress + kStallLimit - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      // A hang-up or error seen while waiting drops the client instead of retrying.
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    return false;  // hung up (EPIPE, ECONNRESET) or another failure
  }
  return true;
}

void TcpLineServer::send_line(std::string_view line) {
  accept_pending();
  // line_ is a reused member buffer holding the line with its CRLF.
  line_.assign(line);
  line_ += "\r\n";
  for (std::size_t i = 0; i < clients_.size();) {
    // After a failed client is erased, i stays where it is, because the next client shifts into
    // that slot.
    if (send_to(clients_[i].get(), line_)) {
      ++i;
    } else {
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace skv::cli
