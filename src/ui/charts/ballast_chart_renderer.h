#pragma once
// The ballast bar chart: per tank, at x = 0, 1, 2 ... in inventory order, a light grey bar for the
// capacity with a light blue bar for the water over it (both 0.35 wide), the fill percentage
// above the water (its bottom 5 litres above it), the tank names under the axis turned 45 degrees
// and ending at their tick, the axis titles "Ballasts" and "Volume (L)", the title "Ballast
// Status" and a legend in the corner of the axes that covers the fewest bars and labels. No tank:
// a blank figure.
//
// Stateless; QtGui only. The layout is computed from the model and the target rectangle alone, so
// tests ask for it without drawing.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/charts/legend.h"
#include "ui/charts/ticks.h"

namespace skv::charts {

struct BallastChartTank {
  std::string name;
  double capacity = 0.0;  // litres
  double volume = 0.0;    // litres
  double percentage = 0.0;
};

struct BallastChartModel {
  std::vector<BallastChartTank> tanks;
};

inline constexpr double kBallastBarWidth = 0.35;
inline constexpr double kBallastLabelLift = 5.0;  // litres between the water and its percentage

struct BallastChartLayout {
  QRectF figure;
  QRectF title_box;
  QRectF axes;                      // the plotting area
  double x_min = -0.5, x_max = 0.5;
  double y_max = 1.0;               // litres at the top of the axes (the bottom is 0)
  std::vector<Tick> y_ticks;
  std::vector<QRectF> capacity_bars;
  std::vector<QRectF> volume_bars;
  std::vector<QString> percent_texts;
  std::vector<QRectF> percent_boxes;
  std::vector<QString> tick_names;  // elided when very long
  std::optional<LegendLayout> legend;
};

// Empty tanks: nothing but the figure rectangle.
BallastChartLayout layout_ballast_chart(const BallastChartModel& model, const QRectF& target,
                                        const ChartTheme& theme = default_chart_theme());

void draw_ballast_chart(QPainter& painter, const QRectF& target, const BallastChartModel& model,
                        const ChartTheme& theme = default_chart_theme());

// The figure's natural size: 5 x 4 inches at 100 dots per inch.
QSize ballast_chart_pixels();

// For assistive technology: each tank's volume and capacity.
QString describe_ballast_chart(const BallastChartModel& model);

// "{p with 1 decimal}%".
QString ballast_percent_text(double percentage);

}  // namespace skv::charts
