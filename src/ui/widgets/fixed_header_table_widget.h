#pragma once
// A table drawn as two canvases: a header that stays put and a body that scrolls under it. From
// the top, without margins or spacing: the header area, a 1 px line in #1A73E8, the body's scroll
// area (stretching, scroll bars as needed). The header follows the body's horizontal scrolling.
// When the widget's width changes, both canvases take max(400, width - 20) px; 100 ms later the
// widths are applied once more, the body returns to its left edge and both repaint (a resize
// often comes in bursts while the window is dragged). GUI thread only.

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace skv::ui {

class FixedHeaderTableWidget : public QWidget {
  Q_OBJECT
 public:
  explicit FixedHeaderTableWidget(QWidget* parent = nullptr);

  // Replace what the header (body) area holds; the widget takes ownership of the canvas.
  void set_header(QWidget* canvas);
  void set_body(QWidget* canvas);

  QWidget* header() const { return header_; }
  QWidget* body() const { return body_; }
  QScrollArea* header_area() const { return header_area_; }
  QScrollArea* body_area() const { return body_area_; }
  // Applies the resize rule now (tests; the timer does it 100 ms after a resize).
  void settle();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply_widths();

  QScrollArea* header_area_;
  QScrollArea* body_area_;
  QPointer<QWidget> header_;
  QPointer<QWidget> body_;
  QTimer settle_timer_;
  int last_width_ = -1;
  bool resizing_ = false;
};

}  // namespace skv::ui
