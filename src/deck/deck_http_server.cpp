#include "deck/deck_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "deck/deck_worker_pool.h"

namespace skv::deck {
namespace {

thread_local bool tl_close_after_response = false;

// Closes the socket however the connection ends. Unread request bytes are drained first where
// possible: closing over unread data resets the connection and can lose the answer just sent.
class SocketCloser {
 public:
  explicit SocketCloser(int fd) : fd_(fd) {}
  ~SocketCloser() {
    ::shutdown(fd_, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd_);
  }
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;

 private:
  int fd_;
};

void refuse_busy(int fd) {
  constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: 20\r\n"
      "Retry-After: 5\r\n"
      "Connection: close\r\n"
      "\r\n"
      "Server busy, retry.\n";
  static_assert(std::string_view("Server busy, retry.\n").size() == 20);
  // Never waits: this runs on the accepting thread.
  [[maybe_unused]] const ssize_t n = ::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

SigpipeDisposition::SigpipeDisposition() { ::sigaction(SIGPIPE, nullptr, &saved); }

void SigpipeDisposition::restore() const { ::sigaction(SIGPIPE, &saved, nullptr); }

int DeckHttpServer::bound_port() const {
  const socket_t fd = svr_sock_;
  if (fd == INVALID_SOCKET) return 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
  return 0;
}

void DeckHttpServer::widen_backlog(int backlog) {
  const socket_t fd = svr_sock_;
  // Calling listen() again on a listening socket only changes its backlog.
  if (fd != INVALID_SOCKET) ::listen(fd, backlog);
}

void DeckHttpServer::close_all() {
  std::lock_guard lock(open_mutex_);
  closing_ = true;
  for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void DeckHttpServer::close_after_response() { tl_close_after_response = true; }

bool DeckHttpServer::add(int fd) {
  std::lock_guard lock(open_mutex_);
  if (closing_) return false;
  open_.insert(fd);
  return true;
}

void DeckHttpServer::remove(int fd) {
  std::lock_guard lock(open_mutex_);
  open_.erase(fd);
}

bool DeckHttpServer::process_and_close_socket(socket_t sock) {
  const SocketCloser closer(sock);
  if (DeckWorkerPool::shedding()) {
    refuse_busy(sock);
    return false;
  }
  // Registered before any wait, and removed before the socket is closed, so close_all() never
  // shuts down a descriptor number that another connection has reused.
  if (!add(sock)) return false;
  struct Unregister {
    DeckHttpServer& server;
    int fd;
    ~Unregister() { server.remove(fd); }
  } unregister{*this, sock};

  DeckSocketStream stream(sock, limits_.stream, closing_);
  bool ok = true;
  int wait_ms = limits_.stream.read_timeout_ms;  // the first request is due at once
  for (std::size_t left = limits_.keep_alive_requests; left > 0 && !closing_; --left) {
    if (!stream.wait_for_request(wait_ms)) break;
    tl_close_after_response = false;
    bool connection_closed = false;
    ok = process_request(stream, left == 1, connection_closed, nullptr);
    if (!ok || connection_closed || tl_close_after_response || stream.over_limit()) break;
    wait_ms = limits_.keep_alive_ms;
  }
  tl_close_after_response = false;
  return ok;
}

}  // namespace skv::deck
