#pragma once
// Draws the percent-of-target-speed graph: dark figure, dashed grid, time axis with minute
// labels turned 30 degrees and 30-second minor ticks, the history as a cyan line with markers
// over a translucent fill, the red 100 % line. Stateless; QtGui only, so the same call paints
// a widget, a QImage or an SVG.

#include <QPainter>
#include <QRectF>

#include "ui/charts/percent_target_figure.h"

namespace skv::ui {

class PercentTargetRenderer {
 public:
  static constexpr const char* kTitle = "% Target Speed History";
  static constexpr const char* kXLabel = "Time";
  static constexpr const char* kYLabel = "% Target Speed";

  // `rect` is the figure; the axes take the figure fractions of PercentTargetFigure.
  static void draw(QPainter& painter, const QRectF& rect, const PercentTargetFigure& figure);
  // The axes area of a figure drawn in `rect`.
  static QRectF axes_rect(const QRectF& rect);
};

}  // namespace skv::ui
