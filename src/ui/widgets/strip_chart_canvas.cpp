/*
 * Holds a strip-chart figure with a time window and an optional cursor, and turns wheel, mouse and
 * key input into zoom, pan and cursor moves. Every window change ends in set_window, which clamps
 * to the bounds, skips an unchanged window, repaints and emits windowChanged; cursor moves made by
 * input emit cursorMoved. A press stores the window of that moment so a drag shifts from a fixed
 * origin. Until set_bounds is called both bounds are 0 and set_window takes windows as given.
 */
#include "ui/widgets/strip_chart_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/charts/strip_chart_renderer.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// A press that moves less than this is a click (the cursor), more is a drag (a pan).
constexpr double kClickSlopPx = 4.0;

}  // namespace

StripChartCanvas::StripChartCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("strip_charts");
  setAccessibleName("Strip charts");
  setAccessibleDescription(
      "The race's channels over time on one time axis. Wheel or + and - zoom, drag pans, click or Left and Right "
      "move the cursor, Home shows the whole race.");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(360, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  theme::on_change(this, [this] { update(); });  // the charts take the theme's look
}

void StripChartCanvas::set_figure(const charts::StripChartFigure& figure) {
  // When the old window is non-empty, a new figure keeps it and the cursor; otherwise the figure's
  // own window and cursor are used.
  const std::int64_t start = figure_.start_us, end = figure_.end_us;
  const auto cursor = figure_.cursor_us;
  figure_ = figure;
  if (end > start) {
    figure_.start_us = start;
    figure_.end_us = end;
    figure_.cursor_us = cursor;
  }
  setAccessibleName(QString::fromStdString(figure_.title.empty() ? "Strip charts" : figure_.title));
  update();
}

void StripChartCanvas::set_bounds(std::int64_t first_us, std::int64_t last_us) {
  first_us_ = first_us;
  // A race of 3 s still yields a widest window of 10 s from its first time.
  last_us_ = std::max(last_us, first_us + kMinWindowUs);
}

void StripChartCanvas::set_window(std::int64_t start_us, std::int64_t end_us) {
  const std::int64_t widest = last_us_ - first_us_;
  // Span held between kMinWindowUs and the race length, then start held so the window stays
  // inside: bounds 0..100 s and a request 95..125 s give 70..100 s.
  std::int64_t span = std::clamp(end_us - start_us, std::min(kMinWindowUs, widest), std::max<std::int64_t>(widest, 1));
  std::int64_t start = std::clamp(start_us, first_us_, last_us_ - span);
  if (widest <= 0) {
    start = start_us;
    span = std::max<std::int64_t>(end_us - start_us, 1);
  }
  if (start == figure_.start_us && start + span == figure_.end_us) return;
  figure_.start_us = start;
  figure_.end_us = start + span;
  update();
  emit_window();
}

void StripChartCanvas::set_cursor(std::optional<std::int64_t> t) {
  if (figure_.cursor_us == t) return;
  figure_.cursor_us = t;
  update();
}

void StripChartCanvas::zoom(double factor, std::int64_t around_us) {
  if (factor <= 0) return;
  const double start = static_cast<double>(figure_.start_us), end = static_cast<double>(figure_.end_us);
  const double around = std::clamp(static_cast<double>(around_us), start, end);
  // Each edge moves toward the anchor by its distance divided by factor, so the anchor keeps its
  // place: 0..100 s around 25 s with factor 2 gives 12.5..62.5 s.
  const auto new_start = static_cast<std::int64_t>(std::llround(around - (around - start) / factor));
  const auto new_end = static_cast<std::int64_t>(std::llround(around + (end - around) / factor));
  // Narrowed below the least window: keep the point under the pointer where it is.
  if (new_end - new_start < kMinWindowUs) {
    // With 25 s in 0..100 s the share is 0.25, so the 10 s window becomes 22.5..32.5 s.
    const double share = (around - start) / std::max(1.0, end - start);
    const auto s = static_cast<std::int64_t>(std::llround(around - share * kMinWindowUs));
    set_window(s, s + kMinWindowUs);
    return;
  }
  set_window(new_start, new_end);
}

