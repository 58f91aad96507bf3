#pragma once
// An exclusive flock(2) on a file, taken without waiting, with the holder's process id written
// into the file so that a refused recorder can name who holds it. The race and port locks are
// both made of one; they differ in where the file lives and in how they let it go.
//
// The lock is on an open file description of its own: the kernel frees it when the process
// dies, and two holders in one process exclude each other as two processes do.
//
// Thread affinity: a lock is taken and released on one thread; holders are not shared.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "acquisition/unique_fd.h"

namespace skv {

// The process id a lock file's holder wrote into it, or 0. The holder writes it just after
// taking the lock, so an empty file is read again for a moment.
long read_lock_holder_pid(int fd);

class LockFile {
 public:
  struct Attempt;

  // Opens path with these open(2) flags (O_RDWR | O_CREAT | O_CLOEXEC are always added) and
  // mode, and tries to lock it; on success the file holds this process's id.
  static Attempt take(const std::string& path, int extra_open_flags, mode_t mode);

  int fd() const { return fd_.get(); }
  // Closes the file, and with it the lock, before the owner goes.
  void close() { fd_.reset(); }

 private:
  explicit LockFile(acquisition::UniqueFd fd) : fd_(std::move(fd)) {}
  acquisition::UniqueFd fd_;
};

struct LockFile::Attempt {
  std::optional<LockFile> file;  // set when taken
  bool busy = false;             // another holder has it
  long holder_pid = 0;           // when busy: the holder's process id (0: not known)
  int open_errno = 0;            // the file could not be opened: why (error says it too)
  std::string error;             // the lock could not be tried
};

}  // namespace skv
