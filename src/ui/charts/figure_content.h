#pragma once
// What a figure canvas shows: something that draws itself into a rectangle and says what it is.
// The widgets that host figures (src/ui/widgets/figure_canvas.h) know nothing more, so one canvas
// serves the polar diagram, the Sailect tables and the charts of later tabs, on screen and in
// image files alike.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

#include "polar/model/polar_figure.h"
#include "ui/charts/figure_draw_cache.h"
#include "ui/charts/sailect_table.h"

namespace skv::charts {

class FigureContent {
 public:
  virtual ~FigureContent() = default;
  // Draws into target; exposed is the part that needs painting (a tall figure may skip the rest).
  virtual void draw(QPainter& painter, const QRectF& target, const QRectF& exposed) const = 0;
  // The same picture for a canvas that keeps `cache` between paints (and between contents): a
  // content may reuse what it left there, or replace a cache of another kind. Draws afresh unless
  // overridden.
  virtual void draw_cached(QPainter& painter, const QRectF& target, const QRectF& exposed,
                           std::unique_ptr<FigureDrawCache>& cache) const {
    (void)cache;
    draw(painter, target, exposed);
  }
  // The title (accessible name, image title) and one sentence describing the figure.
  virtual QString title() const = 0;
  virtual QString description() const = 0;
  // Natural size in pixels (inches at 100 dots per inch).
  virtual QSize natural_size() const = 0;
  // What a tooltip says about the point of the figure drawn into target; empty for nothing.
  virtual QString tooltip_at(const QRectF& target, const QPointF& at) const {
    (void)target;
    (void)at;
    return {};
  }
};

class PolarFigureContent : public FigureContent {
 public:
  explicit PolarFigureContent(polar::PolarFigure figure) : figure_(std::move(figure)) {}
  void draw(QPainter& painter, const QRectF& target, const QRectF& exposed) const override;
  void draw_cached(QPainter& painter, const QRectF& target, const QRectF& exposed,
                   std::unique_ptr<FigureDrawCache>& cache) const override;
  QString title() const override;
  QString description() const override;
  QSize natural_size() const override;
  const polar::PolarFigure& figure() const { return figure_; }

 private:
  polar::PolarFigure figure_;
};

// The header or the body of the Sailect table, sharing one grid.
class SailectFigureContent : public FigureContent {
 public:
  enum class Part { Header, Body };
  SailectFigureContent(std::shared_ptr<const SailectGrid> grid, Part part) : grid_(std::move(grid)), part_(part) {}
  void draw(QPainter& painter, const QRectF& target, const QRectF& exposed) const override;
  QString title() const override;
  QString description() const override;
  QSize natural_size() const override;
  // The body's cells: angle, wind speed, winner, speed and its samples.
  QString tooltip_at(const QRectF& target, const QPointF& at) const override;
  const SailectGrid& grid() const { return *grid_; }
  Part part() const { return part_; }

 private:
  std::shared_ptr<const SailectGrid> grid_;
  Part part_;
};

}  // namespace skv::charts
