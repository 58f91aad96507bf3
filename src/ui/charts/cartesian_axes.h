#pragma once
// Rectangular axes for the bar and line charts: the mapping from data to device coordinates, the
// background, grid, frame, tick labels and axis labels, in the common look (chart_theme.h).
//
// Typical use in a renderer's draw(QPainter&, const QRectF& target, const Model&):
//   FigureFrame frame(target);                          // figure stretched to the target
//   const ChartTheme& theme = default_chart_theme();
//   fill the target with theme.figure_background;
//   QRectF area = frame.axes_rect({0.1, 0.95, 0.12, 0.9});
//   CartesianAxes axes(area, x_min, x_max, y_min, y_max);
//   axes.draw_background(p, theme); axes.draw_grid(p, {}, y_ticks, theme);
//   ... data with axes.map(x, y) ...
//   axes.draw_frame(p, theme); axes.draw_tick_labels(p, frame, x_ticks, y_ticks, theme);
//   axes.draw_axis_labels(p, frame, "Time", "% of target", theme);
//   draw_title(p, frame.font(theme.title_font), theme.text, title, title area);

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/charts/figure.h"
#include "ui/charts/ticks.h"

namespace skv::charts {

class CartesianAxes {
 public:
  // area: the plotting rectangle in device coordinates; the ranges map onto its edges (y grows
  // upwards). An empty range is widened so that mapping never divides by zero.
  CartesianAxes(const QRectF& area, double x_min, double x_max, double y_min, double y_max);

  const QRectF& area() const { return area_; }
  double map_x(double x) const;
  double map_y(double y) const;
  QPointF map(double x, double y) const { return QPointF(map_x(x), map_y(y)); }

  void draw_background(QPainter& p, const ChartTheme& theme) const;
  // Vertical lines at the x ticks, horizontal lines at the y ticks (either list may be empty).
  void draw_grid(QPainter& p, const std::vector<Tick>& x_ticks, const std::vector<Tick>& y_ticks,
                 const ChartTheme& theme) const;
  void draw_frame(QPainter& p, const ChartTheme& theme) const;
  // x labels centred under their tick, y labels right-aligned left of the axis. Ticks outside the
  // range are skipped; an x label that would overlap the previous one is left out.
  void draw_tick_labels(QPainter& p, const FigureFrame& frame, const std::vector<Tick>& x_ticks,
                        const std::vector<Tick>& y_ticks, const ChartTheme& theme) const;
  // x label centred under the tick labels, y label rotated left of them (empty texts are skipped).
  void draw_axis_labels(QPainter& p, const FigureFrame& frame, const QString& x_label, const QString& y_label,
                        const ChartTheme& theme) const;
  // How far left of the axes the y tick labels and the y label reach: a chart shown small needs at
  // least this margin for its y label to stay inside the figure.
  static double y_labels_width(const FigureFrame& frame, const ChartTheme& theme);

 private:
  QRectF area_;
  double x_min_, x_max_, y_min_, y_max_;
};

}  // namespace skv::charts
