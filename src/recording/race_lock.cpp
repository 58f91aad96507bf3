#include "recording/race_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace skv {
namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

}  // namespace

long read_lock_holder_pid(int fd) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) return std::strtol(text, nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

RaceLock::Attempt RaceLock::acquire(const std::string& boat_data_dir, const std::string& race_id) {
  Attempt out;
  const fs::path folder = fs::path(boat_data_dir) / race_id;
  const std::string path = (folder / kFileName).string();
  // A holder that ends removes the file, and its folder when empty, while still holding the
  // lock; an attempt that opened the file just before may then hold a lock on a removed file.
  // Checking that the locked file is still the one at the path closes that gap; a few rounds
  // are enough for any real interleaving.
  for (int round = 0; round < 50; ++round) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      out.error = "cannot create " + folder.string() + ": " + ec.message();
      return out;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // the folder was removed in between
      out.error = "cannot open " + path + ": " + os_error(errno);
      return out;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        out.busy = true;
        out.holder_pid = read_lock_holder_pid(fd);
      } else {
        out.error = "cannot lock " + path + ": " + os_error(err);
      }
      ::close(fd);
      return out;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      // The lock holds without the pid; a refused recorder then shows pid 0.
    }
    out.lock.reset(new RaceLock(fd, race_id, folder.string(), path));
    return out;
  }
  out.error = "cannot lock " + path + ": it keeps being replaced";
  return out;
}

RaceLock::~RaceLock() {
  ::unlink(path_.c_str());
  ::close(fd_);
  ::rmdir(folder_.c_str());  // only when empty: a race that stored nothing leaves no folder
}

std::string race_busy_message(const std::string& race_id, long holder_pid) {
  return "❌ Race \"" + race_id + "\" is being recorded by another program (pid " + std::to_string(holder_pid) +
         "). Nothing was started.";
}

}  // namespace skv
