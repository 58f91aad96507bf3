/*
 * Adapts a TrafficPlotFigure to the FigureContent interface. Drawing, title, hit-testing and
 * tooltip text delegate to TrafficPlotRenderer, and the size comes from the figure's inch
 * constants, so the content holds nothing but its figure.
 */
#include "ui/charts/traffic_plot_content.h"

#include <QTextDocument>

#include "ui/charts/figure.h"
#include "ui/charts/traffic_plot_renderer.h"

namespace skv::charts {

// The exposed rectangle is ignored, and the whole plot is drawn into target.
void TrafficPlotContent::draw(QPainter& painter, const QRectF& target, const QRectF&) const {
  TrafficPlotRenderer::draw(painter, target, figure_);
}

QString TrafficPlotContent::title() const { return TrafficPlotRenderer::kTitle; }

QString TrafficPlotContent::description() const {
  // A status message, when set, replaces the usual description.
  if (!figure_.status.empty()) return QString::fromStdString(figure_.status);
  return QStringLiteral("The vessels around, relative to the own ship at the centre, with their course vectors for %1 "
                        "minutes; red ones will pass closer than the alert limit.")
      .arg(kVectorMinutes);
}

QSize TrafficPlotContent::natural_size() const {
  return FigureSize{TrafficPlotFigure::kWidthInches, TrafficPlotFigure::kHeightInches}.pixels();
}

QString TrafficPlotContent::tooltip_at(const QRectF& target, const QPointF& at) const {
  const auto index = TrafficPlotRenderer::target_at(target, figure_, at);
  // With no target under the pointer the tooltip text is empty.
  if (!index) return {};
  // A tooltip guesses whether its text is markup; escaped and wrapped, a name never is.
  return Qt::convertFromPlainText(TrafficPlotRenderer::describe(figure_.targets[*index]), Qt::WhiteSpaceNoWrap);
}

}  // namespace skv::charts
