#pragma once
// What the receivers of byte streams (a TCP multiplexer, a serial port) share: one listener
// thread that reads the stream, cuts it into lines (each line one message, as one datagram is for
// UDP), writes the check file and hands each line to the router; and the reconnection loop.
//
// A source that goes away (connection refused, reset or closed, silent for longer than the
// silence limit, a serial adapter unplugged, a device that cannot be opened) does not stop the
// receiver: it reports Lost once, tries again after 1 s, then 2, 4, ... up to 30 s between
// attempts, and reports Back when a connection is made again. The partial line of a lost
// connection is dropped; nothing read after the source is back is lost.
//
// connect() makes the first attempt itself (bounded by a short time-out, so an absent peer does
// not hold the caller long) and then starts the listener whether or not it succeeded: a recording
// may start before the multiplexer is up or the adapter is plugged in. disconnect() wakes the
// listener at once, whether it waits for data, for a connection or in a back-off delay.
//
// Thread affinity:
// - construction, setters, connect(), disconnect() and destruction: the owner's thread;
//   disconnect() may also be called from the listener (from a decoder).
// - the router, its decoders and the event handler: the listener thread, and the owner's thread
//   during connect() for the first attempt's Lost.
// - `running_`, `disconnecting_`, `up_` and the counters are atomics; the descriptor being read
//   belongs to the listener once it runs, so no lock guards it.
// Ownership: the router is shared (it outlives any call in progress); the source is owned. The
// destructor stops the listener and waits for it; a receiver must not be destroyed from its own
// listener thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "acquisition/line_splitter.h"
#include "acquisition/message_router_interface.h"
#include "acquisition/receiver_check_file.h"
#include "acquisition/receiver_interface.h"
#include "acquisition/unique_fd.h"
#include "acquisition/wake_event.h"
#include "config/path_manager_interface.h"

namespace skv {

enum class SourceEvent {
  Lost,     // detail: why ("Connection refused (errno 111)", "no data for 15 s", ...)
  Back,     // detail: the source's address
  LineCut,  // detail: the line limit in bytes; reported once per connect()
};
// Called on the listener thread (and during connect() for a first attempt that fails). It must
// not block for long and must not destroy the receiver.
using SourceEventHandler = std::function<void(SourceEvent event, const std::string& detail)>;

namespace acquisition {

// The part each kind of stream source provides.
class StreamSource {
 public:
  struct Opened {
    UniqueFd fd;         // open, non-blocking, ready to read; empty on failure
    std::string sender;  // how the check file names the peer
    std::string error;   // why it failed
  };

  virtual ~StreamSource() = default;
  // "TCP", "Serial": the diagnostics' and the check file's tag.
  virtual const char* tag() const = 0;
  // The source as the user writes it ("tcp://host:port", "serial:/dev/ttyUSB0@38400").
  virtual std::string address() const = 0;
  // Opens the source, waiting at most `timeout` and returning at once when `stop` is raised.
  // Called by one thread at a time (the owner in connect(), then the listener).
  virtual Opened open(const WakeEvent& stop, std::chrono::milliseconds timeout) = 0;
  // Why the source is lost when a read fails with err, or returns end of stream (err 0).
  virtual std::string read_failure(int err) const = 0;
};

}  // namespace acquisition

class LineStreamReceiver : public ReceiverInterface {
 public:
  static constexpr std::size_t kMaxLineBytes = acquisition::LineSplitter::kDefaultMaxLineBytes;
  static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
  static constexpr std::chrono::milliseconds kMaxRetryDelay{30000};
  // connect() waits this long for its first attempt; the listener's attempts wait longer.
  static constexpr std::chrono::milliseconds kFirstAttemptTimeout{2000};
  static constexpr std::chrono::milliseconds kRetryAttemptTimeout{5000};

  ~LineStreamReceiver() override;
  LineStreamReceiver(const LineStreamReceiver&) = delete;
  LineStreamReceiver& operator=(const LineStreamReceiver&) = delete;

  // Always true once the listener is started (a source not there yet is retried); false only when
  // the system refuses a thread or an event descriptor, or when called from the listener itself.
  bool connect() override;
  void disconnect() override;
  bool is_running() const override { return running_.load(); }

  // True while a connection to the source is open (any thread).
  bool is_source_up() const override { return up_.load(); }

  // Before connect().
  void set_event_handler(SourceEventHandler handler) { handler_ = std::move(handler); }
  void set_retry_delays(std::chrono::milliseconds first, std::chrono::milliseconds max);
  // How long a connection may stay silent before it counts as lost; zero: never.
  void set_silence_timeout(std::chrono::milliseconds timeout) { silence_timeout_ = timeout; }
  std::chrono::milliseconds silence_timeout() const { return silence_timeout_; }

  std::string address() const { return source_->address(); }
  const std::string& log_file_path() const { return check_file_.path(); }
  // Since the last connect(), any thread.
  std::uint64_t lines_received() const { return lines_received_.load(); }
  std::uint64_t lines_cut() const { return lines_cut_.load(); }
  std::uint64_t times_lost() const { return times_lost_.load(); }

 protected:
  LineStreamReceiver(std::unique_ptr<acquisition::StreamSource> source, const std::optional<std::string>& folder,
                     std::shared_ptr<MessageRouterInterface> message_router, const PathManagerInterface* path_manager);

 private:
  void listen_loop(acquisition::UniqueFd fd, std::string sender);
  // Reads until the source is lost (returns why) or a stop is asked (returns nothing).
  std::optional<std::string> read_until_lost(int fd, const std::string& sender);
  void handle_line(std::string_view line, bool cut, const std::string& sender);
  void source_up();
  void source_lost(const std::string& reason);
  void notify(SourceEvent event, const std::string& detail);
  bool on_listener_thread() const;
  void say(const std::string& text) const;

  const std::unique_ptr<acquisition::StreamSource> source_;
  const std::string tag_;
  const std::shared_ptr<MessageRouterInterface> message_router_;
  acquisition::ReceiverCheckFile check_file_;  // listener thread once it runs
  acquisition::WakeEvent stop_;
  SourceEventHandler handler_;
  std::chrono::milliseconds first_retry_ = kFirstRetryDelay, max_retry_ = kMaxRetryDelay;
  std::chrono::milliseconds silence_timeout_{0};

  // Listener thread once it runs.
  acquisition::LineSplitter splitter_{kMaxLineBytes};
  std::vector<char> buffer_;
  bool cut_said_ = false;

  std::atomic<bool> running_{false};
  std::atomic<bool> disconnecting_{false};
  std::atomic<bool> up_{false};
  std::atomic<std::uint64_t> lines_received_{0}, lines_cut_{0}, times_lost_{0};

  std::thread thread_;  // owner's thread only
};

}  // namespace skv
