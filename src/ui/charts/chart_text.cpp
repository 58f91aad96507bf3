/*
 * Positions single-line text by an anchor point and an alignment, and wraps titles into lines.
 * text_box computes the rectangle the rest relies on. draw_text draws at that box's baseline, the
 * vertical form rotates around the anchor, and titles stack wrapped lines one line spacing apart.
 */
#include "ui/charts/chart_text.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

namespace skv::charts {
namespace {

// Greedy word wrap; a word wider than the line is elided on its own line.
QStringList wrap_lines(const QFontMetricsF& fm, const QString& text, double width, int max_lines) {
  QStringList lines;
  QString current;
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < words.size(); ++i) {
    const QString candidate = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
    // Example: at width 100, words 60 and 50 px wide with a 5 px space need 115 px, so the second
    // word starts a new line. A line's first word is taken even when too wide and is elided below.
    if (current.isEmpty() || fm.horizontalAdvance(candidate) <= width) {
      current = candidate;
      continue;
    }
    lines << current;
    current = words[i];
    if (lines.size() == max_lines - 1) {
      // Everything left goes on the last line, elided.
      current = words.mid(i).join(QLatin1Char(' '));
      break;
    }
  }
  if (!current.isEmpty()) lines << current;
  for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, width);
  return lines;
}

}  // namespace

// Example: a 40 × 12 text anchored at (100, 50) with AlignRight | AlignVCenter gives (60, 44, 40,
// 12); with no flag the anchor is the top-left corner.
QRectF text_box(const QFont& font, const QString& text, const QPointF& anchor, Qt::Alignment alignment) {
  const QFontMetricsF fm(font);
  const double w = fm.horizontalAdvance(text);
  const double h = fm.height();
  double x = anchor.x();
  if (alignment & Qt::AlignRight) {
    x -= w;
  } else if (alignment & Qt::AlignHCenter) {
    x -= w / 2.0;
  }
  double y = anchor.y();
  if (alignment & Qt::AlignBottom) {
    y -= h;
  } else if (alignment & Qt::AlignVCenter) {
    y -= h / 2.0;
  }
  return QRectF(x, y, w, h);
}

QRectF draw_text(QPainter& painter, const QFont& font, const QColor& color, const QString& text, const QPointF& anchor,
                 Qt::Alignment alignment) {
  const QRectF box = text_box(font, text, anchor, alignment);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // drawText(QPointF) takes the baseline: plain text, no markup, no layout engine per call.
  painter.drawText(QPointF(box.left(), box.top() + QFontMetricsF(font).ascent()), text);
  painter.restore();
  return box;
}

QRectF draw_vertical_text(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                          const QPointF& anchor) {
  const QFontMetricsF fm(font);
  painter.save();
  painter.translate(anchor);
  // Rotated −90 degrees, the text reads bottom to top, centred on the anchor.
  painter.rotate(-90.0);
  draw_text(painter, font, color, text, QPointF(0, 0), Qt::AlignCenter);
  painter.restore();
  const double w = fm.horizontalAdvance(text);
  const double h = fm.height();
  // The returned box is unrotated: line height wide and text width tall, centred on the anchor.
  return QRectF(anchor.x() - h / 2.0, anchor.y() - w / 2.0, h, w);
}

double title_height(const QFont& font, const QString& text, double width, int max_lines) {
  if (text.isEmpty()) return 0.0;
  const QFontMetricsF fm(font);
  // The height is the wrapped line count times the line spacing, and a max_lines below 1 is
  // treated as 1.
  return static_cast<double>(wrap_lines(fm, text, width, std::max(1, max_lines)).size()) * fm.lineSpacing();
}

QRectF draw_title(QPainter& painter, const QFont& font, const QColor& color, const QString& text, const QRectF& area,
                  int max_lines) {
  // An empty title gives a zero-height box at the area's top.
  if (text.isEmpty()) return QRectF(area.topLeft(), QSizeF(area.width(), 0));
  const QFontMetricsF fm(font);
  const QStringList lines = wrap_lines(fm, text, area.width(), std::max(1, max_lines));
  double y = area.top();
  for (const QString& line : lines) {
    draw_text(painter, font, color, line, QPointF(area.center().x(), y), Qt::AlignHCenter | Qt::AlignTop);
    y += fm.lineSpacing();
  }
  // The box height covers every line drawn, even beyond the area's height.
  return QRectF(area.left(), area.top(), area.width(), y - area.top());
}

}  // namespace skv::charts
