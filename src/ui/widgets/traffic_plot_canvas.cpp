/*
 * Puts each TrafficPlotFigure into a new shared TrafficPlotContent and hands that to FigureCanvas,
 * which holds what is shown. Reading the figure back casts that content back to
 * TrafficPlotContent.
 */
#include "ui/widgets/traffic_plot_canvas.h"

#include <memory>

namespace skv::ui {

TrafficPlotCanvas::TrafficPlotCanvas(QWidget* parent)
    : FigureCanvas(std::make_shared<charts::TrafficPlotContent>(charts::TrafficPlotFigure{}), parent) {
  setObjectName("traffic_plot");
  setMinimumSize(320, 320);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TrafficPlotCanvas::set_figure(charts::TrafficPlotFigure figure) {
  // Each call builds a new content object instead of changing the one already shown.
  set_content(std::make_shared<charts::TrafficPlotContent>(std::move(figure)));
}

const charts::TrafficPlotFigure& TrafficPlotCanvas::figure() const {
  // Returned when the content is not a TrafficPlotContent, so the caller still gets a valid
  // reference.
  static const charts::TrafficPlotFigure none;
  const auto* plot = dynamic_cast<const charts::TrafficPlotContent*>(content().get());
  return plot ? plot->figure() : none;
}

// Taken from an empty figure, so the hint stays the same whatever figure is shown.
QSize TrafficPlotCanvas::sizeHint() const { return charts::TrafficPlotContent(charts::TrafficPlotFigure{}).natural_size(); }

}  // namespace skv::ui
