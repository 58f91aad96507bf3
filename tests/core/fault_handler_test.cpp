/*
 * A forked child installs the fault handler on a log that already holds content, starts two idle
 * threads and raises SIGSEGV. The parent then checks that the child died of that signal and that
 * the log gained traces of the crashing thread and of at least two others after its earlier
 * content.
 */
#include "core/fault_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "test_support.h"

namespace skv {
namespace {

// Waits until both threads are running so they have traces when the signal arrives. abort runs
// only if raise returns.
[[noreturn]] void crash_with_threads(const std::string& path) {
  install_fault_handler(path);
  std::atomic<int> started{0};
  auto idle = [&] {
    started++;
    for (;;) pause();
  };
  std::thread a(idle), b(idle);
  while (started < 2) std::this_thread::yield();
  ::raise(SIGSEGV);  // a deliberate fatal signal on this thread (a real null store is caught by UBSan first)
  std::abort();
}

TEST(FaultHandler, CrashAppendsTheTracesOfEveryThread) {
  test::TempDir dir;
  const std::string path = (dir.path() / "data" / "faulthandler.log").string();
  test::write_file(path, "earlier content\n");
  // Forking keeps the crash inside the child process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) crash_with_threads(path);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string text = test::read_file(path);
  EXPECT_EQ(text.rfind("earlier content\n", 0), 0u);  // appended, not truncated
  EXPECT_NE(text.find("Segmentation fault"), std::string::npos);
  EXPECT_NE(text.find("Current thread"), std::string::npos);
  // Each "Thread N" header marks one thread other than the current one, and the two idle threads
  // give at least two.
  const std::regex thread_header("\nThread \\d+");
  const auto others =
      std::distance(std::sregex_iterator(text.begin(), text.end(), thread_header), std::sregex_iterator());
  EXPECT_GE(others, 2) << text;
}

}  // namespace
}  // namespace skv
