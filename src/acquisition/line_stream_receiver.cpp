/*
 * Runs one listener thread per receiver, which reads a stream source, cuts the bytes into lines
 * and hands each cleaned line to the check file and the message router. After a loss it reopens
 * the source with growing delays. connect makes the first open on the caller's thread and then
 * hands the descriptor to listen_loop; disconnect signals the stop event and joins. A thread-local
 * records the listener thread, so a call made from that thread (a decoder asking for a stop)
 * neither joins itself nor starts a second listener.
 */
#include "acquisition/line_stream_receiver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "acquisition/udp_socket.h"
#include "acquisition/utf8_text.h"
#include "core/console.h"

namespace skv {

using acquisition::UniqueFd;
using Clock = std::chrono::steady_clock;

namespace {

// The receiver whose listener runs on this thread, if any.
thread_local const LineStreamReceiver* t_listener_of = nullptr;

// One read takes at most this many bytes; connect sizes buffer_ to it.
constexpr std::size_t kReadBytes = 64 * 1024;

// Whole seconds print without decimals, others with one: 2000 ms gives "2 s" and 1500 ms gives
// "1.5 s".
std::string seconds_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms) / 1000.0);
  return buf;
}

}  // namespace

LineStreamReceiver::LineStreamReceiver(std::unique_ptr<acquisition::StreamSource> source,
                                       const std::optional<std::string>& folder,
                                       std::shared_ptr<MessageRouterInterface> message_router,
                                       const PathManagerInterface* path_manager)
    : source_(std::move(source)),
      tag_(source_->tag()),
      message_router_(std::move(message_router)),
      check_file_(tag_, folder, path_manager) {}

// A listener thread cannot join itself, so a receiver destroyed on its own listener thread
// detaches it instead; disconnect has already skipped the join in that case.
LineStreamReceiver::~LineStreamReceiver() {
  disconnect();
  if (thread_.joinable()) {
    if (on_listener_thread()) thread_.detach();
    else thread_.join();
  }
}

bool LineStreamReceiver::on_listener_thread() const { return t_listener_of == this; }

void LineStreamReceiver::say(const std::string& text) const { console::print("[" + tag_ + "] " + text); }

// Both delays are at least 1 ms and max is never below first, so the doubling in listen_loop never
// stays at zero; (0, 0) becomes 1 ms and 1 ms.
void LineStreamReceiver::set_retry_delays(std::chrono::milliseconds first, std::chrono::milliseconds max) {
  first_retry_ = std::max(first, std::chrono::milliseconds(1));
  max_retry_ = std::max(max, first_retry_);
}

// Only std::exception from the handler is caught and printed, so a failing handler does not end
// the listener loop.
void LineStreamReceiver::notify(SourceEvent event, const std::string& detail) {
  if (!handler_) return;
  try {
    handler_(event, detail);
  } catch (const std::exception& e) {
    console::print("[" + tag_ + " error] " + e.what());
  }
}

void LineStreamReceiver::source_up() {
  up_ = true;
  say("Connected to " + source_->address());
  notify(SourceEvent::Back, source_->address());
}

// times_lost_ counts losses since the last connect, which resets it.
void LineStreamReceiver::source_lost(const std::string& reason) {
  up_ = false;
  ++times_lost_;
  say("Source lost: " + source_->address() + ": " + reason + "; retrying");
  notify(SourceEvent::Lost, reason);
}

