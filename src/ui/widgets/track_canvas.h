#pragma once
// The widget that shows a race's track (charts/track_renderer.h). The track is drawn once per
// size into an image and the cursor's ring over it, so moving the cursor costs a ring, not the
// track. A click near the track tells which position was clicked. GUI thread only; the figure's
// track is kept alive by the owner.

#include <QImage>
#include <QWidget>

#include <cstddef>
#include <optional>

#include "ui/charts/track_figure.h"

namespace skv::ui {

class TrackCanvas : public QWidget {
  Q_OBJECT
 public:
  // How far from the track a click still picks its nearest position, in pixels.
  static constexpr double kPickRadiusPx = 24.0;

  explicit TrackCanvas(QWidget* parent = nullptr);

  // A new track (or none): the image is drawn again.
  void set_figure(const charts::TrackFigure& figure);
  const charts::TrackFigure& figure() const { return figure_; }
  void set_cursor(std::optional<std::size_t> index);
  // The position nearest a point of the widget, within kPickRadiusPx.
  std::optional<std::size_t> position_at(const QPointF& point) const;

  QSize sizeHint() const override { return {520, 520}; }

 signals:
  void positionClicked(qulonglong index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  charts::TrackFigure figure_;
  QImage image_;  // the track without the cursor, at the widget's size; null: draw again
};

}  // namespace skv::ui
