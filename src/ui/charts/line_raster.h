#pragma once
// Wide anti-aliased straight segments with square caps, written straight into an image's pixels.
// Drawn this way the hundreds of lines of a large polar repaint about three times faster than
// through QPainter, whose per-segment setup dominates when segments are a few pixels long. The result
// matches QPainter's square-capped segments within anti-aliasing noise: each pixel takes the part
// of its area inside the segment's rectangle (estimated from the distance of its centre to the
// rectangle's sides), and segments blend one over the other in the order given, as with QPainter.
//
// The image must be Format_ARGB32_Premultiplied; coordinates are the image's pixels (pixel x
// spans x to x + 1). Pixels outside the image are skipped.

#include <QColor>
#include <QImage>
#include <QPointF>

namespace skv::charts {

// One row's run of pixels of a segment: the distances of its first pixel's centre to the
// segment's middle lines and their change per pixel, and the rectangle's reach (half sizes plus
// half a pixel) and the most one side covers of a pixel.
struct LineRasterSpan {
  float along, across, step_along, step_across;
  float reach_along, reach_across, cap_along, cap_across;
};

class LineRaster {
 public:
  LineRaster(QImage& image, const QColor& color, double width);

  // The segment from a to b, its ends extended by half the width; a == b gives a square.
  void segment(const QPointF& a, const QPointF& b);
  // Consecutive points joined; a single point gives a square of the line's width.
  void polyline(const QPointF* points, int count);

 private:
  static int coverage(const LineRasterSpan& span, int k);
  void blend(quint32* pixel, int coverage) const;

  uchar* bits_;
  qsizetype stride_;
  int width_px_;
  int height_px_;
  quint32 color_;  // premultiplied
  quint32 by_coverage_[256];  // the colour at each coverage
  double half_width_;
};

}  // namespace skv::charts