// Returns true even when the first open fails, because the listener thread keeps retrying; false
// only for a call from the listener thread or an exception while setting up.
bool LineStreamReceiver::connect() {
  if (on_listener_thread()) {
    console::print("[" + tag_ + " connection error] connect() called from the receiver's own listener thread");
    return false;
  }
  // Two listeners must never read one source: a receiver still listening is stopped first.
  if (thread_.joinable()) {
    disconnect();
    // disconnect returns at once when another disconnect is already under way, so the thread may
    // still be joinable here.
    if (thread_.joinable()) thread_.join();
  }
  try {
    // All per-connection state is cleared before the first open, so a reconnect starts with empty
    // counters and no partial line.
    stop_.clear();
    splitter_.reset();
    cut_said_ = false;
    lines_received_ = 0;
    lines_cut_ = 0;
    times_lost_ = 0;
    buffer_.resize(kReadBytes);
    check_file_.start(source_->address());

    acquisition::StreamSource::Opened first = source_->open(stop_, kFirstAttemptTimeout);
    // Set before the thread starts, so listen_loop's loop condition holds from its first check.
    running_ = true;
    if (first.fd) {
      up_ = true;
      say("Connected to " + source_->address());
    } else {
      source_lost(first.error);
    }
    try {
      // When the first open failed, the moved fd is empty and listen_loop begins with a retry
      // wait.
      thread_ = std::thread([this, fd = std::move(first.fd), sender = std::move(first.sender)]() mutable {
        listen_loop(std::move(fd), std::move(sender));
      });
    } catch (...) {
      // Undoes the state set above; the rethrow reaches the outer catch, which prints the error
      // and returns false.
      running_ = false;
      up_ = false;
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    console::print("[" + tag_ + " connection error] " + e.what());
    return false;
  }
}

void LineStreamReceiver::disconnect() {
  // The exchange makes a concurrent or reentrant call return at once, without signalling or
  // joining again.
  if (disconnecting_.exchange(true)) return;
  running_ = false;
  stop_.signal();
  // On the listener thread itself, the cleared running_ and the stop signal end the loop after the
  // current read.
  if (!on_listener_thread() && thread_.joinable()) thread_.join();
  up_ = false;
  disconnecting_ = false;
}

void LineStreamReceiver::listen_loop(UniqueFd fd, std::string sender) {
  t_listener_of = this;
  try {
    std::chrono::milliseconds delay = first_retry_;
    while (running_) {
      if (!fd) {
        // wait_for returns true when stop is signalled, ending the loop without another open.
        if (stop_.wait_for(delay)) break;
        acquisition::StreamSource::Opened o = source_->open(stop_, kRetryAttemptTimeout);
        if (!running_) break;
        if (!o.fd) {
          // With first 1 s and max 30 s, the waits between failed attempts run 1, 2, 4, 8, 16, 30,
          // 30 s.
          delay = std::min(delay * 2, max_retry_);
          say(source_->address() + ": " + o.error + "; next attempt in " + seconds_text(delay));
          continue;
        }
        fd = std::move(o.fd);
        sender = std::move(o.sender);
        delay = first_retry_;
        source_up();
      }
      const std::optional<std::string> lost = read_until_lost(fd.get(), sender);
      fd.reset();
      // The rest of a line cut short by the loss would be glued to the first line read after it.
      splitter_.reset();
      // nullopt means a stop was asked for, so the loop ends without reporting a loss.
      if (!lost || !running_) break;
      source_lost(*lost);
    }
  } catch (const std::exception& e) {
    console::print("[" + tag_ + " receive error] " + e.what());
  } catch (...) {
    console::print("[" + tag_ + " receive error] unknown error");
  }
  // However the loop ended, even by exception, the receiver is left down and not running, so
  // connect can start it again.
  up_ = false;
  running_ = false;
  t_listener_of = nullptr;
}

std::optional<std::string> LineStreamReceiver::read_until_lost(int fd, const std::string& sender) {
  // Polling the stop event with the source lets a blocking poll wake as soon as a stop is
  // signalled.
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  Clock::time_point last_data = Clock::now();
  for (;;) {
    // -1 waits without limit when no silence timeout is set. ceil rounds the time left up, so 0.4
    // ms left polls for 1 ms instead of spinning on 0.
    int timeout_ms = -1;
    if (silence_timeout_.count() > 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(last_data + silence_timeout_ - Clock::now()).count();
      if (left <= 0) return "no data for " + seconds_text(silence_timeout_);
      timeout_ms = static_cast<int>(left);
    }
    const int rc = ::poll(fds, 2, timeout_ms);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return acquisition::os_error_text(errno);
    }
    // The stop event is checked before any data, so a stop wins even when data is ready.
    if (fds[1].revents != 0) return std::nullopt;  // stop asked
    if (rc == 0) continue;                         // the silence limit is checked above
    if (fds[0].revents & POLLNVAL) return std::string("the descriptor was closed");
    const ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
    if (n > 0) {
      last_data = Clock::now();
      splitter_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)),
                     [&](std::string_view line, bool cut) { handle_line(line, cut, sender); });
      // A decoder may have asked for the stop: the lines of this read are handled, no more.
      if (!running_) return std::nullopt;
      continue;
    }
    // A read of zero bytes is the end of the stream; the source supplies the reason text.
    if (n == 0) return source_->read_failure(0);
    const int err = errno;
    // These errors are transient: poll again without reporting a loss.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
    return source_->read_failure(err);
  }
}

// The cut message and event are given once per connect, since cut_said_ is reset only there; every
// cut line is still counted.
void LineStreamReceiver::handle_line(std::string_view line, bool cut, const std::string& sender) {
  if (cut) {
    ++lines_cut_;
    if (!cut_said_) {
      cut_said_ = true;
      say("A line longer than " + std::to_string(kMaxLineBytes) + " bytes was cut to that length");
      notify(SourceEvent::LineCut, std::to_string(kMaxLineBytes));
    }
  }
  std::string cleaned;
  std::string_view text = line;
  if (!acquisition::is_valid_utf8(line)) {
    cleaned = acquisition::utf8_drop_invalid(line);
    text = cleaned;
  }
  text = acquisition::trim_whitespace(text);
  // A line that is empty after trimming is not counted, recorded or routed.
  if (text.empty()) return;
  ++lines_received_;
  // The check file records the line even when no router is configured.
  check_file_.add(sender, text);

  if (!message_router_) {
    console::print("[Warning] No message router configured. Message ignored.");
    return;
  }
  // Router exceptions are caught and printed, so one bad message does not end the listener thread.
  try {
    message_router_->route_message(text);
  } catch (const std::exception& e) {
    console::print("[" + tag_ + " router error] " + e.what());
  } catch (...) {
    console::print("[" + tag_ + " router error] unknown error");
  }
}

}  // namespace skv
