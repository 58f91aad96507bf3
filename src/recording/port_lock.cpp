#include "recording/port_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace skv {

namespace {

// The folder is shared with every user of the machine's /tmp: it must be ours, a real folder
// and writable by nobody else, or another user could hand us their files (or links) as locks.
std::string check_private_dir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "cannot create " + dir + ": " + std::strerror(errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "cannot read " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return dir + " is not a private folder of this user";
  return {};
}

}  // namespace

std::string PortLock::default_dir() { return "/tmp/skelvane-" + std::to_string(static_cast<long>(::getuid())); }

PortLock::Attempt PortLock::acquire(const std::string& protocol, int port, const std::string& lock_dir) {
  Attempt out;
  const std::string dir = lock_dir.empty() ? default_dir() : lock_dir;
  if (const std::string problem = check_private_dir(dir); !problem.empty()) {
    out.error = problem;
    return out;
  }
  const std::string path = dir + "/" + protocol + "-" + std::to_string(port) + ".lock";
  LockFile::Attempt taken = LockFile::take(path, O_NOFOLLOW, 0600);
  out.busy = taken.busy;
  out.holder_pid = taken.holder_pid;
  out.error = std::move(taken.error);
  if (taken.file) out.lock.reset(new PortLock(std::move(*taken.file)));
  return out;
}

PortLock::~PortLock() {
  // Emptied first, so a pid read between the unlock and a new holder's write is not ours.
  if (::ftruncate(file_.fd(), 0) != 0) {
    // Left as it is: the next holder rewrites it.
  }
}

std::string port_busy_message(const std::string& protocol, int port, long holder_pid) {
  return "❌ " + protocol + " port " + std::to_string(port) + " is used by another Skelvane recorder (pid " +
         std::to_string(holder_pid) + "). Nothing was started.";
}

}  // namespace skv
