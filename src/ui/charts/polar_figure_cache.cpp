#include "ui/charts/polar_figure_cache.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <cmath>
#include <cstring>

#include "ui/charts/line_raster.h"
#include "ui/charts/polar_renderer.h"

namespace skv::charts {
namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-9; }

// True when the painter puts logical pixel (x, y) of target on one device pixel, so that an image
// of target's size drawn there lands pixel for pixel.
bool maps_one_to_one(QPainter& painter, const QRectF& target) {
  if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) return false;
  if (painter.device() && painter.device()->devicePixelRatioF() != 1.0) return false;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate) return false;
  return whole(t.dx()) && whole(t.dy()) && whole(target.left()) && whole(target.top()) && whole(target.width()) &&
         whole(target.height());
}

}  // namespace

void PolarFigureCache::draw(QPainter& painter, const QRectF& target, const polar::PolarFigure& figure,
                            const ChartTheme& theme) {
  if (!maps_one_to_one(painter, target) || target.isEmpty()) {
    draw_polar_figure(painter, target, figure, theme);
    return;
  }
  const PolarLayout layout = layout_polar(figure, target, theme);
  const QSize size = target.size().toSize();

  BackgroundKey key{target, layout.center, layout.radius, layout.rings, figure.theta_min_deg, figure.theta_max_deg, theme};
  if (!background_key_ || !(*background_key_ == key)) {
    background_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&background_);
    p.translate(-target.topLeft());
    draw_polar_background(p, layout, figure, theme);
    p.end();
    background_key_ = std::move(key);
    ++background_draws_;
  }
  // The frame's buffer is reused: the background copied in, the lines rasterised over it.
  if (frame_.size() != size) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(frame_.scanLine(y), background_.constScanLine(y), static_cast<std::size_t>(size.width()) * 4);

  const QPointF origin = target.topLeft();
  const double line_px = polar_line_px(theme);
  std::vector<QPointF> shifted;
  const polar::PolarSeries* raster_of = nullptr;
  std::optional<LineRaster> raster;
  for_each_polar_run(layout, figure, [&](const polar::PolarSeries& s, const QPointF* points, int count) {
    if (raster_of != &s) {
      raster.emplace(frame_, QColor(QString::fromStdString(s.color)), line_px);
      raster_of = &s;
    }
    if (origin.isNull()) {
      raster->polyline(points, count);
      return;
    }
    shifted.assign(points, points + count);
    for (QPointF& p : shifted) p -= origin;
    raster->polyline(shifted.data(), count);
  });

  painter.drawImage(origin, frame_);
  draw_polar_labels(painter, layout, figure, theme);
}

}  // namespace skv::charts
