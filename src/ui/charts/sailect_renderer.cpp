/*
 * Paints the Sailect table and answers hit tests on it. Every function places the table in the
 * same rectangle of the target (table_rect) and splits it with column_edges, angle column first.
 * sailect_cell_rect and sailect_data_cell_at therefore agree with what draw_sailect_header and
 * draw_sailect_body paint. The header paints one full-height cell per column; the body paints one
 * row per true wind angle, optionally only the rows touching an exposed rectangle. Fonts start at
 * 11 points and shrink to fit the narrowest column and the row height.
 */
#include "ui/charts/sailect_renderer.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace skv::charts {
namespace {

constexpr double kFontPoints = 11.0;
constexpr double kHeaderEdgePoints = 0.5;
constexpr double kDataEdgePoints = 0.3;
constexpr double kHeaderPadding = 0.1;
constexpr double kDataPadding = 0.3;
constexpr int kMinFontPx = 7;

QRectF table_rect(const QRectF& target) { return FigureFrame(target).axes_rect(kSailectAxes); }

// Column edges in device x, angle column first.
std::vector<double> column_edges(const QRectF& table, std::size_t tws_columns) {
  // Edges are running sums of the fractions; the last is pinned to table.right() so rounding in
  // the sum leaves no gap. Example: fractions 0.2, 0.4, 0.4 on a table from x 0 to 500 give edges
  // 0, 100, 300, 500.
  const std::vector<double> fr = sailect_column_fractions(tws_columns);
  std::vector<double> edges{table.left()};
  double acc = 0;
  for (const double f : fr) {
    acc += f;
    edges.push_back(table.left() + acc * table.width());
  }
  edges.back() = table.right();
  return edges;
}

// 11 points at 100 dots per inch, smaller only when the widest text with its padding or the row
// height would not hold it.
QFont cell_font(const FigureFrame& frame, bool bold, double narrowest_column, double widest_text_at_11,
                double row_height, double padding) {
  QFont f(QStringLiteral("Arial"));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  const double full = frame.points_to_px(kFontPoints);
  double px = full;
  // At px pixels the text is widest * px / full wide, plus padding * px on each side. So px may be
  // at most column / (widest / full + 2 * padding). Example: full 15, widest 60, padding 0.3 and
  // column 50 give 10.87, floored to 10.
  if (widest_text_at_11 > 0) {
    // Text width scales with the size; padding is counted on both sides, in font heights.
    const double room = narrowest_column / (widest_text_at_11 / full + 2 * padding);
    px = std::min(px, room);
  }
  // Also at most 75 % of the row height; after flooring, the 7 px minimum wins over both limits.
  px = std::min(px, row_height * 0.75);
  f.setPixelSize(std::max(kMinFontPx, static_cast<int>(std::floor(px))));
  return f;
}

// Widest advance among the texts in the reference font. An empty list gives 0, which makes
// cell_font skip the width limit.
double widest(const QFont& font_at_11, const std::vector<QString>& texts) {
  const QFontMetricsF fm(font_at_11);
  double w = 0;
  for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
  return w;
}

void draw_centered(QPainter& p, const QFontMetricsF& fm, const QRectF& cell, const QString& text) {
  const double w = fm.horizontalAdvance(text);
  // The baseline sits (ascent - descent) / 2 below the centre, which centres the glyph span from
  // descent to ascent on the cell's middle; x is centred on the text's advance.
  const double baseline = cell.center().y() + (fm.ascent() - fm.descent()) / 2.0;
  p.drawText(QPointF(cell.center().x() - w / 2.0, baseline), text);
}

QPen edge_pen(const FigureFrame& frame, const QColor& c, double points) {
  QPen pen(c, frame.points_to_px(points));
  // Mitre joins keep the rectangles' corners square.
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QFont font_at_11(const FigureFrame& frame, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  // Reference size for measuring, rounded, whereas cell_font floors the size it returns.
  f.setPixelSize(static_cast<int>(std::lround(frame.points_to_px(kFontPoints))));
  return f;
}

}  // namespace

QRectF sailect_cell_rect(const QRectF& target, const SailectGrid& grid, int row, int col) {
  const QRectF table = table_rect(target);
  const std::vector<double> edges = column_edges(table, grid.tws.size());
  // col counts from the angle column (0); a column outside the edges gives an empty rectangle.
  if (col < 0 || col + 1 >= static_cast<int>(edges.size())) return {};
  const double x0 = edges[static_cast<std::size_t>(col)];
  const double x1 = edges[static_cast<std::size_t>(col) + 1];
  // A negative row asks for the whole column, as the header draws it.
  if (row < 0) return QRectF(QPointF(x0, table.top()), QPointF(x1, table.bottom()));
  // Rows split the table height evenly by the number of angles; with no angles one row spans it.
  // row is not bounded above.
  const double h = grid.twa.empty() ? table.height() : table.height() / static_cast<double>(grid.twa.size());
  return QRectF(QPointF(x0, table.top() + row * h), QPointF(x1, table.top() + (row + 1) * h));
}

QColor sailect_weak_background(const ChartTheme& theme) { return theme.table_weak_background; }
QColor sailect_weak_text(const ChartTheme& theme) { return theme.table_weak_text; }

std::optional<std::pair<std::size_t, std::size_t>> sailect_data_cell_at(const QRectF& target, const SailectGrid& grid,
                                                                        const QPointF& at) {
  if (grid.empty()) return std::nullopt;
  const QRectF table = table_rect(target);
  if (!table.contains(at)) return std::nullopt;
  const std::vector<double> edges = column_edges(table, grid.tws.size());
  // upper_bound gives the index of the first edge beyond x, so a point in [edges[j], edges[j+1])
  // yields j + 1. Index 1 is the angle column, and data columns start at 2. Example: edges 0, 100,
  // 300, 500 and x 150 give 2, data column 0.
  const auto col = static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), at.x()) - edges.begin());
  if (col < 2 || col >= edges.size()) return std::nullopt;  // the angle column, or past the last edge
  const double row_h = table.height() / static_cast<double>(grid.twa.size());
  // Floored from the table top; a point on the bottom edge gives twa.size() and is rejected below.
  const auto row = static_cast<std::size_t>(std::floor((at.y() - table.top()) / row_h));
  if (row >= grid.twa.size()) return std::nullopt;
  // Returned as (angle row, wind speed column), both counting data cells only.
  return std::make_pair(row, col - 2);
}

