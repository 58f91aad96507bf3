#pragma once
// One recorder per race. Every writer of a race's tables (a live connection, the headless
// recorder, a raw-log import) holds an exclusive advisory lock on a file in the race's folder of
// the boat data directory for as long as it writes. Their appends read a table, merge and write
// it back, so two writers on one race would overwrite each other's rows; the lock makes the
// second one refuse to start instead.
//
// The lock is flock(2) on a file descriptor of its own: it is released by the kernel when the
// process dies, and two holders in one process exclude each other as two processes do. The file
// holds the holder's process id, which the refusal names.
//
// Thread affinity: a lock is taken and released on one thread; holders are not shared.

#include <memory>
#include <string>
#include <utility>

#include "recording/lock_file.h"

namespace skv {

class RaceLock {
 public:
  static constexpr const char* kFileName = ".recording.lock";

  struct Attempt {
    std::unique_ptr<RaceLock> lock;  // set when taken
    long holder_pid = 0;             // when another holds it: its process id (0: not known)
    bool busy = false;               // another recorder holds the race
    std::string error;               // the lock could not be tried (folder or file unusable)
  };

  // Tries, without waiting, to take the lock of race_id (a valid race name) under the folder.
  static Attempt acquire(const std::string& boat_data_dir, const std::string& race_id);

  ~RaceLock();  // removes the file (while still holding it) and the race folder if left empty
  RaceLock(const RaceLock&) = delete;
  RaceLock& operator=(const RaceLock&) = delete;

  const std::string& race_id() const { return race_id_; }
  const std::string& path() const { return path_; }

 private:
  RaceLock(LockFile file, std::string race_id, std::string folder, std::string path)
      : file_(std::move(file)), race_id_(std::move(race_id)), folder_(std::move(folder)), path_(std::move(path)) {}
  LockFile file_;
  std::string race_id_, folder_, path_;
};

// "❌ Race "{race}" is being recorded by another program (pid {pid}). Nothing was started."
std::string race_busy_message(const std::string& race_id, long holder_pid);

}  // namespace skv
