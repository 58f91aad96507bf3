/*
 * Paints a StripChartFigure with a QPainter. layout splits the rectangle into stacked panels of
 * equal height above a shared time axis. x_of and time_at convert between time and x over the same
 * plot width. draw paints each panel's grid, maneuver marks, reference line, series, cursor, title
 * and cursor values, then the time-axis labels and the cursor's clock. Series are drawn from their
 * decimator, one low/high pair per pixel column. The painter's state is saved on entry and
 * restored before each return.
 */
#include "ui/charts/strip_chart_renderer.h"

#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "core/local_time.h"
#include "ui/charts/cartesian_axes.h"
#include "ui/charts/chart_text.h"
#include "ui/charts/figure.h"
#include "ui/charts/ticks.h"

namespace skv::charts {
namespace {

constexpr double kLeft = 64.0, kRight = 14.0, kTop = 8.0, kAxisHeight = 34.0, kGap = 8.0;
constexpr double kPad = 4.0;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Each panel's CartesianAxes runs x from 0 to the window's length in seconds, so every time is
// mapped through this offset from start_us.
double seconds_from(const StripChartFigure& f, std::int64_t t) {
  return static_cast<double>(t - f.start_us) / static_cast<double>(kMicrosPerSecond);
}

// One series through the low/high pairs of its pixel columns; a pair is drawn from the end
// nearer the line's previous point, so the line looks as drawn through every row.
void draw_series(QPainter& p, const CartesianAxes& axes, const StripChartFigure& f, const StripSeries& s,
                 const ChartTheme& th) {
  // A series without a decimator is not drawn, though its value under the cursor is still shown.
  if (!s.decimator) return;
  const QRectF& area = axes.area();
  // At least one column is used, even for a zero-width area, so reduce and the per-column width
  // stay defined.
  const int columns = std::max(1, static_cast<int>(std::ceil(area.width())));
  const auto ranges = s.decimator->reduce(f.start_us, f.end_us, columns);
  if (ranges.empty()) return;
  // The raster engine strokes a wide antialiased line through its general path stroker, about a
  // hundred times slower on a line that zigzags through every pixel column than its one-pixel
  // line; two one-pixel strokes a diagonal pixel apart read as a line of the theme's width.
  QPen pen(th.data_colour(StripChartRenderer::color_of(s.rgb)), 1.0, s.dashed ? Qt::DashLine : Qt::SolidLine);
  pen.setCosmetic(true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double px_per_column = area.width() / columns;
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(ranges.size() * 2));
  // Draws the gathered points twice, half a pixel up-left and half a pixel down-right, and then
  // empties the line. A lone point becomes two dots.
  auto flush = [&] {
    if (line.size() == 1) {
      p.drawPoint(line.front() + QPointF(-0.5, -0.5));
      p.drawPoint(line.front() + QPointF(0.5, 0.5));
    } else if (line.size() > 1) {
      p.drawPolyline(line.translated(-0.5, -0.5));
      p.drawPolyline(line.translated(0.5, 0.5));
    }
    line.clear();
  };
  for (const analysis::ColumnRange& r : ranges) {
    // A range not joined to the one before ends the current polyline, so a gap in the data shows
    // as a break.
    if (!r.joined) flush();
    const double x = area.left() + r.x * px_per_column;
    const double y_low = axes.map_y(r.low), y_high = axes.map_y(r.high);
    // A flat column adds a single point instead of a zero-length vertical segment.
    if (r.low == r.high) {
      line << QPointF(x, y_low);
      continue;
    }
    // With the previous point at y 90, a low of 120 and a high of 80, the high (10 away) comes
    // first and then the low. Ties go to the low end.
    const bool low_first = line.isEmpty() || std::fabs(line.back().y() - y_low) <= std::fabs(line.back().y() - y_high);
    line << QPointF(x, low_first ? y_low : y_high) << QPointF(x, low_first ? y_high : y_low);
  }
  flush();
}

QString value_text(double v, int decimals) {
  // An unknown value at the cursor shows as "--" instead of "nan".
  if (std::isnan(v)) return QStringLiteral("--");
  return QString::number(v, 'f', decimals);
}

}  // namespace

StripChartRenderer::Layout StripChartRenderer::layout(const QRectF& rect, const StripChartFigure& figure) {
  Layout l;
  l.plot_left = rect.left() + kLeft;
  // plot_right stays at least one pixel right of plot_left, so the time-to-x maps never divide by
  // zero.
  l.plot_right = std::max(l.plot_left + 1.0, rect.right() - kRight);
  const double bottom = rect.bottom() - kAxisHeight;
  const std::size_t n = figure.panels.size();
  l.time_axis = QRectF(QPointF(l.plot_left, bottom), QPointF(l.plot_right, rect.bottom()));
  if (n == 0) return l;
  // Panels share what is left after the top margin and the gaps, at least 10 px each. A 600 px
  // tall rect with 3 panels: (566 - 8 - 16) / 3 ≈ 180.7.
  const double height = std::max(10.0, (bottom - rect.top() - kTop - kGap * static_cast<double>(n - 1)) / static_cast<double>(n));
  double top = rect.top() + kTop;
  for (std::size_t i = 0; i < n; ++i) {
    l.panels.emplace_back(QPointF(l.plot_left, top), QPointF(l.plot_right, top + height));
    top += height + kGap;
  }
  return l;
}

double StripChartRenderer::x_of(const Layout& layout, const StripChartFigure& figure, std::int64_t t) {
  // The span is at least 1 µs, so an empty window does not divide by zero.
  const double span = static_cast<double>(std::max<std::int64_t>(1, figure.end_us - figure.start_us));
  return layout.plot_left + static_cast<double>(t - figure.start_us) / span * (layout.plot_right - layout.plot_left);
}

std::int64_t StripChartRenderer::time_at(const Layout& layout, const StripChartFigure& figure, double x) {
  const double span = static_cast<double>(std::max<std::int64_t>(1, figure.end_us - figure.start_us));
  // This is the inverse of x_of. For example, an x halfway across the plot gives start_us plus
  // half the span, rounded to the nearest microsecond.
  const double f = (x - layout.plot_left) / std::max(1.0, layout.plot_right - layout.plot_left);
  return figure.start_us + static_cast<std::int64_t>(std::llround(f * span));
}

void StripChartRenderer::draw(QPainter& painter, const QRectF& rect, const StripChartFigure& figure) {
  const ChartTheme& th = theme();
  const FigureFrame frame(rect);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, th.figure_background);
  // An empty figure (no panels or no window) shows only a prompt on the background.
  if (figure.empty()) {
    draw_text(painter, frame.font(th.axis_label_font), th.muted_text, QStringLiteral("Open a race to see its strip charts"),
              rect.center(), Qt::AlignCenter);
    painter.restore();
    return;
  }

