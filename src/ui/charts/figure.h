#pragma once
// Figure geometry shared by every chart: a figure has a size in inches (100 dots per inch gives
// its natural pixel size, the size of an exported image), and its axes occupy a part of it given
// as fractions of the figure. A figure drawn into a rectangle of another size is stretched to it,
// as a canvas resizes its figure to the widget, while text keeps its size in points.
//
// Fractions follow the plotting convention: left/right from the left edge, bottom/top from the
// BOTTOM edge, so "from 0.05 to 1.0 of the height" is {bottom = 0.05, top = 1.0}.
//
// QtGui only; no state beyond the values given. Usable from any thread that may paint.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

namespace skv::charts {

inline constexpr double kDotsPerInch = 100.0;

struct FigureSize {
  double width_in = 6.4;
  double height_in = 4.8;
  // Natural size in pixels at kDotsPerInch (rounded): the size of an exported image.
  QSize pixels() const;
};

struct AxesFractions {
  double left = 0.125;
  double right = 0.9;
  double bottom = 0.11;
  double top = 0.88;
};

// A font by its size in points, as figures specify them.
struct FontStyle {
  QString family = QStringLiteral("DejaVu Sans");
  double point_size = 10.0;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontStyle&) const = default;
};

// One figure placed in the rectangle it is drawn into.
class FigureFrame {
 public:
  explicit FigureFrame(const QRectF& target, double dpi = kDotsPerInch) : rect_(target), dpi_(dpi) {}

  const QRectF& rect() const { return rect_; }
  double dpi() const { return dpi_; }

  // The axes area for the fractions (see the convention above), in device coordinates.
  QRectF axes_rect(const AxesFractions& f) const;
  // A point given as fractions of the figure (x from the left, y from the bottom).
  QPointF at(double fx, double fy) const;
  // Points (1/72 inch) to pixels at the figure's dpi.
  double points_to_px(double points) const { return points * dpi_ / 72.0; }
  // The font with its size set in pixels, so that it measures the same on a widget, an image and
  // an SVG generator whatever their own resolution.
  QFont font(const FontStyle& style) const;

 private:
  QRectF rect_;
  double dpi_;
};

}  // namespace skv::charts
