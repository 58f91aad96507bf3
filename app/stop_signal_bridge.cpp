/*
 * Turns SIGINT and SIGTERM into calls on the GUI thread. The handler writes the signal number as
 * one byte into a non-blocking pipe, a socket notifier on the read end wakes the event loop, and
 * drain passes each byte to on_stop. g_write_fd links the handler to the live bridge, and it is -1
 * when none exists.
 */
#include "stop_signal_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace skv::app {
namespace {

std::atomic<int> g_write_fd{-1};

extern "C" void on_stop_signal(int sig) {
  // errno is saved and restored because write can change it underneath the interrupted code.
  const int saved = errno;
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!::write(fd, &byte, 1);  // a full pipe already holds a stop request
  }
  errno = saved;
}

}  // namespace

StopSignalBridge::StopSignalBridge(std::function<void(int)> on_stop) : on_stop_(std::move(on_stop)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the stop-signal pipe");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_write_fd = write_fd_;
  notifier_ = new QSocketNotifier(read_fd_, QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });

  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &old_int_);
  ::sigaction(SIGTERM, &sa, &old_term_);
}

StopSignalBridge::~StopSignalBridge() {
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
  g_write_fd = -1;
  delete notifier_;
  ::close(read_fd_);
  ::close(write_fd_);
}

void StopSignalBridge::drain() {
  unsigned char bytes[16];
  ssize_t n;
  // The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting;
  // several queued signals each give one call.
  while ((n = ::read(read_fd_, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i)
      if (on_stop_) on_stop_(bytes[i]);
  }
}

}  // namespace skv::app
