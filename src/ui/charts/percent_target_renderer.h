#pragma once
// Draws the percent-of-target-speed graph on the chart layer: dark figure (by day), dashed grid, time
// axis with minute labels turned 30 degrees and 30-second minor ticks, the history as a cyan
// line with markers over a translucent fill, the red 100 % line. Stateless; QtGui only, so the
// same call paints the tab's canvas, a QImage or an SVG.

#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <string>
#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/charts/percent_target_figure.h"

namespace skv::charts {

class PercentTargetRenderer {
 public:
  static constexpr const char* kTitle = "% Target Speed History";
  static constexpr const char* kXLabel = "Time";
  static constexpr const char* kYLabel = "% Target Speed";

  // Where the time axis's texts go in a figure drawn in `rect`.
  struct TimeAxisLayout {
    struct Label {
      QTransform at;   // from the label's own frame (its anchor at the origin) to the figure
      QRectF box;      // the turned label's bounding box in the figure
      std::string text;
    };
    std::vector<Label> labels;  // whole minutes
    QRectF title;               // kXLabel, under the lowest label
  };
  static TimeAxisLayout time_axis(const QRectF& rect, const PercentTargetFigure& figure,
                                  const ChartTheme& theme = PercentTargetRenderer::theme(current_chart_look()));

  // `rect` is the figure (6 x 4 inches at its natural size); the axes take the figure fractions
  // of PercentTargetFigure.
  static void draw(QPainter& painter, const QRectF& rect, const PercentTargetFigure& figure,
                   const ChartTheme& theme = PercentTargetRenderer::theme(current_chart_look()));
  // The axes area of a figure drawn in `rect`: the figure fractions, with margins widened where
  // a small figure would leave its labels less room than they take.
  static QRectF axes_rect(const QRectF& rect,
                          const ChartTheme& theme = PercentTargetRenderer::theme(current_chart_look()));
  // The graph's look: by day its own dark figure on the shared chart theme, otherwise the charts'
  // look of the theme with a dashed grid.
  static const ChartTheme& theme(DisplayTheme look = DisplayTheme::Day);
};

}  // namespace skv::charts
