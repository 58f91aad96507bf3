#include "ui/widgets/console_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/display_text.h"

namespace skv::ui {

ConsoleView::ConsoleView(QWidget* parent, int max_lines)
    : QPlainTextEdit(parent),
      max_lines_(max_lines),
      handoff_(this, [this](std::vector<std::string>& lines) { paint(lines); }, kFlushIntervalMs) {
  setReadOnly(true);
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
    trim();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } catch (const std::exception& e) {
    if (on_error_) on_error_(e.what());
  }
}

void ConsoleView::trim() {
  // The document's own block limit removes the oldest line at every append through a cursor
  // that lays out the next line, glyphs and all (a coloured emoji is decoded from its image each
  // time): once full, a console echoing 500 lines a second cost the GUI thread twice as much.
  // Removing a tenth of the limit at once costs one layout per few hundred appends.
  const int excess = document()->blockCount() - max_lines_;
  if (excess <= max_lines_ / 10) return;
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

}  // namespace skv::ui
