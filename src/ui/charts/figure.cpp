/*
 * Turns figure geometry into device coordinates: fractions become points in the frame's rectangle,
 * and point sizes become pixel fonts.
 */
#include "ui/charts/figure.h"

#include <algorithm>
#include <cmath>

namespace skv::charts {

QSize FigureSize::pixels() const {
  // The default 6.4 × 4.8 in gives 640 × 480.
  return QSize(static_cast<int>(std::lround(width_in * kDotsPerInch)),
               static_cast<int>(std::lround(height_in * kDotsPerInch)));
}

QRectF FigureFrame::axes_rect(const AxesFractions& f) const {
  const QPointF top_left = at(f.left, f.top);
  const QPointF bottom_right = at(f.right, f.bottom);
  return QRectF(top_left, bottom_right).normalized();
}

QPointF FigureFrame::at(double fx, double fy) const {
  return QPointF(rect_.left() + fx * rect_.width(), rect_.bottom() - fy * rect_.height());
}

QFont FigureFrame::font(const FontStyle& style) const {
  QFont f(style.family);
  // At 100 dpi, 10 pt is 13.9 px and rounds to 14 px; the size is never below 1 px.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points_to_px(style.point_size)))));
  f.setBold(style.bold);
  f.setItalic(style.italic);
  // Figures are exported as well as shown: the same glyph placement on every device.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace skv::charts
