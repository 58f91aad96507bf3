#pragma once
// Draws the track of a recorded race to scale on the chart layer: the positions as a line
// coloured by the percent of target speed (red below the scale's low end, green above its high
// end, grey where unknown), a legend with the scale, start and finish marks, a scale bar and
// north up; and the cursor's position as a ring. Stateless; QtGui only. The track and the cursor
// are drawn by separate calls, so a canvas can keep the track as an image and move the ring.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "ui/charts/track_figure.h"

namespace skv::charts {

class TrackRenderer {
 public:
  static void draw(QPainter& painter, const QRectF& rect, const TrackFigure& figure);
  // Everything but the cursor.
  static void draw_track(QPainter& painter, const QRectF& rect, const TrackFigure& figure);
  static void draw_cursor(QPainter& painter, const QRectF& rect, const TrackFigure& figure);

  // Where positions are drawn in a figure of that rectangle.
  static QRectF map_area(const QRectF& rect);
  static TrackProjection projection(const QRectF& rect, const TrackFigure& figure);

  // The colour of a percent of target speed on the figure's scale; grey for NaN.
  static QColor color_for(double percent, double low, double high);
};

}  // namespace skv::charts