void StripChartCanvas::pan(double share) {
  const auto shift = static_cast<std::int64_t>(std::llround(share * static_cast<double>(figure_.end_us - figure_.start_us)));
  set_window(figure_.start_us + shift, figure_.end_us + shift);
}

std::int64_t StripChartCanvas::time_at_x(double x) const {
  const auto layout = charts::StripChartRenderer::layout(QRectF(rect()), figure_);
  return charts::StripChartRenderer::time_at(layout, figure_, x);
}

void StripChartCanvas::emit_window() { emit windowChanged(figure_.start_us, figure_.end_us); }

void StripChartCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  charts::StripChartRenderer::draw(painter, QRectF(rect()), figure_);
}

void StripChartCanvas::wheelEvent(QWheelEvent* event) {
  if (figure_.empty()) return;
  // A notch is 120 angle units; away from the user narrows the window by kWheelZoom per notch,
  // toward the user widens it.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0.0) return;
  zoom(std::pow(kWheelZoom, notches), time_at_x(event->position().x()));
  event->accept();
}

void StripChartCanvas::mousePressEvent(QMouseEvent* event) {
  // Other buttons and an empty figure leave press_ unset, so move and release ignore the gesture.
  if (event->button() != Qt::LeftButton || figure_.empty()) return;
  press_ = event->position();
  press_start_us_ = figure_.start_us;
  press_end_us_ = figure_.end_us;
  dragged_ = false;
}

void StripChartCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!press_) return;
  const double dx = event->position().x() - press_->x();
  // Once past kClickSlopPx the press stays a drag even if the pointer returns.
  if (!dragged_ && std::fabs(dx) < kClickSlopPx) return;
  dragged_ = true;
  setCursor(Qt::ClosedHandCursor);
  const auto layout = charts::StripChartRenderer::layout(QRectF(rect()), figure_);
  const double width = std::max(1.0, layout.plot_right - layout.plot_left);
  // Dragging 100 px right on a 500 px plot over a 60 s window shows 12 s earlier.
  const auto shift = static_cast<std::int64_t>(std::llround(-dx / width * static_cast<double>(press_end_us_ - press_start_us_)));
  set_window(press_start_us_ + shift, press_end_us_ + shift);
}

void StripChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) return;
  if (!dragged_) {
    const std::int64_t t = std::clamp(time_at_x(event->position().x()), figure_.start_us, figure_.end_us);
    set_cursor(t);
    emit cursorMoved(t);
  }
  unsetCursor();
  press_.reset();
  dragged_ = false;
}

void StripChartCanvas::keyPressEvent(QKeyEvent* event) {
  if (figure_.empty()) return QWidget::keyPressEvent(event);
  const std::int64_t middle = figure_.start_us + (figure_.end_us - figure_.start_us) / 2;
  // Keys act around the cursor, or around the window's middle when there is none.
  const std::int64_t around = figure_.cursor_us.value_or(middle);
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoom(2.0, around);
      break;
    case Qt::Key_Minus:
      zoom(0.5, around);
      break;
    case Qt::Key_Home:
      set_window(first_us_, last_us_);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const std::int64_t step = (event->modifiers() & Qt::ShiftModifier ? 60 : 1) * 1'000'000LL;
      const std::int64_t t = std::clamp(around + (event->key() == Qt::Key_Left ? -step : step), first_us_, last_us_);
      set_cursor(t);
      // The cursor stays in view.
      if (t < figure_.start_us || t > figure_.end_us) pan(static_cast<double>(t < figure_.start_us ? -1 : 1) * 0.5);
      emit cursorMoved(t);
      break;
    }
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace skv::ui