void draw_sailect_header(QPainter& painter, const QRectF& target, const SailectGrid& grid, const ChartTheme& theme) {
  const FigureFrame frame(target);
  const QRectF table = table_rect(target);
  const std::vector<double> edges = column_edges(table, grid.tws.size());
  std::vector<QString> texts{QString::fromStdString(sailect_corner_text())};
  for (const double w : grid.tws) texts.push_back(QString::fromStdString(sailect_tws_text(w)));

  // The corner cell is the widest text by far: it is fitted on its own, the wind speeds together.
  const QFont base = font_at_11(frame, true);
  double narrowest = 1e9;
  // Narrowest data column. It stays 1e9 with no wind speeds, and then the list of speed texts is
  // empty, so no width limit applies.
  for (std::size_t c = 1; c + 1 < edges.size(); ++c) narrowest = std::min(narrowest, edges[c + 1] - edges[c]);
  // Header cells span the full table height, so the corner is fitted to column 0 and that height.
  const QFont corner_font =
      cell_font(frame, true, edges[1] - edges[0], widest(base, {texts[0]}), table.height(), kHeaderPadding);
  const QFont speed_font = cell_font(frame, true, narrowest,
                                     widest(base, std::vector<QString>(texts.begin() + 1, texts.end())),
                                     table.height(), kHeaderPadding);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(target, theme.figure_background);
  painter.setPen(edge_pen(frame, theme.table_header_edge, kHeaderEdgePoints));
  for (std::size_t c = 0; c + 1 < edges.size(); ++c) {
    const QRectF cell(QPointF(edges[c], table.top()), QPointF(edges[c + 1], table.bottom()));
    painter.setBrush(theme.table_header_background);
    // The edge pen is set again for each cell because drawing the text switches the pen to the
    // text colour.
    painter.setPen(edge_pen(frame, theme.table_header_edge, kHeaderEdgePoints));
    painter.drawRect(cell);
    const QFont& f = c == 0 ? corner_font : speed_font;
    painter.setFont(f);
    painter.setPen(theme.table_header_text);
    draw_centered(painter, QFontMetricsF(f), cell, texts[c]);
  }
  painter.restore();
}

