#pragma once
// The widget that shows a race's strip charts (charts/strip_chart_renderer.h) and lets the crew
// move through them: the mouse wheel zooms around the pointer, dragging pans, a click puts the
// cursor there; on the keyboard + and - zoom, Left and Right move the cursor by a second (a
// minute with Shift), Home shows the whole race. The window never leaves the race's bounds
// and never narrows below kMinWindowUs.
//
// It tells what the crew did through signals; the figure it shows is set by its owner, which
// keeps the rows the figure refers to alive. GUI thread only.

#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "ui/charts/strip_chart_figure.h"

namespace skv::ui {

class StripChartCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::int64_t kMinWindowUs = 10'000'000;
  static constexpr double kWheelZoom = 1.25;  // per wheel notch

  explicit StripChartCanvas(QWidget* parent = nullptr);

  // Replaces the figure (panels, marks); keeps the window and cursor it holds.
  void set_figure(const charts::StripChartFigure& figure);
  const charts::StripChartFigure& figure() const { return figure_; }
  // The race's first and last time: the widest window.
  void set_bounds(std::int64_t first_us, std::int64_t last_us);
  // Shows [start, end] (clamped to the bounds; at least kMinWindowUs).
  void set_window(std::int64_t start_us, std::int64_t end_us);
  void set_cursor(std::optional<std::int64_t> t);
  // Zooms by factor (> 1 narrows) around a time, as a wheel notch does.
  void zoom(double factor, std::int64_t around_us);
  // Moves the window by a share of its width (positive: later).
  void pan(double share);

  QSize sizeHint() const override { return {900, 560}; }

 signals:
  void cursorMoved(qint64 time_us);
  void windowChanged(qint64 start_us, qint64 end_us);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::int64_t time_at_x(double x) const;
  void emit_window();

  charts::StripChartFigure figure_;
  std::int64_t first_us_ = 0, last_us_ = 0;
  std::optional<QPointF> press_;        // where the left button went down
  std::int64_t press_start_us_ = 0;     // the window then
  std::int64_t press_end_us_ = 0;
  bool dragged_ = false;
};

}  // namespace skv::ui
