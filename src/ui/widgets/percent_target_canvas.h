#pragma once
// The widget that shows the percent-of-target graph. New values ask for a repaint; repaints are
// coalesced to at most one per kMinRepaintIntervalMs, however fast values arrive, and the
// newest state is always what gets painted. GUI thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "ui/charts/percent_target_figure.h"

namespace skv::ui {

using charts::PercentTargetFigure;

class PercentTargetCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinRepaintIntervalMs = 100;

  explicit PercentTargetCanvas(QWidget* parent = nullptr);

  // The history drawn (owned elsewhere; null detaches) and the right edge of the time axis.
  void set_figure(const PercentTargetFigure& figure) { figure_ = figure; }
  const PercentTargetFigure& figure() const { return figure_; }
  // Asks for a repaint with the figure as it will be then; never more than one pending.
  void request_repaint();
  // Paints done so far (tests, benchmarks).
  long paint_count() const { return paints_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PercentTargetFigure figure_;
  QTimer timer_;
  QElapsedTimer since_paint_;
  long paints_ = 0;
};

}  // namespace skv::ui
