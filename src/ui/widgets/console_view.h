#pragma once
// A read-only console that any thread may append lines to. Lines are queued and painted in
// batches (one append of everything gathered since the last tick), so a listener thread that
// produces hundreds of lines a second never floods the GUI thread's event queue; the arrival
// order holds. The view keeps the newest `max_lines` lines (up to a tenth more between trims).
// A tick that brings more than kMaxLinesPerTick lines (a flood: thousands of datagrams a second,
// each echoed) shows its newest kMaxLinesPerTick lines after one line saying how many were not
// shown: laying out every line of a flood kept the window frozen for seconds after it ended,
// and nobody reads 45,000 lines a second.

#include <QPlainTextEdit>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ui/gui_handoff.h"

namespace skv::ui {

class ConsoleView : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kDefaultMaxLines = 10000;
  static constexpr int kFlushIntervalMs = 50;
  static constexpr std::size_t kMaxLinesPerTick = 250;  // 5,000 lines a second

  explicit ConsoleView(QWidget* parent = nullptr, int max_lines = kDefaultMaxLines);
  ~ConsoleView() override;

  // Any thread. The line appears at the next tick (at most kFlushIntervalMs later).
  void post_line(std::string line);
  // GUI thread: paints everything queued now (tests, and before reading the text).
  void flush_pending();
  // Called with the error text when painting the queued lines fails (GUI thread).
  void set_error_reporter(std::function<void(const std::string&)> reporter) { on_error_ = std::move(reporter); }

 private:
  void paint(std::vector<std::string>& lines);
  void trim();

  std::function<void(const std::string&)> on_error_;
  int max_lines_;
  GuiHandoff<std::string> handoff_;
};

}  // namespace skv::ui