void draw_sailect_body(QPainter& painter, const QRectF& target, const SailectGrid& grid, const QRectF* exposed,
                       const ChartTheme& theme) {
  const FigureFrame frame(target);
  painter.save();
  // With an exposed rectangle only that part of the target is cleared, so rows outside it keep
  // their earlier paint.
  painter.fillRect(exposed ? exposed->intersected(target) : target, theme.figure_background);
  // An empty grid leaves just the background.
  if (grid.empty()) {
    painter.restore();
    return;
  }
  const QRectF table = table_rect(target);
  const std::vector<double> edges = column_edges(table, grid.tws.size());
  const std::size_t rows = grid.twa.size();
  const std::size_t cols = grid.tws.size();
  const double row_h = table.height() / static_cast<double>(rows);

  std::vector<QString> angle_texts;
  angle_texts.reserve(rows);
  for (const double a : grid.twa) angle_texts.push_back(QString::fromStdString(sailect_twa_text(a)));
  double narrowest = 1e9;
  for (std::size_t c = 1; c + 1 < edges.size(); ++c) narrowest = std::min(narrowest, edges[c + 1] - edges[c]);
  // Angle texts are fitted to column 0 and the row height; data fonts to the narrowest data
  // column, with 99.9 as the widest speed. The plain font is the bold one unbolded at the same
  // pixel size.
  const QFont angle_font = cell_font(frame, true, edges[1] - edges[0], widest(font_at_11(frame, true), angle_texts),
                                     row_h, kHeaderPadding);
  // "99.9" is as wide as a speed gets.
  const QFont data_bold =
      cell_font(frame, true, narrowest, widest(font_at_11(frame, true), {QStringLiteral("99.9")}), row_h, kDataPadding);
  QFont data_plain = data_bold;
  data_plain.setBold(false);
  const QFontMetricsF angle_fm(angle_font), bold_fm(data_bold), plain_fm(data_plain);

  std::vector<QColor> fills;
  fills.reserve(grid.configurations.size());
  // One fill per configuration, from its colour at table_cell_opacity. A configuration without a
  // colour gets an invalid QColor, so its cells are drawn as empty.
  for (std::size_t i = 0; i < grid.configurations.size(); ++i) {
    QColor c = i < grid.colors.size() && !grid.colors[i].empty()
                   ? theme.data_colour(QColor(QString::fromStdString(grid.colors[i])))
                   : QColor();
    if (c.isValid()) c.setAlphaF(static_cast<float>(theme.table_cell_opacity));
    fills.push_back(c);
  }

  std::size_t first = 0, last = rows;
  if (exposed) {
    // Only rows touching the exposed rectangle are drawn: its top is floored and its bottom ceiled
    // to row indices, both clamped to [0, rows]. Example: row height 20 and an exposure from 45 to
    // 85 below the table top give rows 2 to 4.
    first = static_cast<std::size_t>(std::clamp(std::floor((exposed->top() - table.top()) / row_h), 0.0,
                                                static_cast<double>(rows)));
    last = static_cast<std::size_t>(std::clamp(std::ceil((exposed->bottom() - table.top()) / row_h), 0.0,
                                               static_cast<double>(rows)));
  }
  const QPen header_edge = edge_pen(frame, theme.table_header_edge, kHeaderEdgePoints);
  const QPen data_edge = edge_pen(frame, theme.table_edge, kDataEdgePoints);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (std::size_t r = first; r < last; ++r) {
    const double y0 = table.top() + static_cast<double>(r) * row_h;
    const QRectF angle_cell(QPointF(edges[0], y0), QPointF(edges[1], y0 + row_h));
    painter.setPen(header_edge);
    painter.setBrush(theme.table_header_background);
    painter.drawRect(angle_cell);
    painter.setFont(angle_font);
    painter.setPen(theme.table_header_text);
    draw_centered(painter, angle_fm, angle_cell, angle_texts[r]);
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t k = grid.index(r, c);
      const QRectF cell(QPointF(edges[c + 1], y0), QPointF(edges[c + 2], y0 + row_h));
      // A negative winner hides the speed and leaves the cell uncoloured.
      const int w = grid.winner[k];
      const bool shown = grid.speed[k].has_value() && w >= 0;
      const QColor fill = w >= 0 && static_cast<std::size_t>(w) < fills.size() ? fills[static_cast<std::size_t>(w)]
                                                                               : QColor();
      painter.setPen(data_edge);
      // A shown weak cell takes the weak background, the plain font and the weak text colour
      // instead of its configuration's fill.
      if (shown && grid.weak(k)) {
        painter.setBrush(theme.table_weak_background);
        painter.drawRect(cell);
        painter.setFont(data_plain);
        painter.setPen(theme.table_weak_text);
        draw_centered(painter, plain_fm, cell, QString::fromStdString(sailect_speed_text(*grid.speed[k])));
        continue;
      }
      if (fill.isValid()) {
        // The colour over the figure's background (white by day, at 70 %), as the crew sees it on
        // screen and in an exported image.
        painter.setBrush(theme.figure_background);
        painter.drawRect(cell);
        // The translucent fill goes over the opaque rectangle just drawn, so the result does not
        // depend on earlier paint.
        painter.fillRect(cell, fill);
      } else {
        painter.setBrush(theme.table_empty_background);
        painter.drawRect(cell);
      }
      // A cell with no speed or no winner keeps its background without text.
      if (!shown) continue;
      // Bold on coloured cells, plain on uncoloured ones.
      painter.setFont(fill.isValid() ? data_bold : data_plain);
      painter.setPen(theme.table_cell_text);
      draw_centered(painter, fill.isValid() ? bold_fm : plain_fm, cell,
                    QString::fromStdString(sailect_speed_text(*grid.speed[k])));
    }
  }
  painter.restore();
}

QString describe_sailect_grid(const SailectGrid& grid) {
  if (grid.empty()) return QStringLiteral("Sailect table: no cell to show.");
  QStringList names;
  for (const auto& c : grid.configurations) names << QString::fromStdString(c);
  // Angles and wind speeds are given by count and by first and last entry with no decimals;
  // configurations in grid order.
  return QStringLiteral("Sailect table, %1 view: best boat speed for %2 true wind angles from %3 to %4 degrees and "
                        "%5 true wind speeds from %6 to %7 knots, coloured by sail configuration (%8).")
      .arg(grid.detailed ? QStringLiteral("detailed") : QStringLiteral("compact"))
      .arg(grid.twa.size())
      .arg(grid.twa.front(), 0, 'f', 0)
      .arg(grid.twa.back(), 0, 'f', 0)
      .arg(grid.tws.size())
      .arg(grid.tws.front(), 0, 'f', 0)
      .arg(grid.tws.back(), 0, 'f', 0)
      .arg(names.join(QStringLiteral(", ")));
}

}  // namespace skv::charts
