#pragma once
// Another process holding a lock (a second recorder), for tests of what refuses it: the child
// runs `take` and keeps what it returns until the holder goes, when it is killed as a crash
// would kill it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace skv::test {

class ForkedHolder {
 public:
  // take: runs in the child; returns what it took (null: nothing was taken).
  explicit ForkedHolder(const std::function<std::shared_ptr<void>()>& take) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::shared_ptr<void> held = take();
      const char c = held ? '1' : '0';
      (void)!::write(ready[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    holds_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~ForkedHolder() { release(); }
  ForkedHolder(const ForkedHolder&) = delete;
  ForkedHolder& operator=(const ForkedHolder&) = delete;

  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }
  // Kills the child (its locks go with it) and waits for it.
  void release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

}  // namespace skv::test
