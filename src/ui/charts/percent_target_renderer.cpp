/*
 * Paints the percent graph with QPainter in layers: background, grid, the decimated history as
 * fill, line and markers, the 100 % line, then frame, ticks and texts. The axes rectangle is the
 * figure fractions, with margins widened to fit the turned time labels and the titles. draw and
 * time_axis both derive that rectangle from the same rect and theme, so the plotted area and the
 * label positions agree. Each look's theme is built once and kept in a function-local static.
 */
#include "ui/charts/percent_target_renderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ui/charts/cartesian_axes.h"
#include "ui/charts/chart_text.h"
#include "ui/charts/figure.h"
#include "ui/charts/ticks.h"

namespace skv::charts {
namespace {

constexpr double kMajorTickPx = 5.0;
constexpr double kMinorTickPx = 3.0;
constexpr double kLabelGapPx = 4.0;
constexpr double kLabelAngleDeg = 30.0;
constexpr double kMarkerPoints = 3.0;

// By day the graph keeps its own dark figure; at night and in the sun it takes the charts' look.
ChartTheme make_theme(DisplayTheme look) {
  // Night and Sun keep the shared chart colours and change only the grid style; only Day replaces
  // the colours and line widths.
  ChartTheme t = chart_theme(look);
  if (look != DisplayTheme::Day) {
    t.grid_style = Qt::DashLine;
    return t;
  }
  t.figure_background = QColor(0x2a, 0x2a, 0x2a);
  t.axes_background = QColor(0x2a, 0x2a, 0x2a);
  t.text = Qt::white;
  t.muted_text = Qt::white;
  t.axis_line = QColor(0x55, 0x55, 0x55);
  t.grid_line = QColor(0x55, 0x55, 0x55);
  t.grid_line.setAlphaF(0.7);
  t.grid_style = Qt::DashLine;
  t.axis_line_px = 1.0;
  t.data_line_px = 2.0;
  return t;
}

AxesFractions fractions() {
  return {PercentTargetFigure::kLeft, PercentTargetFigure::kRight, PercentTargetFigure::kBottom,
          PercentTargetFigure::kTop};
}

// One disc per point. On a raster device without scaling the disc is drawn once and stamped at
// each point's pixel (a point whose stamp would land where the previous one did is skipped:
// same pixels): a few thousand antialiased ellipses, each flattened from curves, were most of
// a frame's cost with five minutes of a fast stream.
void draw_markers(QPainter& painter, const QPolygonF& points, double radius, const QColor& colour) {
  // Stamping is used only on a raster engine whose transform is at most a translation; under
  // scaling or rotation the fixed-size stamp would differ from a drawn ellipse, so those cases
  // draw each disc.
  const bool stampable = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
                         painter.transform().type() <= QTransform::TxTranslate;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (!stampable) {
    for (const QPointF& p : points) painter.drawEllipse(p, radius, radius);
    painter.restore();
    return;
  }
  // The stamp is the disc's diameter rounded up plus two pixels, leaving room for the antialiased
  // rim: a radius of 2.5 gives a 7 x 7 image.
  const int size = static_cast<int>(std::ceil(2.0 * radius)) + 2;
  QImage stamp(size, size, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::transparent);
  {
    QPainter disc(&stamp);
    disc.setRenderHint(QPainter::Antialiasing, true);
    disc.setPen(Qt::NoPen);
    disc.setBrush(colour);
    disc.drawEllipse(QPointF(size / 2.0, size / 2.0), radius, radius);
  }
  // The first point's position can never equal this value, so the first point is always stamped.
  QPoint previous(std::numeric_limits<int>::min(), 0);
  for (const QPointF& p : points) {
    // Rounding the stamp's top-left places its centre on the point to within half a pixel.
    const QPoint at(static_cast<int>(std::lround(p.x() - size / 2.0)), static_cast<int>(std::lround(p.y() - size / 2.0)));
    if (at == previous) continue;
    painter.drawImage(at, stamp);
    previous = at;
  }
  painter.restore();
}

}  // namespace

// The statics are built on the first call and live for the program, so the returned reference
// stays valid; any look other than Night or Sun gets the day theme.
const ChartTheme& PercentTargetRenderer::theme(DisplayTheme look) {
  static const ChartTheme day = make_theme(DisplayTheme::Day);
  static const ChartTheme night = make_theme(DisplayTheme::Night);
  static const ChartTheme sun = make_theme(DisplayTheme::Sun);
  return look == DisplayTheme::Night ? night : look == DisplayTheme::Sun ? sun : day;
}

QRectF PercentTargetRenderer::axes_rect(const QRectF& rect, const ChartTheme& th) {
  const FigureFrame frame(rect);
  QRectF area = frame.axes_rect(fractions());
  // Below the axes: a tick, the time labels turned kLabelAngleDeg (all "HH:MM", so one sample
  // gives their height), then the axis title under the lowest of them.
  const QFontMetricsF tick(frame.font(th.tick_font));
  const double angle = kLabelAngleDeg * std::numbers::pi / 180.0;
  // A text of width w and height h turned by angle a has a bounding box w sin a + h cos a tall: w
  // 30 and h 12 at 30 degrees give 15 + 10.4 = 25.4 px.
  const double turned = tick.horizontalAdvance(QStringLiteral("00:00")) * std::sin(angle) + tick.height() * std::cos(angle);
  const double below = kMajorTickPx + kLabelGapPx + turned + kLabelGapPx +
                       QFontMetricsF(frame.font(th.axis_label_font)).height() + kLabelGapPx;
  const double above = QFontMetricsF(frame.font(th.title_font)).height() + kLabelGapPx;
  // Each edge only moves inward: the fractions' area is kept unless the labels or titles need more
  // room than it leaves.
  area.setLeft(std::max(area.left(), rect.left() + CartesianAxes::y_labels_width(frame, th)));
  area.setBottom(std::min(area.bottom(), rect.bottom() - below));
  area.setTop(std::max(area.top(), rect.top() + above));
  return area;
}

PercentTargetRenderer::TimeAxisLayout PercentTargetRenderer::time_axis(const QRectF& rect,
                                                                      const PercentTargetFigure& figure,
                                                                      const ChartTheme& th) {
  const FigureFrame frame(rect);
  const QRectF area = axes_rect(rect, th);
  const Timestamp start = figure.start();
  // With start five minutes before now this is 300 s, the divisor that maps a tick's offset onto
  // the area's width.
  const double span_s = static_cast<double>(figure.now.us - start.us) / kMicrosPerSecond;
  const QFont tick_font = frame.font(th.tick_font);
  TimeAxisLayout out;
  double lowest = area.bottom();
  for (const TimeTick& t : percent_time_ticks(start, figure.now)) {
    if (!t.major) continue;
    const double x = area.left() + static_cast<double>(t.time.us - start.us) / kMicrosPerSecond / span_s * area.width();
    // Each label's right end under its minute, turned up to the right.
    QTransform at;
    at.translate(x, area.bottom() + kMajorTickPx + kLabelGapPx);
    at.rotate(-kLabelAngleDeg);
    const QString text = QString::fromStdString(t.label);
    const QRectF box = at.mapRect(text_box(tick_font, text, QPointF(0, 0), Qt::AlignRight | Qt::AlignTop));
    // The title goes below the lowest turned label; with no whole minute in view it sits just
    // under the axes.
    lowest = std::max(lowest, box.bottom());
    out.labels.push_back({at, box, t.label});
  }
  out.title = text_box(frame.font(th.axis_label_font), kXLabel, QPointF(area.center().x(), lowest + kLabelGapPx),
                       Qt::AlignHCenter | Qt::AlignTop);
  return out;
}

void PercentTargetRenderer::draw(QPainter& painter, const QRectF& rect, const PercentTargetFigure& figure,
                                 const ChartTheme& th) {
  const FigureFrame frame(rect);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, th.figure_background);

