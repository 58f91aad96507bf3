/*
 * Starts the browser as a child process wired to two pipes, then trades numbered JSON commands
 * with it. call writes one command and buffers what the browser sends until the message with that
 * command's id arrives, skipping events and other answers. open attaches a flat session to a new
 * tab, and afterwards every command outside the Target and Browser domains carries that session
 * id, so open must come before eval, wait_for, reload or screenshot can act on the page. The
 * destructor asks the browser to close, waits about five seconds, then kills it.
 */
#pragma once
// A headless Chromium driven through the DevTools protocol over a pipe (--remote-debugging-pipe:
// the browser reads commands on its descriptor 3 and answers on 4, each message ending in a NUL),
// so that a test loads a page, runs a script in it and reads the result, with no port to pick
// and no driver program. Waits have generous limits that only guard against a hang.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace skv::deck::test {

class HeadlessChromium {
 public:
  // The browser program on the PATH, or nothing.
  static std::optional<std::string> find() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Uses `<=` so the text after the last colon is also tried. An empty entry yields a bare name,
    // which access() resolves against the current directory.
    for (std::size_t at = 0; at <= dirs.size();) {
      auto end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      for (const char* name : {"chromium", "chromium-browser"}) {
        const auto candidate = std::filesystem::path(dirs.substr(at, end - at)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      }
      at = end + 1;
    }
    return std::nullopt;
  }

  HeadlessChromium(const std::string& program, int width, int height) {
    int to_browser[2], from_browser[2];
    // Close-on-exec keeps every pipe end out of the child. dup2 clears that flag on the
    // descriptors it creates, so only 3 and 4 survive into the browser.
    if (::pipe2(to_browser, O_CLOEXEC) != 0 || ::pipe2(from_browser, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    // Above 4, so that placing them at 3 and 4 in the child cannot overwrite one with the other.
    for (int* fd : {&to_browser[0], &to_browser[1], &from_browser[0], &from_browser[1]}) {
      // Returns the lowest free descriptor at or above 10, still close-on-exec.
      const int high = ::fcntl(*fd, F_DUPFD_CLOEXEC, 10);
      ::close(*fd);
      *fd = high;
    }
    write_fd_ = to_browser[1];
    read_fd_ = from_browser[0];

    std::vector<std::string> args{program,
                                  "--headless",
                                  "--no-sandbox",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--user-data-dir=" + profile_.str(),
                                  "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                  "--remote-debugging-pipe",
                                  "about:blank"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // stdin comes from /dev/null; stdout and stderr both go to a log inside the throwaway profile
    // directory.
    const std::string log = profile_.file("browser.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, to_browser[0], 3);
    posix_spawn_file_actions_adddup2(&actions, from_browser[1], 4);
    // posix_spawn does no PATH search, so `program` must be a path such as find() returns.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_browser[0]);
    ::close(from_browser[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
  }

  ~HeadlessChromium() {
    try {
      send_only("Browser.close", nlohmann::json::object());
    } catch (...) {
    }
    ::close(write_fd_);
    ::close(read_fd_);
    // 500 polls 10 ms apart, about five seconds, before SIGKILL.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // Opens a page of the given size in a new tab; later calls act on it.
  void open(const std::string& url, int width, int height) {
    // Target commands are sent without a session, because send_only leaves the session id off
    // anything in the Target domain.
    const auto target = call("Target.createTarget", {{"url", "about:blank"}});
    const auto attached =
        call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
    session_ = attached["sessionId"].get<std::string>();
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", width < height}});
    call("Page.navigate", {{"url", url}});
  }

  void reload() { call("Page.reload", nlohmann::json::object()); }

  // The value of a JavaScript expression in the page (null while it throws).
  nlohmann::json eval(const std::string& expression) {
    const auto r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (r.contains("exceptionDetails")) return nullptr;
    // A result with no value field, as for undefined, also gives null.
    return r["result"].value("value", nlohmann::json());
  }

  // Evaluates the expression until it is true; false when it never was.
  bool wait_for(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      // Only a JSON true counts; truthy values such as 1 or "yes" keep the wait going.
      if (eval(expression) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The page as PNG bytes.
  std::string screenshot() {
    const auto r = call("Page.captureScreenshot", {{"format", "png"}});
    return decode_base64(r["data"].get<std::string>());
  }

 private:
  void send_only(const std::string& method, const nlohmann::json& params) {
    nlohmann::json message{{"id", ++next_id_}, {"method", method}, {"params", params}};
    if (!session_.empty() && method.rfind("Target.", 0) != 0 && method.rfind("Browser.", 0) != 0)
      message["sessionId"] = session_;
    std::string text = message.dump();
    // The NUL marks the end of the message on the pipe; the browser needs it to split messages.
    text.push_back('\0');
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(write_fd_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("the browser closed its pipe");
      sent += static_cast<std::size_t>(n);
    }
  }

  nlohmann::json call(const std::string& method, const nlohmann::json& params) {
    send_only(method, params);
    // send_only has just incremented next_id_, so this is the id the command carried.
    const int id = next_id_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const auto nul = pending_.find('\0');
      if (nul != std::string::npos) {
        const auto message = nlohmann::json::parse(pending_.substr(0, nul));
        pending_.erase(0, nul + 1);
        // Messages without an id read as -1 and are discarded, as are answers to commands sent by
        // send_only.
        if (message.value("id", -1) != id) continue;  // events and older answers
        if (message.contains("error")) throw std::runtime_error(method + ": " + message["error"].dump());
        return message["result"];
      }
      if (std::chrono::steady_clock::now() > until) throw std::runtime_error(method + ": no answer");
      pollfd p{read_fd_, POLLIN, 0};
      // A one-second poll lets the 60-second deadline be checked even while the browser sends
      // nothing.
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(read_fd_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error(method + ": the browser closed its pipe");
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Any character outside the alphabet, including '=' padding and line breaks, is skipped. Each
  // character adds 6 bits, and a byte is emitted once 8 are held: "TWE=" gives 'M' (77) after two
  // characters and 'a' (97) after the third.
  static std::string decode_base64(const std::string& in) {
    std::string out;
    int bits = 0, value = 0;
    for (const char c : in) {
      int d;
      if (c >= 'A' && c <= 'Z') d = c - 'A';
      else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
      else if (c >= '0' && c <= '9') d = c - '0' + 52;
      else if (c == '+') d = 62;
      else if (c == '/') d = 63;
      else continue;
      value = (value << 6) | d;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<char>((value >> bits) & 0xff));
      }
    }
    return out;
  }

  // Holds the browser's user data directory and its log.
  skv::test::TempDir profile_;
  pid_t pid_ = -1;
  int write_fd_ = -1, read_fd_ = -1;
  // Ids start at 1; each command takes the next.
  int next_id_ = 0;
  std::string session_;
  // Bytes read past the last complete message, kept for the next call.
  std::string pending_;
};

}  // namespace skv::deck::test
