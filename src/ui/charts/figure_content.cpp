/*
 * Adapts the polar figure and the Sailect table to the canvas interface by forwarding drawing,
 * naming and sizing to their renderers. A Sailect content draws either its header or its body from
 * a grid it shares.
 */
#include "ui/charts/figure_content.h"

#include "ui/charts/polar_figure_cache.h"
#include "ui/charts/polar_renderer.h"
#include "ui/charts/sailect_renderer.h"

namespace skv::charts {

void PolarFigureContent::draw(QPainter& painter, const QRectF& target, const QRectF&) const {
  draw_polar_figure(painter, target, figure_);
}
void PolarFigureContent::draw_cached(QPainter& painter, const QRectF& target, const QRectF&,
                                     std::unique_ptr<FigureDrawCache>& cache) const {
  // A cache left by another kind of content fails the cast and is replaced by a new
  // PolarFigureCache, which the canvas's unique_ptr then owns. A matching cache is reused.
  auto* polar_cache = dynamic_cast<PolarFigureCache*>(cache.get());
  if (!polar_cache) {
    auto fresh = std::make_unique<PolarFigureCache>();
    polar_cache = fresh.get();
    cache = std::move(fresh);
  }
  polar_cache->draw(painter, target, figure_);
}
QString PolarFigureContent::title() const { return QString::fromStdString(figure_.title); }
QString PolarFigureContent::description() const { return describe_polar_figure(figure_); }
QSize PolarFigureContent::natural_size() const { return polar_figure_pixels(figure_); }

void SailectFigureContent::draw(QPainter& painter, const QRectF& target, const QRectF& exposed) const {
  if (part_ == Part::Header) {
    draw_sailect_header(painter, target, *grid_);
  } else {
    // An invalid exposed rectangle is passed on as no rectangle at all.
    draw_sailect_body(painter, target, *grid_, exposed.isValid() ? &exposed : nullptr);
  }
}
QString SailectFigureContent::title() const {
  return part_ == Part::Header ? QStringLiteral("Sailect table header") : QStringLiteral("Sailect table");
}
QString SailectFigureContent::description() const {
  return part_ == Part::Header ? QStringLiteral("True wind speeds of the Sailect table's columns, in knots.")
                               : describe_sailect_grid(*grid_);
}
QString SailectFigureContent::tooltip_at(const QRectF& target, const QPointF& at) const {
  // Only the body has cells, so the header, and any point outside a data cell, gives an empty
  // tooltip.
  if (part_ != Part::Body) return {};
  const auto cell = sailect_data_cell_at(target, *grid_, at);
  if (!cell) return {};
  return QString::fromStdString(sailect_cell_tooltip(*grid_, cell->first, cell->second));
}
QSize SailectFigureContent::natural_size() const {
  return (part_ == Part::Header ? kSailectHeaderFigure : kSailectBodyFigure).pixels();
}

}  // namespace skv::charts
