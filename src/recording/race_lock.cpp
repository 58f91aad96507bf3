#include "recording/race_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace skv {
namespace fs = std::filesystem;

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
    LockFile::Attempt taken = LockFile::take(path, 0, 0644);
    if (taken.open_errno == ENOENT) continue;  // the folder was removed in between
    if (!taken.file) {
      out.busy = taken.busy;
      out.holder_pid = taken.holder_pid;
      out.error = std::move(taken.error);
      return out;
    }
    struct stat held {}, named {};
    if (::fstat(taken.file->fd(), &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
      continue;
    out.lock.reset(new RaceLock(std::move(*taken.file), race_id, folder.string(), path));
    return out;
  }
  out.error = "cannot lock " + path + ": it keeps being replaced";
  return out;
}

RaceLock::~RaceLock() {
  ::unlink(path_.c_str());
  file_.close();
  ::rmdir(folder_.c_str());  // only when empty: a race that stored nothing leaves no folder
}

std::string race_busy_message(const std::string& race_id, long holder_pid) {
  return "❌ Race \"" + race_id + "\" is being recorded by another program (pid " + std::to_string(holder_pid) +
         "). Nothing was started.";
}

}  // namespace skv
