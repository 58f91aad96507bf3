/*
 * Maps data ranges linearly onto a device rectangle and draws the axes' background, grid, frame,
 * tick labels and titles. The constructor repairs the ranges once, so every later mapping divides
 * by a nonzero span. The grid, frame and tick label calls save and restore the painter and skip
 * ticks outside the range.
 */
#include "ui/charts/cartesian_axes.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "ui/charts/chart_text.h"

namespace skv::charts {
namespace {

constexpr double kTickLength = 5.0;
constexpr double kLabelGap = 4.0;

// Non-finite ends become 0 to 1, and a span under 1e-12 grows by 0.5 each way, so 3 to 3 becomes
// 2.5 to 3.5.
void widen(double& lo, double& hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0.0;
    hi = 1.0;
  }
  if (hi - lo < 1e-12) {
    lo -= 0.5;
    hi += 0.5;
  }
}

}  // namespace

CartesianAxes::CartesianAxes(const QRectF& area, double x_min, double x_max, double y_min, double y_max)
    : area_(area), x_min_(x_min), x_max_(x_max), y_min_(y_min), y_max_(y_max) {
  widen(x_min_, x_max_);
  widen(y_min_, y_max_);
}

double CartesianAxes::map_x(double x) const {
  // The mapping is linear: with x from −0.5 to 3.5 over a 400 px area whose left edge is at 50, x
  // = 0 lands at 50 + 0.5 / 4 × 400 = 100.
  return area_.left() + (x - x_min_) / (x_max_ - x_min_) * area_.width();
}

double CartesianAxes::map_y(double y) const {
  // The distance is measured up from the bottom edge because device y grows downward, so y_min is
  // the area's bottom and y_max its top.
  return area_.bottom() - (y - y_min_) / (y_max_ - y_min_) * area_.height();
}

void CartesianAxes::draw_background(QPainter& p, const ChartTheme& theme) const {
  p.fillRect(area_, theme.axes_background);
}

void CartesianAxes::draw_grid(QPainter& p, const std::vector<Tick>& x_ticks, const std::vector<Tick>& y_ticks,
                              const ChartTheme& theme) const {
  p.save();
  // Antialiasing is off for the grid lines only; restore turns it back.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(theme.grid_line, theme.grid_line_px, theme.grid_style));
  for (const Tick& t : x_ticks) {
    // Using min and max also works for a reversed range.
    if (t.value < std::min(x_min_, x_max_) || t.value > std::max(x_min_, x_max_)) continue;
    const double x = map_x(t.value);
    p.drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
  }
  for (const Tick& t : y_ticks) {
    if (t.value < std::min(y_min_, y_max_) || t.value > std::max(y_min_, y_max_)) continue;
    const double y = map_y(t.value);
    p.drawLine(QPointF(area_.left(), y), QPointF(area_.right(), y));
  }
  p.restore();
}

void CartesianAxes::draw_frame(QPainter& p, const ChartTheme& theme) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(theme.axis_line, theme.axis_line_px));
  p.setBrush(Qt::NoBrush);
  p.drawRect(area_);
  p.restore();
}

void CartesianAxes::draw_tick_labels(QPainter& p, const FigureFrame& frame, const std::vector<Tick>& x_ticks,
                                     const std::vector<Tick>& y_ticks, const ChartTheme& theme) const {
  const QFont font = frame.font(theme.tick_font);
  p.save();
  p.setPen(QPen(theme.axis_line, theme.axis_line_px));
  // This is the right edge of the last x label drawn; it starts far left so the first label in
  // range is always drawn.
  double last_right = -1e300;
  for (const Tick& t : x_ticks) {
    if (t.value < std::min(x_min_, x_max_) || t.value > std::max(x_min_, x_max_)) continue;
    const double x = map_x(t.value);
    p.drawLine(QPointF(x, area_.bottom()), QPointF(x, area_.bottom() + kTickLength));
    const QPointF anchor(x, area_.bottom() + kTickLength + kLabelGap);
    const QRectF box = text_box(font, t.label, anchor, Qt::AlignHCenter | Qt::AlignTop);
    if (box.left() < last_right + kLabelGap) continue;  // crowded: keep every label readable
    draw_text(p, font, theme.text, t.label, anchor, Qt::AlignHCenter | Qt::AlignTop);
    // Skipped labels leave last_right unchanged, so the next label is tested against the last one
    // actually drawn.
    last_right = box.right();
  }
  for (const Tick& t : y_ticks) {
    if (t.value < std::min(y_min_, y_max_) || t.value > std::max(y_min_, y_max_)) continue;
    const double y = map_y(t.value);
    p.drawLine(QPointF(area_.left() - kTickLength, y), QPointF(area_.left(), y));
    draw_text(p, font, theme.text, t.label, QPointF(area_.left() - kTickLength - kLabelGap, y),
              Qt::AlignRight | Qt::AlignVCenter);
  }
  p.restore();
}

void CartesianAxes::draw_axis_labels(QPainter& p, const FigureFrame& frame, const QString& x_label,
                                     const QString& y_label, const ChartTheme& theme) const {
  const QFont tick_font = frame.font(theme.tick_font);
  const QFont font = frame.font(theme.axis_label_font);
  const QFontMetricsF tick_fm(tick_font);
  if (!x_label.isEmpty()) {
    // The x title goes below the tick mark, a gap, one line of tick labels and another gap.
    const double y = area_.bottom() + kTickLength + kLabelGap + tick_fm.height() + kLabelGap;
    draw_text(p, font, theme.text, x_label, QPointF(area_.center().x(), y), Qt::AlignHCenter | Qt::AlignTop);
  }
  if (!y_label.isEmpty()) {
    // The title's centre is placed y_labels_width left of the axes plus half its line height, so
    // its outer edge lies exactly that far out.
    const double x = area_.left() - y_labels_width(frame, theme) + QFontMetricsF(font).height() / 2.0;
    draw_vertical_text(p, font, theme.text, y_label, QPointF(x, area_.center().y()));
  }
}

double CartesianAxes::y_labels_width(const FigureFrame& frame, const ChartTheme& theme) {
  // Clear of the widest tick label a y axis usually carries.
  const QFontMetricsF tick_fm(frame.font(theme.tick_font));
  // The width sums tick, gap, a "000.0"-wide label, gap and the y title's line height; wider tick
  // labels reach past it.
  return kTickLength + kLabelGap + tick_fm.horizontalAdvance(QStringLiteral("000.0")) + kLabelGap +
         QFontMetricsF(frame.font(theme.axis_label_font)).height();
}

}  // namespace skv::charts
