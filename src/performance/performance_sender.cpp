/*
 * Turns a performance state into UDP datagrams. The constructor resolves the output host once and
 * allows broadcast on the socket it owns. offer() allows one send per interval of record time, and
 * send() formats the sentences, notes each in the echo filter and sends each one alone. A failed
 * datagram is counted and its reason kept, and the rest of the batch still goes out.
 */
#include "performance/performance_sender.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "performance/performance_sentences.h"

namespace skv::performance {
namespace {

// Takes the first IPv4 address that getaddrinfo gives; no service is passed to the lookup, so the
// port is set afterwards.
sockaddr_in resolve(const OutputAddress& to) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(to.host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    throw std::runtime_error("cannot resolve performance output host " + to.host + ": " + ::gai_strerror(rc));
  }
  sockaddr_in a{};
  std::memcpy(&a, found->ai_addr, sizeof a);
  ::freeaddrinfo(found);
  a.sin_port = htons(to.port);
  return a;
}

}  // namespace

UdpSendSocket::UdpSendSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
}

UdpSendSocket::~UdpSendSocket() {
  if (fd_ >= 0) ::close(fd_);
}

PerformanceSender::PerformanceSender(const OutputAddress& to, std::string talker, std::shared_ptr<OwnEchoFilter> echo)
    : to_(resolve(to)), talker_(std::move(talker)), echo_(std::move(echo)) {
  const int on = 1;
  if (::setsockopt(socket_.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    throw std::runtime_error("cannot allow broadcast on the performance output socket: " +
                             std::string(std::strerror(errno)));
  }
}

int PerformanceSender::offer(const PerformanceState& state, Timestamp now) {
  // A timestamp earlier than the last send fails the now >= check, so a clock that went back sends
  // at once instead of waiting for the interval.
  if (last_sent_ && now >= *last_sent_ && now.us - last_sent_->us < kIntervalUs) return 0;
  return send(state, now);
}

int PerformanceSender::send(const PerformanceState& state, Timestamp now) {
  // Set before anything is sent, so a batch in which every datagram fails still starts a new
  // interval.
  last_sent_ = now;
  int sent = 0;
  for (std::string& sentence : performance_sentences(state, talker_)) {
    // Noted before it leaves: on loopback the echo can arrive before sendto returns.
    if (echo_) echo_->note_sent(sentence, now);
    sentence += "\r\n";
    const ssize_t n = ::sendto(socket_.fd(), sentence.data(), sentence.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    if (n < 0) {
      ++errors_;
      last_error_ = std::strerror(errno);
      continue;
    }
    ++sent;
  }
  return sent;
}

}  // namespace skv::performance
