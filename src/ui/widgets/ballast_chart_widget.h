#pragma once
// The canvas of the ballast bar chart: draws the model with the chart renderer, stretched to the
// widget. Assistive technology reads the chart's title as its name and each tank's volume and
// capacity as its description. GUI thread only.

#include <QWidget>

#include "ui/charts/ballast_chart_renderer.h"

namespace skv::ui {

class BallastChartWidget : public QWidget {
  Q_OBJECT
 public:
  explicit BallastChartWidget(QWidget* parent = nullptr);

  void set_model(charts::BallastChartModel model);
  const charts::BallastChartModel& model() const { return model_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  charts::BallastChartModel model_;
};

}  // namespace skv::ui
