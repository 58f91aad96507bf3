#pragma once
// Draws the polar diagram of a skv::polar::PolarFigure into any QPainter: the right half-disc with
// zero at the top and angles growing clockwise to 180 at the bottom, speed rings labelled in knots
// left of the vertical axis (where no line runs), spokes every 15 degrees labelled outside the
// arc, one line per series in its colour (a missing speed breaks the line) with a hollow circle
// on each weak point (a cell of few samples: the line there is less to be trusted), the title
// over the figure, and the legend with its upper-left corner at the figure's anchor in axes
// coordinates (just right of the half-disc, level with its top).
//
// Stateless; the layout is computed from the figure and the target rectangle alone, so tests and
// the widget's hit areas can ask for it without drawing.

#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

#include "polar/model/polar_figure.h"
#include "ui/charts/chart_theme.h"
#include "ui/charts/legend.h"

namespace skv::charts {

struct PolarLayout {
  QRectF figure;                 // the target rectangle
  QRectF axes_box;               // the figure's drawing area (axes_left..axes_right of the width)
  QRectF title_box;
  QPointF center;                // centre of the half-disc, on its straight (left) edge
  double radius = 0;             // pixels
  double speed_max = 1;          // knots at the outer ring
  std::vector<double> rings;     // knots of the labelled rings, ascending, the last = speed_max
  QRectF disc_box() const { return QRectF(center.x(), center.y() - radius, radius, 2 * radius); }
  std::optional<LegendLayout> legend;  // when the figure shows one
};

PolarLayout layout_polar(const polar::PolarFigure& figure, const QRectF& target,
                         const ChartTheme& theme = default_chart_theme());

// Device position of a true wind angle (degrees, 0 top, clockwise) and a boat speed (knots).
QPointF polar_point(const PolarLayout& layout, double angle_deg, double speed);

void draw_polar_figure(QPainter& painter, const QRectF& target, const polar::PolarFigure& figure,
                       const ChartTheme& theme = default_chart_theme());

// The three layers draw_polar_figure paints, in its order: the background (figure, half-disc,
// rings, spokes, outline), the series' lines, then the labels, title and legend. A cached drawing
// keeps the background of one filter change for the next and replaces the lines alone.
void draw_polar_background(QPainter& painter, const PolarLayout& layout, const polar::PolarFigure& figure,
                           const ChartTheme& theme = default_chart_theme());
void draw_polar_series(QPainter& painter, const PolarLayout& layout, const polar::PolarFigure& figure,
                       const ChartTheme& theme = default_chart_theme());
void draw_polar_labels(QPainter& painter, const PolarLayout& layout, const polar::PolarFigure& figure,
                       const ChartTheme& theme = default_chart_theme());

// Each unbroken run of a series' samples in device positions (a missing speed ends a run), in
// drawing order. Speeds beyond the outer ring are drawn on it.
void for_each_polar_run(const PolarLayout& layout, const polar::PolarFigure& figure,
                        const std::function<void(const polar::PolarSeries&, const QPointF*, int)>& run);

// The hollow circles of the weak points, over the lines (draw_polar_series ends with them).
void draw_polar_weak_points(QPainter& painter, const PolarLayout& layout, const polar::PolarFigure& figure,
                            const ChartTheme& theme = default_chart_theme());
// Device centre of every weak point, series by series.
std::vector<QPointF> polar_weak_points(const PolarLayout& layout, const polar::PolarFigure& figure);
// Radius of a weak point's circle in pixels.
double polar_weak_point_radius(const ChartTheme& theme = default_chart_theme());

// Width of the series' lines in pixels.
double polar_line_px(const ChartTheme& theme = default_chart_theme());

// The figure's natural size in pixels (its inches at 100 dots per inch).
QSize polar_figure_pixels(const polar::PolarFigure& figure);

// One sentence for assistive technology: what the diagram shows.
QString describe_polar_figure(const polar::PolarFigure& figure);

}  // namespace skv::charts