  const Timestamp start = figure.start();
  const Timestamp end = figure.now;
  // Time in seconds from the left edge: doubles keep their precision over a five-minute span.
  auto seconds_of = [&](Timestamp t) { return static_cast<double>(t.us - start.us) / kMicrosPerSecond; };
  // The x range is seconds from the left edge, 0 to the window's span, so ticks and points map
  // through seconds_of.
  const CartesianAxes axes(axes_rect(rect, th), 0.0, seconds_of(end), 0.0, figure.y_max());
  const QRectF area = axes.area();

  const auto time_ticks = percent_time_ticks(start, end);
  std::vector<Tick> minute_ticks;
  for (const TimeTick& t : time_ticks) {
    if (t.major) minute_ticks.push_back(Tick{seconds_of(t.time), QString::fromStdString(t.label)});
  }
  const std::vector<Tick> value_ticks = numeric_ticks(0.0, figure.y_max(), 8);
  axes.draw_background(painter, th);
  axes.draw_grid(painter, minute_ticks, value_ticks, th);

  if (figure.has_data()) {
    painter.save();
    painter.setClipRect(area);
    // The column count is the area's width rounded up, so each decimated x is already a pixel
    // offset inside the area.
    const auto points = decimate_to_columns(*figure.history, start, end, static_cast<int>(std::ceil(area.width())));
    if (!points.empty()) {
      QPolygonF line;
      line.reserve(static_cast<qsizetype>(points.size()));
      for (const DecimatedPoint& p : points) line << QPointF(area.left() + p.x, axes.map_y(p.percent));
      QPolygonF under = line;
      // Closing the line down to y = 0 at its last and first x makes the polygon the region under
      // the curve for the translucent fill.
      under << QPointF(line.back().x(), axes.map_y(0.0)) << QPointF(line.front().x(), axes.map_y(0.0));
      QColor fill = th.accent;
      fill.setAlphaF(0.2);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawPolygon(under);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(th.accent, th.data_line_px, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
      painter.drawPolyline(line);
      draw_markers(painter, line, frame.points_to_px(kMarkerPoints) / 2.0, th.accent);
    }
    // The 100 % line is drawn only when there is data, inside the same clip as the history.
    painter.setPen(QPen(th.reference_line, 1.5));
    painter.drawLine(QPointF(area.left(), axes.map_y(100.0)), QPointF(area.right(), axes.map_y(100.0)));
    painter.restore();
  }

  axes.draw_frame(painter, th);
  // Values on the left as the layer draws them; time below, turned, with its title under them.
  axes.draw_tick_labels(painter, frame, {}, value_ticks, th);
  // Every tick gets a mark below the axis, majors longer than minors; only majors carry labels.
  for (const TimeTick& t : time_ticks) {
    const double x = axes.map_x(seconds_of(t.time));
    painter.setPen(QPen(th.axis_line, th.axis_line_px));
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + (t.major ? kMajorTickPx : kMinorTickPx)));
  }
  // The label layout is recomputed from rect and the same theme, so it lands on the axes drawn
  // above.
  const TimeAxisLayout time = time_axis(rect, figure, th);
  const QFont tick_font = frame.font(th.tick_font);
  for (const auto& label : time.labels) {
    painter.save();
    // Combining with the current transform keeps any scaling of the painter, so labels follow it
    // when painting into a scaled image.
    painter.setTransform(label.at, true);
    draw_text(painter, tick_font, th.text, QString::fromStdString(label.text), QPointF(0, 0), Qt::AlignRight | Qt::AlignTop);
    painter.restore();
  }
  // The title box is already centred by time_axis, so drawing at its top-left with left and top
  // alignment reproduces that placement.
  draw_text(painter, frame.font(th.axis_label_font), th.text, kXLabel, time.title.topLeft(), Qt::AlignLeft | Qt::AlignTop);
  axes.draw_axis_labels(painter, frame, {}, kYLabel, th);
  // The title takes the band between the figure's top and the axes, centred vertically in it.
  const QRectF title_area(area.left(), rect.top(), area.width(), area.top() - rect.top());
  const QFont title_font = frame.font(th.title_font);
  const double title_h = title_height(title_font, kTitle, title_area.width(), 1);
  draw_title(painter, title_font, th.accent, kTitle,
             QRectF(title_area.left(), title_area.center().y() - title_h / 2.0, title_area.width(), title_h), 1);
  painter.restore();
}

}  // namespace skv::charts
