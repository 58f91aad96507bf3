#pragma once
// The canvas of the Traffic page's relative plot: shows the figure the page hands it at each
// refresh, names the target under the pointer in a tooltip, and saves the plot as PNG or SVG
// from its context menu (FigureCanvas). Painting happens only while the canvas is visible.
// GUI thread only.

#include <QWidget>

#include "ui/charts/traffic_plot_content.h"
#include "ui/widgets/figure_canvas.h"

namespace skv::ui {

class TrafficPlotCanvas : public FigureCanvas {
  Q_OBJECT
 public:
  explicit TrafficPlotCanvas(QWidget* parent = nullptr);

  void set_figure(charts::TrafficPlotFigure figure);
  // What is shown now.
  const charts::TrafficPlotFigure& figure() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
};

}  // namespace skv::ui
