/*
 * Paints the percent-of-target figure through the chart renderer and throttles repaint requests
 * with a single-shot timer that waits out what remains of kMinRepaintIntervalMs since the last
 * paint; its timeout calls update. Theme changes repaint at once.
 */
#include "ui/widgets/percent_target_canvas.h"

#include <QPainter>

#include <algorithm>

#include "ui/charts/figure.h"
#include "ui/charts/percent_target_renderer.h"
#include "ui/theme.h"

namespace skv::ui {

PercentTargetCanvas::PercentTargetCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("percent_target_canvas");
  setAccessibleName(charts::PercentTargetRenderer::kTitle);
  setAccessibleDescription("Percent of target boat speed over the last five minutes; the red line marks 100 %.");
  setMinimumSize(360, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { update(); });
  theme::on_change(this, [this] { update(); });  // the graph takes the theme's look
}

QSize PercentTargetCanvas::sizeHint() const {
  return QSize(static_cast<int>(PercentTargetFigure::kWidthInches * charts::kDotsPerInch),
               static_cast<int>(PercentTargetFigure::kHeightInches * charts::kDotsPerInch));
}

void PercentTargetCanvas::request_repaint() {
  // Hidden (another tab is current): showing it paints the newest state anyway.
  if (!isVisible() || timer_.isActive()) return;  // a pending repaint will show this value too
  // Before the first paint the whole interval counts as elapsed, so the wait is 0 ms; 30 ms after
  // a paint it is 70 ms.
  const qint64 since = since_paint_.isValid() ? since_paint_.elapsed() : kMinRepaintIntervalMs;
  timer_.start(static_cast<int>(std::max<qint64>(0, kMinRepaintIntervalMs - since)));
}

void PercentTargetCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  charts::PercentTargetRenderer::draw(painter, QRectF(rect()), figure_);
  ++paints_;
  // Timed from the paint itself, not the request.
  since_paint_.restart();
}

}  // namespace skv::ui
