#include "ui/widgets/ballast_chart_widget.h"

#include <QPainter>

#include "ui/theme.h"

namespace skv::ui {

BallastChartWidget::BallastChartWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("ballast_chart");
  setAccessibleName("Ballast Status");
  setAccessibleDescription(charts::describe_ballast_chart(model_));
  setMinimumSize(200, 160);
  theme::on_change(this, [this] { update(); });  // the chart takes the theme's look
}

void BallastChartWidget::set_model(charts::BallastChartModel model) {
  model_ = std::move(model);
  setAccessibleDescription(charts::describe_ballast_chart(model_));
  update();  // repaints are coalesced: a drag of the slider paints at the screen's pace
}

QSize BallastChartWidget::sizeHint() const { return charts::ballast_chart_pixels(); }

void BallastChartWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  charts::draw_ballast_chart(painter, QRectF(rect()), model_);
}

}  // namespace skv::ui
