/*
 * Takes a non-blocking exclusive flock on a file and writes this process's id into it. When the
 * lock is busy, the holder's id is read back with a short retry, because the holder writes it just
 * after locking.
 */
#include "recording/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace skv {

long read_lock_holder_pid(int fd) {
  // 20 tries 5 ms apart wait about 100 ms for a new holder's write before giving 0.
  for (int attempt = 0; attempt < 20; ++attempt) {
    char text[32] = {};
    // pread at offset 0 leaves the file offset alone. One byte is kept free so the text stays
    // terminated for strtol.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) return std::strtol(text, nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

LockFile::Attempt LockFile::take(const std::string& path, int extra_open_flags, mode_t mode) {
  Attempt out;
  acquisition::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | extra_open_flags, mode));
  if (!fd) {
    out.open_errno = errno;
    out.error = "cannot open " + path + ": " + std::strerror(out.open_errno);
    return out;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      out.busy = true;
      out.holder_pid = read_lock_holder_pid(fd.get());
    } else {
      out.error = "cannot lock " + path + ": " + std::strerror(err);
    }
    return out;
  }
  // The file is truncated before writing, so a shorter pid does not leave digits of an older,
  // longer one behind.
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd.get(), 0) != 0 ||
      ::pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds without the pid; a refused recorder then shows pid 0.
  }
  out.file.emplace(LockFile(std::move(fd)));
  return out;
}

}  // namespace skv
