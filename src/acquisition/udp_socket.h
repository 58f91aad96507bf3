#pragma once
// Owner of one IPv4 datagram socket descriptor (closed on destruction).
//
// Shared between the receiver and its listener through std::shared_ptr: the listener keeps its
// own reference while it waits for a datagram, so the descriptor is never closed (and its number
// never reused by another open) under a blocked read. A stop shuts the socket down instead,
// which wakes the reader at once; the last reference closes it.

#include <netinet/in.h>

#include <string>

namespace skv::acquisition {

// Text of an operating-system error in the form the diagnostics use: "Address already in use (errno 98)".
std::string os_error_text(int err);

class UdpSocket {
 public:
  // Creates the socket; throws std::system_error when the system refuses.
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  int fd() const { return fd_; }
  // Wakes any thread blocked reading it; the socket stays open until close().
  void shutdown() noexcept;
  // Closes now; returns 0 or the errno of the failure. Later calls do nothing.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// "192.168.1.20:10110" — how senders and bind addresses are written in diagnostics; an empty
// host (every interface) is written 0.0.0.0.
std::string format_endpoint(const std::string& host, int port);
std::string format_endpoint(const sockaddr_in& addr);

}  // namespace skv::acquisition
