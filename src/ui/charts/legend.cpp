/*
 * Sizes and draws a legend box in two steps. layout_legend measures the labels and decides the
 * columns, the rows and how many entries fit. draw_legend then paints the box from that layout
 * with the same entries and font. Places run down each column, then across, and when entries are
 * left out the last place reports how many.
 */
#include "ui/charts/legend.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "ui/charts/chart_text.h"

namespace skv::charts {
namespace {

constexpr double kPadding = 6.0;     // inside the border
constexpr double kSwatchWidth = 22.0;
constexpr double kSwatchGap = 6.0;
constexpr double kColumnGap = 12.0;

// The widest label, with each label's width remembered per font: a large polar lays out hundreds
// of labels on every filter change, and shaping a label costs far more than looking it up. The
// memory is this thread's own and bounded; the result is the same as measuring afresh.
double widest_label(const std::vector<LegendEntry>& entries, const QFont& font, const QFontMetricsF& fm) {
  // Keyed by font.key(), then by label. One font's table is emptied when it reaches 8192 labels,
  // and all tables are emptied once more than 16 fonts are kept.
  thread_local QHash<QString, QHash<QString, qreal>> widths_by_font;
  constexpr qsizetype kMaxRemembered = 8192;
  QHash<QString, qreal>& widths = widths_by_font[font.key()];
  double widest = 0;
  for (const LegendEntry& e : entries) {
    auto it = widths.constFind(e.label);
    if (it == widths.constEnd()) {
      if (widths.size() >= kMaxRemembered) widths.clear();
      it = widths.insert(e.label, fm.horizontalAdvance(e.label));
    }
    widest = std::max(widest, static_cast<double>(*it));
  }
  if (widths_by_font.size() > 16) widths_by_font.clear();
  return widest;
}

}  // namespace

LegendLayout layout_legend(const std::vector<LegendEntry>& entries, const QFont& font, const QPointF& upper_left,
                           const QRectF& available, double /*line_px*/) {
  LegendLayout out;
  if (entries.empty()) return out;
  const QFontMetricsF fm(font);
  // The row height is the font height plus a quarter, rounded up: 15 px gives 19.
  out.row_height = std::ceil(fm.height() * 1.25);
  const double widest = widest_label(entries, font, fm);
  const double max_w = std::max(0.0, available.right() - upper_left.x());
  const double max_h = std::max(0.0, available.bottom() - upper_left.y());
  const double entry_w = kSwatchWidth + kSwatchGap + widest;

  const int n = static_cast<int>(entries.size());
  // The number of rows that fit in the height inside the padding, at least one even when the space
  // is smaller than a row.
  const int fit_rows = std::max(1, static_cast<int>((max_h - 2 * kPadding) / out.row_height));
  // Columns needed for every entry, as many as the width takes.
  int columns = (n + fit_rows - 1) / fit_rows;
  const int width_columns =
      std::max(1, static_cast<int>((max_w - 2 * kPadding + kColumnGap) / (entry_w + kColumnGap)));
  // Worked case: 10 entries, a row height of 20, 200 × 100 available and a widest label of 60 give
  // 4 rows and 3 columns wanted, but an entry width of 88 lets only 2 columns fit.
  columns = std::clamp(columns, 1, width_columns);
  int capacity = columns * fit_rows;
  if (capacity >= n) {
    out.shown = n;
  } else {
    // Continuing the case: a capacity of 8 is short of 10, so 7 entries are shown and the eighth
    // place reads "+3 more".
    out.shown = std::max(0, capacity - 1);  // the last place says how many are left out
    out.hidden = n - out.shown;
  }
  const int places = out.shown + (out.hidden > 0 ? 1 : 0);
  out.columns = columns;
  out.rows = std::min(fit_rows, (places + columns - 1) / columns);
  // When the width is short, columns shrink below the entry width and labels are then elided.
  out.column_width = std::min(entry_w, columns == 1 ? max_w - 2 * kPadding
                                                    : (max_w - 2 * kPadding - (columns - 1) * kColumnGap) / columns);
  out.column_width = std::max(out.column_width, kSwatchWidth);
  const double w = 2 * kPadding + columns * out.column_width + (columns - 1) * kColumnGap;
  const double h = 2 * kPadding + out.rows * out.row_height;
  // The box is cut to the available size, so a legend too big for it is clipped when drawn rather
  // than spilling over.
  out.box = QRectF(upper_left, QSizeF(std::min(w, max_w), std::min(h, max_h)));
  return out;
}

void draw_legend(QPainter& painter, const LegendLayout& layout, const std::vector<LegendEntry>& entries,
                 const QFont& font, const ChartTheme& theme, double line_px) {
  // A layout made from no entries draws nothing.
  if (layout.shown == 0 && layout.hidden == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(theme.legend_border, 1.0));
  painter.setBrush(theme.legend_background);
  // The box is inset by half a pixel so that the 1 px border lies on pixel centres.
  painter.drawRoundedRect(layout.box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.setClipRect(layout.box);
  const QFontMetricsF fm(font);
  const double text_w = std::max(0.0, layout.column_width - kSwatchWidth - kSwatchGap);
  const int places = layout.shown + (layout.hidden > 0 ? 1 : 0);
  for (int i = 0; i < places; ++i) {
    // Places run column by column: with 4 rows, place 5 is in column 1, row 1.
    const int col = i / std::max(1, layout.rows);
    const int row = i % std::max(1, layout.rows);
    const double x = layout.box.left() + kPadding + col * (layout.column_width + kColumnGap);
    const double y = layout.box.top() + kPadding + row * layout.row_height;
    const double mid = y + layout.row_height / 2.0;
    if (i < layout.shown) {
      const LegendEntry& e = entries[static_cast<std::size_t>(i)];
      if (e.mark == LegendMark::Bar) {
        // Bars are 60 % of the row tall, and at least 6 px.
        const double h = std::max(6.0, std::round(layout.row_height * 0.6));
        painter.setPen(QPen(theme.legend_border, 1.0));
        painter.setBrush(e.color);
        painter.drawRect(QRectF(x + 0.5, mid - h / 2.0 + 0.5, kSwatchWidth - 1.0, h - 1.0));
        painter.setBrush(Qt::NoBrush);
      } else {
        // Line marks are never thinner than kMinDataLinePx, and flat caps end them exactly at the
        // swatch's edges.
        QPen pen(e.color, std::max(kMinDataLinePx, line_px));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(x, mid), QPointF(x + kSwatchWidth, mid));
      }
      draw_text(painter, font, theme.text, fm.elidedText(e.label, Qt::ElideRight, text_w),
                QPointF(x + kSwatchWidth + kSwatchGap, mid), Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      draw_text(painter, font, theme.muted_text, QStringLiteral("+%1 more").arg(layout.hidden), QPointF(x, mid),
                Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  painter.restore();
}

}  // namespace skv::charts
