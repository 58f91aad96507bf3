#pragma once
// The polar diagram painted for a screen: as draw_polar_figure paints it, with the background
// (half-disc, rings, spokes) kept from the previous paint while the size and scale stay the same,
// and the series' lines rasterised by LineRaster straight into a reused frame, about three times
// faster than through QPainter for the hundreds of lines of a large polar; samples lying within a
// tenth of a pixel of the segment joining their neighbours are left out of that raster. Labels, title and legend are
// then painted over it through QPainter as usual.
//
// Painters whose pixels do not map one to one onto the frame's (scaled, rotated or not raster:
// an SVG generator, a printer, a high-density screen) get draw_polar_figure itself.
// GUI thread (or any one thread at a time).

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

#include "polar/model/polar_figure.h"
#include "ui/charts/chart_theme.h"
#include "ui/charts/figure_draw_cache.h"

namespace skv::charts {

class PolarFigureCache : public FigureDrawCache {
 public:
  void draw(QPainter& painter, const QRectF& target, const polar::PolarFigure& figure,
            const ChartTheme& theme = default_chart_theme());

  // How many times the background was drawn (for tests: a filter change that keeps the scale
  // reuses it).
  int background_draws() const { return background_draws_; }

 private:
  struct BackgroundKey {
    QRectF target;
    QPointF center;
    double radius = 0;
    std::vector<double> rings;
    double theta_min = 0;
    double theta_max = 0;
    ChartTheme theme;
    bool operator==(const BackgroundKey&) const = default;
  };
  std::optional<BackgroundKey> background_key_;
  QImage background_;
  QImage frame_;
  int background_draws_ = 0;
};

}  // namespace skv::charts
