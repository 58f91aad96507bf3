/*
 * Implements the wake flag on a non-blocking eventfd. signal() adds 1 to its counter, clear()
 * reads the counter back to zero, and the waits poll it for readability, which lasts while the
 * counter is nonzero.
 */
#include "acquisition/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace skv::acquisition {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // A failed eventfd stores -1 in the owner, which tests false.
  if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::signal() noexcept {
  const std::uint64_t one = 1;
  // Only a counter at its maximum refuses a write, and that counter is raised already.
  [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void WakeEvent::clear() noexcept {
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &value, sizeof value);
}

bool WakeEvent::is_signalled() const noexcept { return wait_for(std::chrono::milliseconds(0)); }

bool WakeEvent::wait_for(std::chrono::milliseconds timeout) const noexcept {
  pollfd p{fd_.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The time left is recomputed on each pass, so a poll interrupted by a signal retries only for
    // the rest of the deadline instead of restarting the full timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int rc = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace skv::acquisition
