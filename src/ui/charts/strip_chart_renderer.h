#pragma once
// Draws the strip charts of a recorded race on the chart layer: one panel per channel, stacked
// on a shared time axis, each with its title, value ticks and the values under the cursor; the
// cursor as one vertical line through every panel with its time under the axis; tacks and gybes
// as dashed lines on every panel. Each series is drawn from its column decimator: at most one
// low/high pair per pixel column of the window. Stateless; QtGui only, so the same call paints
// the page's canvas, a QImage or an SVG.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/charts/strip_chart_figure.h"

namespace skv::charts {

class StripChartRenderer {
 public:
  // Where the panels and the time axis lie in a figure drawn in `rect`.
  struct Layout {
    double plot_left = 0, plot_right = 0;  // the time axis spans these x
    std::vector<QRectF> panels;
    QRectF time_axis;  // below the last panel
  };
  static Layout layout(const QRectF& rect, const StripChartFigure& figure);

  static void draw(QPainter& painter, const QRectF& rect, const StripChartFigure& figure);

  // Time <-> x in a layout; x outside the plot maps beyond the window.
  static double x_of(const Layout& layout, const StripChartFigure& figure, std::int64_t t);
  static std::int64_t time_at(const Layout& layout, const StripChartFigure& figure, double x);

  static const ChartTheme& theme() { return default_chart_theme(); }
  static QColor color_of(std::uint32_t rgb) { return QColor::fromRgb(rgb); }
  static constexpr std::uint32_t kTackColor = 0x7e57c2;
  static constexpr std::uint32_t kGybeColor = 0x00897b;
  static constexpr std::uint32_t kCursorColor = 0x212121;
  static constexpr std::uint32_t kReferenceColor = 0xd32f2f;
};

}  // namespace skv::charts
