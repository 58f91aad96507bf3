#pragma once
// A loopback TCP server standing in for an NMEA multiplexer in the tests and load programs: it
// listens on 127.0.0.1, takes one client at a time and sends it whatever bytes the test wants,
// in whatever pieces; it can hang up, stop listening and listen again on the same port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace skv::test {

class TcpTestServer {
 public:
  // port 0: a free port chosen by the system.
  explicit TcpTestServer(int port = 0) { listen_on(port); }
  ~TcpTestServer() {
    close_client();
    close_listener();
  }
  TcpTestServer(const TcpTestServer&) = delete;
  TcpTestServer& operator=(const TcpTestServer&) = delete;

  int port() const { return port_; }

  // Waits for a client; true when one is connected.
  bool accept_client(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (client_ >= 0) return true;
    pollfd p{listener_, POLLIN, 0};
    if (listener_ < 0 || ::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    client_ = ::accept(listener_, nullptr, nullptr);
    if (client_ >= 0) {
      const int one = 1;
      // Each send() leaves as its own segment, so the pieces the test chose reach the reader apart.
      ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return client_ >= 0;
  }

  // True when a second client is waiting to be accepted.
  bool another_client_waiting(std::chrono::milliseconds timeout) {
    pollfd p{listener_, POLLIN, 0};
    return listener_ >= 0 && ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
  }

  // Sends every byte (blocking); false when the client is gone.
  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Hangs up on the client: with reset true as a crashed server would (RST), else an orderly close.
  void close_client(bool reset = false) {
    if (client_ < 0) return;
    if (reset) {
      linger l{1, 0};
      ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(client_);
    client_ = -1;
  }
  void close_listener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }
  // Listens again on the same port (after close_listener()).
  void listen_again() { listen_on(port_); }

 private:
  void listen_on(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0) {
      ::close(listener_);
      listener_ = -1;
      throw std::runtime_error("the test server cannot listen on port " + std::to_string(port));
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }

  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// A TCP port on loopback where nothing listens right now (connections to it are refused).
inline int refused_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace skv::test
