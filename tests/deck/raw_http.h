#pragma once
// Plain TCP clients for the deck server's tests: a request is sent byte for byte as written (no
// client library rewriting the path or adding headers), and a /live stream can be read, or
// deliberately left unread. Waits have generous limits that only guard against a hang.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace skv::deck::test {

using Clock = std::chrono::steady_clock;
constexpr auto kHangGuard = std::chrono::seconds(30);

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; receive_buffer > 0 shrinks the socket's receive buffer first.
  explicit RawConnection(int port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // Sends everything, or stops at the first failure (the server may close early). Returns the
  // bytes sent.
  std::size_t send_all(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    return sent;
  }

  // Reads what arrives until `done` holds for the text so far, the peer closes, or the limit.
  template <class Done>
  std::string read_until(Done done, std::chrono::milliseconds limit = kHangGuard) {
    const auto until = Clock::now() + limit;
    while (!done(received_) && Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (::poll(&p, 1, std::max(left, 0)) <= 0) break;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buf, static_cast<std::size_t>(n));
    }
    return received_;
  }
  std::string read_to_end(std::chrono::milliseconds limit = kHangGuard) {
    return read_until([](const std::string&) { return false; }, limit);
  }
  bool closed() const { return closed_; }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// One request on a fresh connection; the whole answer (the server closes, or Connection: close).
inline std::string http_exchange(int port, const std::string& request) {
  RawConnection c(port);
  c.send_all(request);
  return c.read_until([](const std::string& r) {
    const auto end = r.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const auto cl = r.find("Content-Length: ");
    if (cl == std::string::npos || cl > end) return true;
    return r.size() >= end + 4 + std::stoul(r.substr(cl + 16));
  });
}

inline std::string get_request(const std::string& target, const std::string& method = "GET",
                                const std::string& extra_headers = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: deck\r\n" + extra_headers + "\r\n";
}

inline int status_of(const std::string& response) {
  if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
  return std::stoi(response.substr(9, 3));
}

inline std::string body_of(const std::string& response) {
  const auto end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// The data of each complete "message" event of an SSE text (chunked framing included: the
// chunk-size lines never start with "data: ").
inline std::vector<std::string> sse_messages(const std::string& text) {
  std::vector<std::string> out;
  std::string data;
  bool has_data = false;
  bool is_ping = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("data: ", 0) == 0) {
      if (has_data) data += "\n";
      data += line.substr(6);
      has_data = true;
    } else if (line == "event: ping") {
      is_ping = true;
    } else if (line.empty()) {
      if (has_data && !is_ping) out.push_back(data);
      data.clear();
      has_data = false;
      is_ping = false;
    }
  }
  return out;
}

inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace skv::deck::test
