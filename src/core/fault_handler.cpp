/*
 * Installs crash-signal handlers that write the stack trace of every thread to one file
 * descriptor. On a fatal signal, on_fatal prints the faulting thread's trace and then walks
 * /proc/self/task. It sends each other thread, one at a time, a real-time signal whose handler,
 * on_dump_request, prints that thread's trace and sets g_dump_done; the faulting thread waits for
 * that flag before it moves on. g_dumping_tid names the thread whose turn it is. At the end the
 * default action is restored and the signal is raised again, so the process dies with it.
 */
#include "core/fault_handler.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

namespace skv {
namespace {

int g_fd = 2;
// The first fatal signal sets this. A later one, in any thread, finds it set and dies with the
// default action instead of dumping again.
std::atomic<int> g_in_fault{0};
std::atomic<pid_t> g_dumping_tid{0};
std::atomic<int> g_dump_done{0};
int g_dump_signal = 0;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Only async-signal-safe calls below: write(2), no stdio, no allocation.
void put(const char* s) {
  std::size_t n = std::strlen(s);
  while (n > 0) {
    const ssize_t w = ::write(g_fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void put_uint(unsigned long v) {
  char buf[24];
  // Digits are written backwards from the end of the buffer; for 0 the loop still runs once and
  // gives "0".
  int i = 23;
  buf[i] = '\0';
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && i > 0);
  put(buf + i);
}

pid_t gettid_raw() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void dump_this_thread() {
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  ::backtrace_symbols_fd(frames, n, g_fd);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating-point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
  }
}

// Runs on each other thread when the faulting thread asks for its trace.
void on_dump_request(int) {
  const int saved = errno;
  // Only the thread whose turn it is writes, so the signal reaching any other thread prints
  // nothing.
  if (g_dumping_tid.load() == gettid_raw()) {
    put("\nThread ");
    put_uint(static_cast<unsigned long>(gettid_raw()));
    put(" (most recent call first):\n");
    dump_this_thread();
    g_dump_done.store(1);
  }
  errno = saved;
}

void wait_for_dump() {
  // At most about one second per thread: a thread that cannot run its handler is skipped.
  for (int i = 0; i < 200 && !g_dump_done.load(); ++i) {
    struct timespec ts{0, 5'000'000};
    ::nanosleep(&ts, nullptr);
  }
}

void dump_other_threads(pid_t self) {
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  char buf[4096];
  const pid_t pid = ::getpid();
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      const char* rec = buf + off;
      unsigned short reclen = 0;
      std::memcpy(&reclen, rec + 16, sizeof reclen);
      const char* name = rec + 19;
      off += reclen;
      if (reclen == 0) break;
      // This skips "." and ".."; the other names are thread ids.
      if (name[0] < '0' || name[0] > '9') continue;
      long tid = 0;
      for (const char* p = name; *p; ++p) tid = tid * 10 + (*p - '0');
      if (tid == self) continue;
      // The flag is cleared before the next thread is named and signalled, so a done left by the
      // previous thread cannot end this wait.
      g_dump_done.store(0);
      g_dumping_tid.store(static_cast<pid_t>(tid));
      if (::syscall(SYS_tgkill, pid, tid, g_dump_signal) == 0) wait_for_dump();
      g_dumping_tid.store(0);
    }
  }
  ::close(dir);
}

void on_fatal(int sig) {
  if (g_in_fault.exchange(1)) {
    // A second fault while dumping: give up and die.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const pid_t self = gettid_raw();
  put("Fatal error: ");
  put(signal_name(sig));
  put(" (signal ");
  put_uint(static_cast<unsigned long>(sig));
  put(")\n\nCurrent thread ");
  put_uint(static_cast<unsigned long>(self));
  put(" (most recent call first):\n");
  dump_this_thread();
  dump_other_threads(self);
  put("\n");
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

bool install_fault_handler(const std::string& path) {
  bool to_file = false;
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      g_fd = fd;
      to_file = true;
    }
  } catch (...) {
  }
  // backtrace() loads its unwinder on first use, which allocates: do it now, not in a handler.
  void* warm[2];
  ::backtrace(warm, 2);

  // A separate stack lets on_fatal run when the fault is a stack overflow and the thread's own
  // stack has no room left.
  static char alt_stack[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);

  g_dump_signal = SIGRTMIN + 3;
  struct sigaction req{};
  req.sa_handler = on_dump_request;
  sigemptyset(&req.sa_mask);
  // SA_RESTART resumes the system calls that the dump request interrupts in other threads.
  req.sa_flags = SA_RESTART;
  ::sigaction(g_dump_signal, &req, nullptr);

  struct sigaction sa{};
  sa.sa_handler = on_fatal;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER lets a fault inside on_fatal reach it again, and there g_in_fault turns it into the
  // default action.
  sa.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  return to_file;
}

}  // namespace skv
