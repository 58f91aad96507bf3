#include "ui/widgets/console_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace skv::ui {

ConsoleView::ConsoleView(QWidget* parent, int max_lines) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setMaximumBlockCount(max_lines);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  timer_.setSingleShot(true);
  timer_.setInterval(kFlushIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ConsoleView::flush_pending);
}

ConsoleView::~ConsoleView() = default;

void ConsoleView::post_line(std::string line) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(line));
  }
  // Arm one tick for the whole batch: the timer lives on the GUI thread, so start it there.
  if (!tick_armed_.exchange(true)) {
    QMetaObject::invokeMethod(&timer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
  }
}

void ConsoleView::flush_pending() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    lines.swap(pending_);
    tick_armed_.store(false);
  }
  if (lines.empty()) return;
  try {
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      text += QString::fromStdString(lines[i]);
    }
    appendPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } catch (const std::exception& e) {
    if (on_error_) on_error_(e.what());
  }
}

}  // namespace skv::ui
