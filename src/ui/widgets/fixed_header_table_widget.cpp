/*
 * Lays out a fixed header area, a 1 px line and a scrolling body area. The two canvases are handed
 * in through set_header and set_body. The body's horizontal scroll bar drives the header area's
 * scroll position, so columns stay aligned. A width change applies the canvas widths at once and
 * restarts a single-shot timer. When the timer fires, settle() applies the widths again, scrolls
 * back to the left and repaints both canvases.
 */
#include "ui/widgets/fixed_header_table_widget.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/charts/sailect_table.h"
#include "ui/theme.h"

namespace skv::ui {

FixedHeaderTableWidget::FixedHeaderTableWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  header_area_ = new QScrollArea(this);
  header_area_->setObjectName("sailect_header_area");
  header_area_->setFrameShape(QFrame::NoFrame);
  // The header area shows no scroll bars of its own; its horizontal position is set only from the
  // body's scroll bar below.
  header_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The header canvas keeps the size it is given instead of being stretched to the area.
  header_area_->setWidgetResizable(false);
  header_area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(header_area_);

  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  theme::style(line, "background-color: #1A73E8; border: none;");
  layout->addWidget(line);

  body_area_ = new QScrollArea(this);
  body_area_->setObjectName("sailect_body_area");
  body_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  body_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  body_area_->setWidgetResizable(true);
  layout->addWidget(body_area_, 1);

  connect(body_area_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    header_area_->horizontalScrollBar()->setValue(value);
    // Repainting the header at every scroll step keeps it drawn in step with the body.
    if (header_) header_->update();
  });

  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(100);
  connect(&settle_timer_, &QTimer::timeout, this, &FixedHeaderTableWidget::settle);
}

void FixedHeaderTableWidget::set_header(QWidget* canvas) {
  // The previous canvas is taken back from the area and deleted later, since it may still be
  // handling an event.
  if (QWidget* old = header_area_->takeWidget()) old->deleteLater();
  header_ = canvas;
  header_area_->setWidget(canvas);
  // The header area's height is fixed from the canvas's height when the canvas is set.
  if (canvas) header_area_->setFixedHeight(canvas->height());
}

void FixedHeaderTableWidget::set_body(QWidget* canvas) {
  if (QWidget* old = body_area_->takeWidget()) old->deleteLater();
  body_ = canvas;
  body_area_->setWidget(canvas);
}

void FixedHeaderTableWidget::apply_widths() {
  // Example: a 300 px wide widget gives 400 px canvases, and the body then scrolls horizontally.
  const int w = charts::sailect_resized_width_px(width());
  if (header_) header_->setFixedWidth(w);
  // Only the body's width changes; it keeps its own height, which sets its vertical scroll range.
  if (body_) body_->setFixedSize(w, body_->height());
}

void FixedHeaderTableWidget::settle() {
  apply_widths();
  body_area_->horizontalScrollBar()->setValue(0);
  if (header_) header_->update();
  if (body_) body_->update();
}

void FixedHeaderTableWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // resizing_ blocks re-entry while apply_widths resizes children; a change of height alone does
  // nothing.
  if (resizing_ || event->size().width() == last_width_) return;
  resizing_ = true;
  last_width_ = event->size().width();
  apply_widths();
  // Restarting the single-shot timer on every width change means settle runs only once, 100 ms
  // after the last resize of a burst.
  settle_timer_.start();
  resizing_ = false;
}

}  // namespace skv::ui
