#include "ui/widgets/console_view.h"

#include <QScrollBar>
#include <QTextCursor>

#include "ui/display_text.h"

namespace skv::ui {

ConsoleView::ConsoleView(QWidget* parent, int max_lines)
    : QPlainTextEdit(parent), handoff_(this, [this](std::vector<std::string>& lines) { paint(lines); }, kFlushIntervalMs) {
  setReadOnly(true);
  setMaximumBlockCount(max_lines);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

ConsoleView::~ConsoleView() = default;

void ConsoleView::post_line(std::string line) { handoff_.post(std::move(line)); }

void ConsoleView::flush_pending() { handoff_.drain(); }

void ConsoleView::paint(std::vector<std::string>& lines) {
  try {
    QString text;
    std::size_t first = 0;
    if (lines.size() > kMaxLinesPerTick) {
      first = lines.size() - kMaxLinesPerTick;
      text = QString("⏩ %1 lines not shown: more than %2 a second arrive")
                 .arg(first)
                 .arg(kMaxLinesPerTick * 1000 / kFlushIntervalMs);
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += without_direction_controls(QString::fromStdString(lines[i]));
    }
    appendPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } catch (const std::exception& e) {
    if (on_error_) on_error_(e.what());
  }
}

}  // namespace skv::ui
