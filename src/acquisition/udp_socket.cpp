/*
 * Owns one IPv4 datagram descriptor, opened close-on-exec. shutdown() wakes readers but keeps the
 * descriptor open, and close() (also run by the destructor) releases it once, setting it to -1 so
 * later calls return 0. The two format_endpoint overloads write "host:port": the sockaddr overload
 * converts the address with inet_ntop and the port out of network byte order.
 */
#include "acquisition/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace skv::acquisition {

std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")"; }

UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::shutdown() noexcept {
  // An unbound or unconnected datagram socket reports ENOTCONN, yet readers are woken all the same.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int UdpSocket::close() noexcept {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  // errno is read straight after the failed close, before any other call can overwrite it.
  return rc == 0 ? 0 : errno;
}

std::string format_endpoint(const std::string& host, int port) {
  return (host.empty() ? std::string("0.0.0.0") : host) + ":" + std::to_string(port);
}

std::string format_endpoint(const sockaddr_in& addr) {
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof buf);
  return format_endpoint(buf, ntohs(addr.sin_port));
}

}  // namespace skv::acquisition
