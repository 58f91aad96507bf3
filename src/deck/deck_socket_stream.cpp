/*
 * Implements the HTTP library's stream over a raw socket descriptor, with its own 4 KiB read
 * buffer. Every wait goes through poll and gives up on time-out or when the shared stop flag is
 * set. Reads count delivered bytes against a per-request cap, and writes retry non-blocking sends
 * until a deadline. The server calls wait_for_request before each request, which resets the byte
 * count.
 */
#include "deck/deck_socket_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace skv::deck {
namespace {

void address_of(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  // The numeric flags avoid name lookups. On failure, ip and port are left as the caller passed
  // them.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

}  // namespace

DeckSocketStream::DeckSocketStream(int fd, Limits limits, const std::atomic<bool>& stopping)
    : fd_(fd), limits_(limits), stopping_(stopping) {}

bool DeckSocketStream::wait(short events, int timeout_ms) const {
  // The deadline is fixed once, so each EINTR retry polls only for the time that remains rather
  // than the full time-out again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The stop flag is only seen between polls; a poll already running lasts until readiness, its
    // time-out or a signal.
    if (stopping_.load(std::memory_order_relaxed)) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left < 0) return false;
    pollfd p{fd_, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;  // ready, or an error or hang-up the next call reports
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Bytes already buffered count as readable without touching the socket.
bool DeckSocketStream::is_readable() const { return begin_ < end_ || wait(POLLIN, limits_.read_timeout_ms); }

bool DeckSocketStream::is_writable() const { return wait(POLLOUT, limits_.write_timeout_ms); }

bool DeckSocketStream::wait_for_request(int timeout_ms) {
  request_bytes_ = 0;
  // Bytes left over after the previous request are already the start of the next one.
  if (begin_ < end_) return true;
  if (!wait(POLLIN, timeout_ms)) return false;
  char probe = 0;
  // The peek separates real data (n > 0) from a peer that closed (n == 0) or an error, without
  // consuming the byte.
  const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0;
}

ssize_t DeckSocketStream::read(char* ptr, size_t size) {
  if (size == 0) return 0;
  // With the default 32 KiB cap, after 32768 delivered bytes the next non-empty read fails and
  // marks the connection.
  if (request_bytes_ >= limits_.max_request_bytes) {
    over_limit_ = true;
    return -1;
  }
  // Shrinks the read so the running total cannot pass the allowance.
  size = std::min(size, limits_.max_request_bytes - request_bytes_);
  if (begin_ == end_) {
    if (!is_readable()) return -1;
    ssize_t n = 0;
    do {
      n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A closed peer passes through as 0; EAGAIN after a ready poll, or any other failure, gives
    // -1.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : n;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  // Serves from the buffer only, so one read returns at most what is buffered and callers must
  // loop for more.
  const std::size_t count = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, count);
  begin_ += count;
  request_bytes_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t DeckSocketStream::write(const char* ptr, size_t size) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.write_timeout_ms);
  for (;;) {
    const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial count is returned as is, for the caller to send the rest.
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    // Gives up when the deadline has passed or the wait fails, including a stop.
    if (left <= 0 || !wait(POLLOUT, static_cast<int>(left))) return -1;
  }
}

void DeckSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, len, ip, port);
}

void DeckSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, len, ip, port);
}

}  // namespace skv::deck
