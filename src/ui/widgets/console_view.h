#pragma once
// A read-only console that any thread may append lines to. Lines are queued and painted in
// batches (one append of everything gathered since the last tick), so a listener thread that
// produces hundreds of lines a second never floods the GUI thread's event queue; every line is
// kept and the arrival order holds. The view keeps the newest `max_lines` lines.

#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace skv::ui {

class ConsoleView : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kDefaultMaxLines = 10000;
  static constexpr int kFlushIntervalMs = 50;

  explicit ConsoleView(QWidget* parent = nullptr, int max_lines = kDefaultMaxLines);
  ~ConsoleView() override;

  // Any thread. The line appears at the next tick (at most kFlushIntervalMs later).
  void post_line(std::string line);
  // GUI thread: paints everything queued now (tests, and before reading the text).
  void flush_pending();
  // Called with the error text when painting the queued lines fails (GUI thread).
  void set_error_reporter(std::function<void(const std::string&)> reporter) { on_error_ = std::move(reporter); }

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;  // guarded by mutex_
  std::atomic<bool> tick_armed_{false};
  QTimer timer_;
  std::function<void(const std::string&)> on_error_;
};

}  // namespace skv::ui
