#include "ui/charts/percent_target_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace skv::ui {
namespace {

const QColor kBackground("#2a2a2a");
const QColor kGrid("#555555");
const QColor kFrame("#555555");
const QColor kLine("#00e5ff");
const QColor kTitleColour("#00e5ff");
const QColor kText(Qt::white);

QFont font_px(int px, bool bold = false) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QString format_tick_value(double v) {
  return std::fabs(v - std::round(v)) < 1e-9 ? QString::number(static_cast<long long>(std::llround(v)))
                                              : QString::number(v, 'f', 1);
}

}  // namespace

QRectF PercentTargetRenderer::axes_rect(const QRectF& rect) {
  const double left = rect.left() + PercentTargetFigure::kLeft * rect.width();
  const double right = rect.left() + PercentTargetFigure::kRight * rect.width();
  const double top = rect.top() + (1.0 - PercentTargetFigure::kTop) * rect.height();
  const double bottom = rect.top() + (1.0 - PercentTargetFigure::kBottom) * rect.height();
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void PercentTargetRenderer::draw(QPainter& painter, const QRectF& rect, const PercentTargetFigure& figure) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, kBackground);
  const QRectF axes = axes_rect(rect);
  painter.fillRect(axes, kBackground);

  const Timestamp start = figure.start();
  const Timestamp end = figure.now;
  const double span = static_cast<double>(end.us - start.us);
  const double y_max = figure.y_max();
  auto x_of = [&](Timestamp t) { return axes.left() + static_cast<double>(t.us - start.us) / span * axes.width(); };
  auto y_of = [&](double v) { return axes.bottom() - v / y_max * axes.height(); };

  // Grid at the labelled ticks, under the data.
  QColor grid = kGrid;
  grid.setAlphaF(0.7);
  QPen grid_pen(grid, 0.8, Qt::DashLine);
  const auto time_ticks = percent_time_ticks(start, end);
  const auto value_ticks = percent_value_ticks(y_max);
  painter.setPen(grid_pen);
  for (const TimeTick& t : time_ticks) {
    if (t.major) painter.drawLine(QPointF(x_of(t.time), axes.top()), QPointF(x_of(t.time), axes.bottom()));
  }
  for (double v : value_ticks) painter.drawLine(QPointF(axes.left(), y_of(v)), QPointF(axes.right(), y_of(v)));

  if (figure.has_data()) {
    painter.save();
    painter.setClipRect(axes);
    const auto points = decimate_to_columns(*figure.history, start, end, static_cast<int>(std::ceil(axes.width())));
    if (!points.empty()) {
      QPolygonF line;
      line.reserve(static_cast<qsizetype>(points.size()));
      for (const DecimatedPoint& p : points) line << QPointF(axes.left() + p.x, y_of(p.percent));
      QPolygonF area = line;
      area << QPointF(line.back().x(), y_of(0.0)) << QPointF(line.front().x(), y_of(0.0));
      QColor fill = kLine;
      fill.setAlphaF(0.2);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawPolygon(area);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(kLine, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(line);
      // Markers of 3 points (about 4 px across at 100 dpi).
      painter.setPen(Qt::NoPen);
      painter.setBrush(kLine);
      for (const QPointF& p : line) painter.drawEllipse(p, 2.1, 2.1);
    }
    QColor red(Qt::red);
    red.setAlphaF(0.8);
    painter.setPen(QPen(red, 1.5));
    painter.drawLine(QPointF(axes.left(), y_of(100.0)), QPointF(axes.right(), y_of(100.0)));
    painter.restore();
  }

  // Frame and ticks.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kFrame, 1.0));
  painter.drawRect(axes);
  const QFont tick_font = font_px(11);
  const QFontMetricsF tick_metrics(tick_font);
  painter.setFont(tick_font);
  for (const TimeTick& t : time_ticks) {
    const double x = x_of(t.time);
    painter.setPen(QPen(kFrame, 1.0));
    painter.drawLine(QPointF(x, axes.bottom()), QPointF(x, axes.bottom() + (t.major ? 5.0 : 3.0)));
    if (!t.major) continue;
    // Turned 30 degrees, the label's right end at the tick.
    painter.save();
    painter.translate(x, axes.bottom() + 8.0);
    painter.rotate(-30.0);
    const QString label = QString::fromStdString(t.label);
    const double w = tick_metrics.horizontalAdvance(label);
    painter.setPen(kText);
    painter.drawText(QPointF(-w, tick_metrics.ascent()), label);
    painter.restore();
  }
  for (double v : value_ticks) {
    const double y = y_of(v);
    painter.setPen(QPen(kFrame, 1.0));
    painter.drawLine(QPointF(axes.left() - 5.0, y), QPointF(axes.left(), y));
    const QString label = format_tick_value(v);
    painter.setPen(kText);
    painter.drawText(QRectF(axes.left() - 60.0, y - 10.0, 52.0, 20.0), Qt::AlignRight | Qt::AlignVCenter, label);
  }

  // Labels and title.
  painter.setPen(kText);
  painter.setFont(font_px(12));
  painter.drawText(QRectF(axes.left(), rect.bottom() - 20.0, axes.width(), 18.0), Qt::AlignCenter, kXLabel);
  painter.save();
  painter.translate(rect.left() + 14.0, axes.center().y());
  painter.rotate(-90.0);
  painter.drawText(QRectF(-axes.height() / 2.0, -10.0, axes.height(), 20.0), Qt::AlignCenter, kYLabel);
  painter.restore();
  painter.setPen(kTitleColour);
  painter.setFont(font_px(14, true));
  painter.drawText(QRectF(axes.left(), rect.top(), axes.width(), axes.top() - rect.top()), Qt::AlignCenter, kTitle);
  painter.restore();
}

}  // namespace skv::ui
