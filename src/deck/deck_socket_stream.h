#pragma once
// One client connection of the deck server as the HTTP library reads and writes it. It stands
// in for the library's own socket stream for three reasons: waits use poll() (the library's use
// select(), which cannot watch a descriptor above 1023), a request may deliver at most a fixed
// number of bytes (the library bounds a header line but not the number of header lines), and a
// write that cannot proceed within the write time-out fails, so a client that stops reading is
// dropped instead of holding its worker.
//
// Thread affinity: used by the one worker that serves the connection. It does not own the
// socket (DeckHttpServer closes it).

#include <httplib.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace skv::deck {

class DeckSocketStream final : public httplib::Stream {
 public:
  struct Limits {
    int read_timeout_ms = 5000;
    int write_timeout_ms = 2000;
    std::size_t max_request_bytes = 32 * 1024;  // request line and headers (bodies are refused)
  };

  DeckSocketStream(int fd, Limits limits, const std::atomic<bool>& stopping);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

  // Waits up to timeout_ms for the first byte of the next request; false on time-out, end of
  // stream or stop. A new request starts with a fresh byte allowance.
  bool wait_for_request(int timeout_ms);
  // The request delivered its whole allowance and asked for more: it was refused, and the
  // rest of the connection cannot be trusted.
  bool over_limit() const { return over_limit_; }

 private:
  bool wait(short events, int timeout_ms) const;

  int fd_;
  Limits limits_;
  const std::atomic<bool>& stopping_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
  std::size_t request_bytes_ = 0;    // delivered for the current request
  bool over_limit_ = false;
};

}  // namespace skv::deck
