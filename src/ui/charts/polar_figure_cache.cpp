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

// How far (pixels) a dropped sample may lie from the straight segment that replaces it: well
// under the anti-aliasing's own noise, so the line looks the same.
constexpr double kSimplifyTolerancePx = 0.1;
// Most samples one segment may replace, which bounds the check below to a few distances each.
constexpr int kMostMerged = 8;

// The run's samples with those dropped that lie within the tolerance of the segment joining their
// neighbours kept. A polar's curve is nearly straight over a few degrees, so a run of 181 samples
// keeps a fraction of them: fewer, longer segments, whose overlapping caps no longer paint the
// same pixels again and again.
void simplify_run(const QPointF* points, int count, std::vector<QPointF>& out) {
  out.clear();
  if (count <= 2) {
    out.assign(points, points + count);
    return;
  }
  const double tol2 = kSimplifyTolerancePx * kSimplifyTolerancePx;
  // True when every sample strictly between a and b lies on segment a-b within the tolerance.
  auto straight = [&](int a, int b) {
    const QPointF d = points[b] - points[a];
    const double len2 = QPointF::dotProduct(d, d);
    for (int k = a + 1; k < b; ++k) {
      const QPointF q = points[k] - points[a];
      const double along = QPointF::dotProduct(q, d);
      if (along < 0 || along > len2) return false;
      const double cross = d.x() * q.y() - d.y() * q.x();
      if (cross * cross > tol2 * len2) return false;
    }
    return true;
  };
  int start = 0;
  out.push_back(points[0]);
  while (start < count - 1) {
    int end = start + 1;
    while (end + 1 < count && end + 1 - start <= kMostMerged && straight(start, end + 1)) ++end;
    out.push_back(points[end]);
    start = end;
  }
}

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
  std::vector<QPointF> kept;
  const polar::PolarSeries* raster_of = nullptr;
  std::optional<LineRaster> raster;
  for_each_polar_run(layout, figure, [&](const polar::PolarSeries& s, const QPointF* points, int count) {
    if (raster_of != &s) {
      raster.emplace(frame_, theme.data_colour(QColor(QString::fromStdString(s.color))), line_px);
      raster_of = &s;
    }
    simplify_run(points, count, kept);
    if (!origin.isNull())
      for (QPointF& p : kept) p -= origin;
    raster->polyline(kept.data(), static_cast<int>(kept.size()));
  });

  painter.drawImage(origin, frame_);
  draw_polar_weak_points(painter, layout, figure, theme);
  draw_polar_labels(painter, layout, figure, theme);
}

}  // namespace skv::charts
