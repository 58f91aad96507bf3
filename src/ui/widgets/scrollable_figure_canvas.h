#pragma once
// A figure canvas inside a scroll area: the mouse wheel over it scrolls the nearest enclosing
// scroll area (the canvas would otherwise swallow the wheel and the page would not move). Without
// an enclosing scroll area the canvas handles the wheel as any widget does. GUI thread only.

#include "ui/widgets/figure_canvas.h"

namespace skv::ui {

class ScrollableFigureCanvas : public FigureCanvas {
  Q_OBJECT
 public:
  using FigureCanvas::FigureCanvas;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace skv::ui
