#pragma once
// The Traffic page's relative plot as a canvas content: drawn by TrafficPlotRenderer, with a
// tooltip naming the target under the pointer and the image export every canvas offers.
// Immutable; the page makes a new one at each refresh.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include "ui/charts/figure_content.h"
#include "ui/charts/traffic_plot_figure.h"

namespace skv::charts {

class TrafficPlotContent : public FigureContent {
 public:
  explicit TrafficPlotContent(TrafficPlotFigure figure) : figure_(std::move(figure)) {}
  void draw(QPainter& painter, const QRectF& target, const QRectF& exposed) const override;
  QString title() const override;
  QString description() const override;
  QSize natural_size() const override;
  // The target under the pointer, as plain text (vessel names are never read as markup).
  QString tooltip_at(const QRectF& target, const QPointF& at) const override;
  const TrafficPlotFigure& figure() const { return figure_; }

 private:
  TrafficPlotFigure figure_;
};

}  // namespace skv::charts