  const Layout l = layout(rect, figure);
  const double window_s = seconds_from(figure, figure.end_us);
  // Allows about one tick per 110 px of plot width, and never fewer than 2.
  const int max_ticks = std::max(2, static_cast<int>((l.plot_right - l.plot_left) / 110.0));
  const auto time_ticks = strip_time_ticks(figure.start_us, figure.end_us, max_ticks);
  std::vector<Tick> x_ticks;
  for (const StripTimeTick& t : time_ticks) x_ticks.push_back({seconds_from(figure, t.time_us), q(t.label)});
  const QFont tick_font = frame.font(th.tick_font);
  const QFont label_font = frame.font(th.legend_font);
  // Series and marks in the theme's data colours; at night the figures under the cursor in the
  // theme's text red: a series colour dimmed for the dark would not read on black.
  const auto data = [&](std::uint32_t rgb) { return th.data_colour(color_of(rgb)); };
  const bool night = th.look == DisplayTheme::Night;

  for (std::size_t i = 0; i < figure.panels.size(); ++i) {
    const StripPanel& panel = figure.panels[i];
    const auto [lo, hi] = panel_range(panel, figure.start_us, figure.end_us);
    const CartesianAxes axes(l.panels[i], 0.0, window_s, lo, hi);
    const QRectF& area = axes.area();
    const auto y_ticks = numeric_ticks(lo, hi, std::max(2, static_cast<int>(area.height() / 30.0)));
    axes.draw_background(painter, th);
    axes.draw_grid(painter, x_ticks, y_ticks, th);

    painter.save();
    // Marks, reference line, series and cursor are clipped to the panel's area. The state is
    // restored before the frame and labels, which lie outside it.
    painter.setClipRect(area);
    for (const StripMark& m : figure.marks) {
      if (m.time_us < figure.start_us || m.time_us > figure.end_us) continue;
      const double x = axes.map_x(seconds_from(figure, m.time_us));
      painter.setPen(QPen(data(m.kind == StripMarkKind::Tack ? kTackColor : kGybeColor), 1.2, Qt::DashLine));
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    if (panel.reference) {
      painter.setPen(QPen(night ? th.reference_line : color_of(kReferenceColor), 1.2));
      const double y = axes.map_y(*panel.reference);
      painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    for (const StripSeries& s : panel.series) draw_series(painter, axes, figure, s, th);
    if (figure.cursor_us && *figure.cursor_us >= figure.start_us && *figure.cursor_us <= figure.end_us) {
      const double x = axes.map_x(seconds_from(figure, *figure.cursor_us));
      painter.setPen(QPen(th.look == DisplayTheme::Day ? color_of(kCursorColor) : th.text, 1.5));
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter.restore();

    axes.draw_frame(painter, th);
    // The panels get no x labels; only the shared axis below prints times.
    axes.draw_tick_labels(painter, frame, {}, y_ticks, th);

    // The panel's title top left, the values under the cursor top right, on a light box so the
    // lines beneath never hide them.
    const QRectF title_box = text_box(label_font, q(panel.title), QPointF(area.left() + kPad + 2, area.top() + kPad),
                                      Qt::AlignLeft | Qt::AlignTop)
                                 .adjusted(-3, -1, 3, 1);
    painter.fillRect(title_box, th.legend_background);
    draw_text(painter, label_font, th.text, q(panel.title), QPointF(area.left() + kPad + 2, area.top() + kPad),
              Qt::AlignLeft | Qt::AlignTop);
    if (figure.cursor_us) {
      double right = area.right() - kPad - 2;
      const QString unit = panel.unit.empty() ? QString() : QStringLiteral(" ") + q(panel.unit);
      // Values are placed right to left from the last series, each box left of the one before.
      // Only the rightmost value carries the unit.
      for (auto it = panel.series.rbegin(); it != panel.series.rend(); ++it) {
        const double v = series_value_at(*it, *figure.cursor_us, figure.max_hold_us);
        const QString text = value_text(v, panel.decimals) + (it == panel.series.rbegin() ? unit : QString());
        const QRectF box = text_box(label_font, text, QPointF(right, area.top() + kPad), Qt::AlignRight | Qt::AlignTop)
                               .adjusted(-3, -1, 3, 1);
        painter.fillRect(box, th.legend_background);
        draw_text(painter, label_font, night ? th.text : data(it->rgb).darker(115), text,
                  QPointF(right, area.top() + kPad), Qt::AlignRight | Qt::AlignTop);
        right = box.left() - 4;
      }
    }
    // The mark letters appear on the top panel only, while every panel gets the dashed mark lines.
    if (i == 0) {
      for (const StripMark& m : figure.marks) {
        if (m.time_us < figure.start_us || m.time_us > figure.end_us) continue;
        const double x = axes.map_x(seconds_from(figure, m.time_us));
        draw_text(painter, label_font, night ? th.text : data(m.kind == StripMarkKind::Tack ? kTackColor : kGybeColor),
                  m.kind == StripMarkKind::Tack ? QStringLiteral("T") : QStringLiteral("G"),
                  QPointF(x + 2, area.bottom() - kPad), Qt::AlignLeft | Qt::AlignBottom);
      }
    }
  }

  // The shared time axis under the last panel.
  const double axis_y = l.time_axis.top();
  painter.setPen(QPen(th.axis_line, th.axis_line_px));
  double last_right = -1e300;
  for (const StripTimeTick& t : time_ticks) {
    const double x = x_of(l, figure, t.time_us);
    painter.drawLine(QPointF(x, axis_y), QPointF(x, axis_y + 4));
    const QRectF box = text_box(tick_font, q(t.label), QPointF(x, axis_y + 6), Qt::AlignHCenter | Qt::AlignTop);
    // A label is skipped when it comes within 6 px of the last drawn one or spills out of the
    // rect; its tick line is still drawn.
    if (box.left() < last_right + 6 || box.left() < rect.left() || box.right() > rect.right()) continue;
    draw_text(painter, tick_font, th.text, q(t.label), QPointF(x, axis_y + 6), Qt::AlignHCenter | Qt::AlignTop);
    last_right = box.right();
  }
  if (figure.cursor_us && *figure.cursor_us >= figure.start_us && *figure.cursor_us <= figure.end_us) {
    const QString text = QString::fromStdString(format_clock(Timestamp{*figure.cursor_us}));
    // The clock's centre is kept 30 px inside the rect's edges, so a cursor near an edge still
    // shows the whole time.
    const double x = std::clamp(x_of(l, figure, *figure.cursor_us), rect.left() + 30, rect.right() - 30);
    QRectF box = text_box(tick_font, text, QPointF(x, axis_y + 6), Qt::AlignHCenter | Qt::AlignTop).adjusted(-4, -2, 4, 2);
    // Dark with light figures by day and in the sun; at night a dark red box, red figures.
    painter.fillRect(box, night ? th.table_header_background
                                : (th.look == DisplayTheme::Day ? color_of(kCursorColor) : th.text));
    draw_text(painter, tick_font, night ? th.table_header_text : th.figure_background, text, QPointF(x, axis_y + 6),
              Qt::AlignHCenter | Qt::AlignTop);
  }
  painter.restore();
}

}  // namespace skv::charts
