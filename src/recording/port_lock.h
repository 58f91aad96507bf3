#pragma once
// One recorder per UDP port on this machine. Two receivers of one user may bind the same port
// (address reuse), and the kernel then hands each datagram to only one of them: two recorders
// with different races would each keep part of the stream. Every recorder of this program holds
// an exclusive advisory lock on a file named after the protocol and port, in one folder per user
// and machine (not the data folder: two data folders on one machine must still exclude each
// other). Another user's program cannot share the port at all (the kernel refuses the bind), so
// a per-user folder is enough.
//
// flock(2) on a descriptor of its own: the kernel frees it when the process dies, and two
// holders in one process exclude each other. The file holds the holder's process id, which the
// refusal names. The files stay (they are tiny); removing them would race with a new holder.
//
// Thread affinity: a lock is taken and released on one thread; holders are not shared.

#include <memory>
#include <string>

#include "recording/lock_file.h"

namespace skv {

class PortLock {
 public:
  struct Attempt {
    std::unique_ptr<PortLock> lock;  // set when taken
    long holder_pid = 0;             // when another recorder holds it: its process id (0: not known)
    bool busy = false;
    std::string error;  // the lock could not be tried (folder unusable): recording may go on
  };

  // Tries, without waiting, to take the lock of that protocol ("udp") and port (1-65535) in
  // lock_dir, or in the per-user folder of this machine when lock_dir is empty.
  static Attempt acquire(const std::string& protocol, int port, const std::string& lock_dir = {});
  // The per-user folder of this machine's port locks.
  static std::string default_dir();

  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  explicit PortLock(LockFile file) : file_(std::move(file)) {}
  LockFile file_;
};

// "❌ UDP port {port} is used by another Skelvane recorder (pid {pid}). Nothing was started."
std::string port_busy_message(const std::string& protocol, int port, long holder_pid);

}  // namespace skv
