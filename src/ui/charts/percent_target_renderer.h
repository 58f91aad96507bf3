#pragma once
// Draws the percent-of-target-speed graph on the chart layer: dark figure (by day), dashed grid, time
// axis with minute labels turned 30 degrees and 30-second minor ticks, the history as a cyan
// line with markers over a translucent fill, the red 100 % line. Stateless; QtGui only, so the
// same call paints the tab's canvas, a QImage or an SVG.

#include <QPainter>
#include <QRectF>

#include "ui/charts/chart_theme.h"
#include "ui/charts/percent_target_figure.h"

namespace skv::charts {

class PercentTargetRenderer {
 public:
  static constexpr const char* kTitle = "% Target Speed History";
  static constexpr const char* kXLabel = "Time";
  static constexpr const char* kYLabel = "% Target Speed";

  // `rect` is the figure (6 x 4 inches at its natural size); the axes take the figure fractions
  // of PercentTargetFigure.
  static void draw(QPainter& painter, const QRectF& rect, const PercentTargetFigure& figure,
                   const ChartTheme& theme = PercentTargetRenderer::theme(current_chart_look()));
  // The axes area of a figure drawn in `rect`.
  static QRectF axes_rect(const QRectF& rect);
  // The graph's look: by day its own dark figure on the shared chart theme, otherwise the charts'
  // look of the theme with a dashed grid.
  static const ChartTheme& theme(DisplayTheme look = DisplayTheme::Day);
};

}  // namespace skv::charts
