#pragma once
// Runs the built skelvane-cli in a child process for the end-to-end tests: arguments as given (no
// shell), standard input from a file, standard output and error into files of a scratch folder.
// Waiting has generous limits that only guard against a hang; nothing is asserted on durations.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace skv::test {

class CliProcess {
 public:
  // stdin_text: written to a file the child reads as its standard input.
  CliProcess(const TempDir& dir, const std::vector<std::string>& args, const std::string& stdin_text = "") {
    static int counter = 0;
    const std::string stem = dir.file("cli_" + std::to_string(++counter));
    in_path_ = stem + ".in";
    out_path_ = stem + ".out";
    err_path_ = stem + ".err";
    write_file(in_path_, stdin_text);

    std::vector<std::string> argv_text{SKV_CLI_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0]);
  }
  ~CliProcess() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  std::string out() const { return read_file(out_path_); }
  std::string err() const { return read_file(err_path_); }

  // Polls the standard output until the predicate holds; false when it never did (hang guard).
  bool wait_for_output(const std::function<bool(const std::string&)>& ready,
                       std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (ready(out())) return true;
      if (finished()) return ready(out());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Only ever the child: kill(-1, sig) would reach every process of the user.
  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // The exit code (128 + signal when killed); nothing when still running after the limit.
  std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!finished() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exit_code_;
  }

 private:
  bool finished() const {
    if (exit_code_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t pid_ = -1;
  mutable std::optional<int> exit_code_;
  std::string in_path_, out_path_, err_path_;
};

struct CliResult {
  int code = -1;
  std::string out, err;
};

// Runs the program to its end.
inline CliResult run_cli(const TempDir& dir, const std::vector<std::string>& args, const std::string& stdin_text = "") {
  CliProcess p(dir, args, stdin_text);
  CliResult r;
  r.code = p.wait().value_or(-1);
  r.out = p.out();
  r.err = p.err();
  return r;
}

// Lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A scratch data folder with its configuration, and the program run against it.
class CliTest : public ::testing::Test {
 protected:
  CliTest() : config_(make_config(root_)) {}

  CliResult cli(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--config", config_});
    return run_cli(root_, args, in);
  }
  // A failure: exit 1 and exactly one line on standard error, holding the text.
  static void expect_failure(const CliResult& r, const std::string& text) {
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
  }

  TempDir root_;
  std::string config_;
};

}  // namespace skv::test
