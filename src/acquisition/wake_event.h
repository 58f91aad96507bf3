#pragma once
// A flag another thread can raise to wake a thread waiting in poll(): the stop request of a
// listener, seen at once whether the listener waits for data, for a connection to complete or
// for the end of a back-off delay.
//
// Thread affinity: signal() from any thread; clear() and waits by the thread that polls fd(),
// or by the owner while no listener runs.

#include <chrono>

#include "acquisition/unique_fd.h"

namespace skv::acquisition {

class WakeEvent {
 public:
  // Throws std::system_error when the system refuses an eventfd.
  WakeEvent();

  // Raises the flag; it stays raised until clear().
  void signal() noexcept;
  void clear() noexcept;
  bool is_signalled() const noexcept;
  // Waits up to `timeout` for the flag; true when it is raised.
  bool wait_for(std::chrono::milliseconds timeout) const noexcept;
  // Readable while the flag is raised: poll it beside the descriptors being waited on.
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace skv::acquisition
