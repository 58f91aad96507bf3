/*
 * Implements the stop-signal functions on one set, SIGINT and SIGTERM, which stop_set builds fresh
 * for each call. block_stop_signals must run first, because sigwait and sigtimedwait are meant to
 * take only signals that are blocked.
 */
#include "cli/stop_signals.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace skv::cli {

namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void block_stop_signals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  const sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait_for_stop_signal() {
  const sigset_t set = stop_set();
  int sig = 0;
  // Retries until sigwait succeeds.
  while (sigwait(&set, &sig) != 0) {
  }
  return sig;
}

bool stop_signal_within(std::chrono::nanoseconds timeout) {
  const sigset_t set = stop_set();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline that has already passed becomes a zero timeout, which checks for a pending signal
    // once.
    if (left.count() < 0) left = std::chrono::nanoseconds{0};
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    const int sig = sigtimedwait(&set, nullptr, &ts);
    if (sig > 0) return true;
    // errno is read only after sigtimedwait has returned -1.
    if (errno == EAGAIN) return false;  // the time is up
    // EINTR: another signal; wait for what is left.
  }
}

}  // namespace skv::cli
