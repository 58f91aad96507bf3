#pragma once
// Draws the Traffic page's relative plot: a dark disc with the range rings and their values, a
// bearing scale and the north mark, the own ship at the centre with its course vector, each
// target as a triangle pointing along its course with its course vector for kVectorMinutes,
// alerting targets in red, the names of the close ones beside them. When the figure carries a
// status (no own position) the disc is empty and the status is written across it.
//
// Colours come from the display theme: by day the plot keeps its own dark radar look; at night
// it is red on black, every colour a shade of red no brighter than the charts' night text; in the
// sun it is black on white with darker marks.
//
// Stateless; QtGui only, so the same call paints the page's canvas, a QImage or an SVG. Cost is
// one short path per target: hundreds of targets draw in a few milliseconds.

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/charts/chart_theme.h"
#include "ui/charts/traffic_plot_figure.h"

namespace skv::charts {

// Where things go when the figure is drawn into a rectangle.
struct TrafficPlotLayout {
  QPointF centre;
  double radius_px = 0;  // the outer ring
  double range_nm = 0;
  double px_per_nm = 0;
  std::vector<double> rings;
  struct Mark {
    std::size_t index = 0;  // into figure.targets
    QPointF at;
    bool labelled = false;  // one of the targets named on the plot
    QRectF label;           // where its name goes; empty when no free place was left for it
  };
  std::vector<Mark> marks;  // the targets within the range, in figure order
  std::size_t beyond = 0;   // targets outside the range (not drawn)
};

// The plot's colours, by what they paint.
struct TrafficPlotLook {
  QColor background;  // around the disc
  QColor disc;
  QColor ring;        // the dashed range rings
  QColor scale;       // bearing ticks and their figures, ring values
  QColor text;        // header, north mark, names
  QColor own;         // the own ship and its course vector
  QColor target;      // a moving target
  QColor still;       // a target without a course
  QColor alert;       // a target that will pass too close
  QColor alert_text;  // its name
  QColor status;      // the text written across an empty disc
  QColor selected;    // the ring around the target chosen in the table
};

class TrafficPlotRenderer {
 public:
  static constexpr const char* kTitle = "Traffic Plot";

  // The colours of a display theme.
  static const TrafficPlotLook& look(DisplayTheme theme);

  static TrafficPlotLayout layout(const QRectF& rect, const TrafficPlotFigure& figure);
  static void draw(QPainter& painter, const QRectF& rect, const TrafficPlotFigure& figure,
                   const TrafficPlotLook& look = TrafficPlotRenderer::look(current_chart_look()));
  // The target drawn nearest to `at`, when one is within a few pixels of it.
  static std::optional<std::size_t> target_at(const QRectF& rect, const TrafficPlotFigure& figure, const QPointF& at);
  // What the tooltip says about a target: name, range and bearing, CPA and TCPA, speed and course.
  static QString describe(const TrafficPlotTarget& target);
};

}  // namespace skv::charts
