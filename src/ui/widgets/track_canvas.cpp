/*
 * Draws a track figure in two layers: the track is painted once into an image at the widget's
 * device pixel size and kept, and the cursor is drawn over it on each paint. The image is dropped
 * when its content or size may change (new figure, resize, theme) and rebuilt on the next paint,
 * so cursor moves only repaint. A left-button release picks the nearest track point within
 * kPickRadiusPx and moves the cursor there.
 */
#include "ui/widgets/track_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/charts/chart_theme.h"
#include "ui/charts/track_renderer.h"
#include "ui/theme.h"

namespace skv::ui {

TrackCanvas::TrackCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("track_canvas");
  setAccessibleName("Track");
  setAccessibleDescription(
      "The race's positions to scale, north up, coloured by the percent of target speed; the ring is the cursor. "
      "Click the track to move the cursor there.");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The drawn track is kept between paints: a new theme draws it again in its look.
  theme::on_change(this, [this] {
    image_ = QImage();
    update();
  });
}

void TrackCanvas::set_figure(const charts::TrackFigure& figure) {
  figure_ = figure;
  setAccessibleName(QString::fromStdString(figure_.title.empty() ? "Track" : figure_.title));
  image_ = QImage();
  update();
}

void TrackCanvas::set_cursor(std::optional<std::size_t> index) {
  if (figure_.cursor == index) return;
  figure_.cursor = index;
  update();
}

std::optional<std::size_t> TrackCanvas::position_at(const QPointF& point) const {
  if (figure_.empty()) return std::nullopt;
  const auto projection = charts::TrackRenderer::projection(QRectF(rect()), figure_);
  return charts::nearest_track_point(projection, *figure_.track, point.x(), point.y(), kPickRadiusPx);
}

void TrackCanvas::resizeEvent(QResizeEvent* event) {
  image_ = QImage();
  QWidget::resizeEvent(event);
}

void TrackCanvas::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // Comparing against size times device pixel ratio also rebuilds the image when the ratio
  // changes.
  if (image_.isNull() || image_.size() != size() * dpr) {
    image_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr);
    // Filled first because WA_OpaquePaintEvent leaves the widget uncleared and the image covers
    // all of it.
    image_.fill(charts::default_chart_theme().figure_background);
    QPainter p(&image_);
    charts::TrackRenderer::draw_track(p, QRectF(rect()), figure_);
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image_);
  charts::TrackRenderer::draw_cursor(painter, QRectF(rect()), figure_);
}

void TrackCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release farther than the pick radius from every point, or on an empty figure, changes
  // nothing.
  if (const auto index = position_at(event->position())) {
    set_cursor(*index);
    emit positionClicked(static_cast<qulonglong>(*index));
  }
}

}  // namespace skv::ui
