/*
 * Lays out and paints the polar diagram in three layers over any QPainter. layout_polar derives a
 * PolarLayout from the figure and target alone: rings from nice_ticks, the half-disc's centre and
 * radius, the title box and the optional legend. draw_polar_background, draw_polar_series and
 * draw_polar_labels each read that layout, and draw_polar_figure runs them in that order so later
 * layers paint over earlier ones. polar_point, for_each_polar_run and for_each_weak_point share
 * one mapping: zero at the top, clockwise, and radius proportional to speed over speed_max. Lines,
 * weak circles and labels therefore line up.
 */
#include "ui/charts/polar_renderer.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "ui/charts/chart_text.h"
#include "ui/charts/figure.h"
#include "ui/charts/ticks.h"

namespace skv::charts {
namespace {

constexpr double kLabelPad = 6.0;
constexpr double kSpokeStepDeg = 15.0;
constexpr double kFigureMargin = 6.0;

double deg_to_rad(double d) { return d * std::numbers::pi / 180.0; }

// The step is passed to format_tick with the value; layout_polar measures these labels and
// draw_polar_labels draws them, so both must pass the same step for the measured widths to match
// the drawn text.
QString ring_label(double v, double step) { return format_tick(v, step) + QStringLiteral(" kt"); }

// Rounded to whole degrees with std::lround (halves away from zero), then the degree sign;
// layout_polar measures the label for 180 as the widest one.
QString angle_label(double deg) { return QString::number(static_cast<int>(std::lround(deg))) + QChar(0x00B0); }

// Fastest finite sample over all series; missing and non-finite speeds are skipped. Since m starts
// at 0, an empty figure or one with only negative speeds gives 0, which layout_polar replaces by 1
// before asking for ticks.
double max_speed(const polar::PolarFigure& figure) {
  double m = 0.0;
  for (const polar::PolarSeries& s : figure.series)
    for (const auto& v : s.speeds)
      if (v && std::isfinite(*v)) m = std::max(m, *v);
  return m;
}

// Alignment that keeps a label outside the arc at the given angle (0 top, clockwise).
Qt::Alignment outside_alignment(double angle_deg) {
  // Thresholds of 0.35 on sin and cos (about 20.5 degrees from an axis) pick each flag. At 0
  // degrees sin 0 and cos 1 give HCenter|Bottom, at 90 Left|VCenter, at 180 HCenter|Top. A
  // 15-degree spoke (sin 0.26) is still centred horizontally; a 30-degree one (sin 0.5) is
  // left-aligned.
  const double s = std::sin(deg_to_rad(angle_deg));
  const double c = std::cos(deg_to_rad(angle_deg));
  Qt::Alignment a;
  a |= s > 0.35 ? Qt::AlignLeft : (s < -0.35 ? Qt::AlignRight : Qt::AlignHCenter);
  a |= c > 0.35 ? Qt::AlignBottom : (c < -0.35 ? Qt::AlignTop : Qt::AlignVCenter);
  return a;
}

// Multiples of kSpokeStepDeg from lo rounded up through hi, whichever of theta_min and theta_max
// is larger; the 1e-9 slack keeps hi itself when it is a multiple. For 0..180 this gives the 13
// angles 0, 15, ..., 180; for 10..100 it runs from 15 to 90.
std::vector<double> spoke_angles(const polar::PolarFigure& figure) {
  std::vector<double> out;
  const double lo = std::min(figure.theta_min_deg, figure.theta_max_deg);
  const double hi = std::max(figure.theta_min_deg, figure.theta_max_deg);
  for (double a = std::ceil(lo / kSpokeStepDeg) * kSpokeStepDeg; a <= hi + 1e-9; a += kSpokeStepDeg) out.push_back(a);
  return out;
}

}  // namespace

QSize polar_figure_pixels(const polar::PolarFigure& figure) {
  return FigureSize{figure.width_inches, figure.height_inches}.pixels();
}

QPointF polar_point(const PolarLayout& layout, double angle_deg, double speed) {
  // A zero speed_max puts every point at the centre instead of dividing by zero. The speed is not
  // clamped here, so one above speed_max lands outside the disc. Example: speed_max 10, radius
  // 200, 90 degrees and 5 knots give r 100 and the point (center.x + 100, center.y).
  const double r = layout.speed_max > 0 ? speed / layout.speed_max * layout.radius : 0.0;
  const double a = deg_to_rad(angle_deg);
  // Zero at the top, clockwise: x grows with sin, y (downwards on screen) shrinks with cos.
  return QPointF(layout.center.x() + r * std::sin(a), layout.center.y() - r * std::cos(a));
}

PolarLayout layout_polar(const polar::PolarFigure& figure, const QRectF& target, const ChartTheme& theme) {
  PolarLayout out;
  out.figure = target;
  const FigureFrame frame(target);
  const QFont title_font = frame.font(theme.title_font);
  const QFont tick_font = frame.font(theme.tick_font);
  const QFontMetricsF tick_fm(tick_font);

  // Rings: round speeds from zero to at least the fastest point.
  const double fastest = max_speed(figure);
  // About 5 ticks from 0 up to the fastest speed, or up to 1 when nothing is positive. If
  // nice_ticks returned 0, 2, 4, 6, 8, 10, the rings would be 2..10, the step 2 and speed_max 10;
  // the 0 tick is dropped because it is the centre.
  const std::vector<double> ticks = nice_ticks(0.0, fastest > 0.0 ? fastest : 1.0, 5);
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
  for (const double t : ticks)
    if (t > 0) out.rings.push_back(t);
  // The fallback ring keeps rings non-empty and speed_max positive; the drawing functions divide
  // by speed_max and read rings.front() and rings.back().
  if (out.rings.empty()) out.rings.push_back(1.0);
  out.speed_max = out.rings.back();

  const QRectF title_area = target.adjusted(kFigureMargin, kFigureMargin, -kFigureMargin, 0);
  const double title_h = title_height(title_font, QString::fromStdString(figure.title), title_area.width());
  out.title_box = QRectF(title_area.left(), title_area.top(), title_area.width(), title_h);

  const double left = target.left() + figure.axes_left * target.width();
  const double right = target.left() + figure.axes_right * target.width();
  // The axes start at 4 % of the height but never above the title plus padding, and the bottom
  // leaves 3 %. max(top + 1, bottom) keeps the box at least one pixel tall when the title takes
  // the room.
  const double top = std::max(target.top() + 0.04 * target.height(), out.title_box.bottom() + kLabelPad);
  const double bottom = target.bottom() - 0.03 * target.height();
  out.axes_box = QRectF(QPointF(left, top), QPointF(right, std::max(top + 1.0, bottom)));

  double ring_w = 0;
  for (const double v : out.rings) ring_w = std::max(ring_w, tick_fm.horizontalAdvance(ring_label(v, step)));
  const double angle_w = tick_fm.horizontalAdvance(angle_label(180));
  // Ring labels sit left of the centre, so the left margin reserves their widest text. The right
  // margin reserves the widest angle label beside the arc, and margin_v one tick line above and
  // below the disc.
  const double margin_left = kFigureMargin + ring_w + kLabelPad;
  const double margin_v = tick_fm.height() + kLabelPad;
  const double margin_right = angle_w + kLabelPad;
  // The half-disc is 2r tall and r wide, so r is the smaller of half the vertical room and the
  // horizontal room, never below 10 px. Example: axes 400 x 300, margin_v 20, margin_left 50 and
  // margin_right 40 give r_height 130 and r_width 310, so radius 130.
  const double r_height = (out.axes_box.height() - 2 * margin_v) / 2.0;
  const double r_width = out.axes_box.width() - margin_left - margin_right;
  out.radius = std::max(10.0, std::min(r_height, r_width));
  // Anchored to the left edge of the drawing area, centred vertically in it.
  out.center = QPointF(out.axes_box.left() + margin_left, out.axes_box.center().y());

  if (figure.show_legend && !figure.series.empty()) {
    std::vector<LegendEntry> entries;
    entries.reserve(figure.series.size());
    for (const auto& s : figure.series)
      entries.push_back({QString::fromStdString(s.label), theme.data_colour(QColor(QString::fromStdString(s.color)))});
    // x in axes coordinates of the half-disc's box; never left of the angle labels beside the arc,
    // so the legend covers neither the disc nor its labels.
    const double anchor_x = std::max(out.center.x() + figure.legend_anchor_x * out.radius,
                                     out.center.x() + out.radius + kLabelPad + angle_w + kLabelPad);
    // legend_anchor_y runs from 0 at the disc's bottom to 1 at its top: 1 gives center.y + r - 2r,
    // the disc's top edge.
    const double anchor_y = out.center.y() + out.radius - figure.legend_anchor_y * 2.0 * out.radius;
    // The legend may use the space from the anchor to the figure's right and bottom margins, with
    // its top kept inside the target.
    const QRectF available(QPointF(anchor_x, std::max(anchor_y, target.top())),
                           QPointF(target.right() - kFigureMargin, target.bottom() - kFigureMargin));
    out.legend = layout_legend(entries, frame.font(theme.legend_font), available.topLeft(), available,
                               std::max(kMinDataLinePx, theme.data_line_px));
  }
  return out;
}

void draw_polar_background(QPainter& painter, const PolarLayout& L, const polar::PolarFigure& figure,
                           const ChartTheme& theme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The whole target is filled first, so this layer covers whatever the painter held before.
  painter.fillRect(L.figure, theme.figure_background);

  // The half-disc (Qt's arcs count counter-clockwise from three o'clock, in 1/16 degree).
  const QRectF full(L.center.x() - L.radius, L.center.y() - L.radius, 2 * L.radius, 2 * L.radius);
  // Qt arcs start at three o'clock and run counter-clockwise, so 90 - theta_min converts the
  // top-zero angle and the negated span sweeps clockwise. Example: 0..180 gives start16 1440
  // (twelve o'clock) and span16 -2880, the right half down to six o'clock.
  const double span = std::abs(figure.theta_max_deg - figure.theta_min_deg);
  const int start16 = static_cast<int>(std::lround((90.0 - figure.theta_min_deg) * 16));
  const int span16 = -static_cast<int>(std::lround(span * 16));
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.axes_background);
  painter.drawPie(full, start16, span16);

  // Grid: rings and spokes.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme.grid_line, theme.grid_line_px));
  // The outermost ring is left out here; it is drawn below as the outline arc in the axis pen.
  for (std::size_t i = 0; i + 1 < L.rings.size(); ++i) {
    const double rr = L.rings[i] / L.speed_max * L.radius;
    painter.drawArc(QRectF(L.center.x() - rr, L.center.y() - rr, 2 * rr, 2 * rr), start16, span16);
  }
  for (const double a : spoke_angles(figure)) {
    // Spokes at the two edge angles would lie on the straight outline drawn below, so they are
    // skipped.
    if (std::abs(a - figure.theta_min_deg) < 1e-9 || std::abs(a - figure.theta_max_deg) < 1e-9) continue;
    painter.drawLine(L.center, polar_point(L, a, L.speed_max));
  }
  // Outline: the arc and the straight edge.
  painter.setPen(QPen(theme.axis_line, theme.axis_line_px));
  painter.drawArc(full, start16, span16);
  painter.drawLine(polar_point(L, figure.theta_min_deg, L.speed_max), polar_point(L, figure.theta_max_deg, L.speed_max));
  painter.restore();
}

void for_each_polar_run(const PolarLayout& L, const polar::PolarFigure& figure,
                        const std::function<void(const polar::PolarSeries&, const QPointF*, int)>& run) {
  // Angles are shared by every series: their directions are computed once.
  const std::size_t n_angles = figure.angles_deg.size();
  std::vector<double> sin_a(n_angles), cos_a(n_angles);
  for (std::size_t i = 0; i < n_angles; ++i) {
    sin_a[i] = std::sin(deg_to_rad(figure.angles_deg[i]));
    cos_a[i] = std::cos(deg_to_rad(figure.angles_deg[i]));
  }
  // speed_max is positive for any layout made by layout_polar, so this division is finite.
  const double scale = L.radius / L.speed_max;
  std::vector<QPointF> points;
  points.reserve(n_angles);
  for (const polar::PolarSeries& s : figure.series) {
    // Samples beyond the shorter of the angle list and the speed list are ignored.
    const std::size_t n = std::min(n_angles, s.speeds.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& v = s.speeds[i];
      // A missing or non-finite speed hands the current run to run and starts a new one. points is
      // reused, so the pointer passed to run is valid only during that call.
      if (!v || !std::isfinite(*v)) {
        if (!points.empty()) run(s, points.data(), static_cast<int>(points.size()));
        points.clear();
        continue;
      }
      // Clamped to [0, speed_max]: a negative speed lands on the centre, a faster one on the outer
      // ring.
      const double rr = std::clamp(*v, 0.0, L.speed_max) * scale;
      points.emplace_back(L.center.x() + rr * sin_a[i], L.center.y() - rr * cos_a[i]);
    }
    // Flushes the series' last run, so a run never spans two series.
    if (!points.empty()) run(s, points.data(), static_cast<int>(points.size()));
    points.clear();
  }
}

double polar_line_px(const ChartTheme& theme) { return std::max(kMinDataLinePx, theme.data_line_px); }

void draw_polar_series(QPainter& painter, const PolarLayout& L, const polar::PolarFigure& figure,
                       const ChartTheme& theme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Each run of samples is drawn as separate segments with square caps: the caps overlap at
  // every sample, so the line looks joined, and the rasteriser skips the join geometry that makes
  // a joined polyline several times slower (hundreds of series redraw on every filter change).
  std::vector<QLineF> segments;
  // The pen is rebuilt only when the series changes; for_each_polar_run hands over each series'
  // runs consecutively.
  const polar::PolarSeries* pen_of = nullptr;
  for_each_polar_run(L, figure, [&](const polar::PolarSeries& s, const QPointF* points, int count) {
    if (pen_of != &s) {
      QPen pen(theme.data_colour(QColor(QString::fromStdString(s.color))), polar_line_px(theme));
      pen.setCapStyle(Qt::SquareCap);
      painter.setPen(pen);
      pen_of = &s;
    }
    if (count == 1) {
      painter.drawPoint(points[0]);  // a lone sample between gaps: a dot of the line's width
      return;
    }
    segments.clear();
    for (int i = 1; i < count; ++i) segments.emplace_back(points[i - 1], points[i]);
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
  });
  painter.restore();
  // Called after restore, so the weak circles sit on top of every series' line.
  draw_polar_weak_points(painter, L, figure, theme);
}

// At least 3.5 px, otherwise 2.2 line widths: a 2 px line gives 4.4 px.
double polar_weak_point_radius(const ChartTheme& theme) { return std::max(3.5, 2.2 * polar_line_px(theme)); }

namespace {

// Calls at(series, device point) for each weak point, series by series.
template <class F>
void for_each_weak_point(const PolarLayout& L, const polar::PolarFigure& figure, F at) {
  const double scale = L.radius / L.speed_max;
  for (const polar::PolarSeries& s : figure.series) {
    // Only indices covered by the angles, the speeds and the weak flags alike are considered.
    const std::size_t n = std::min({figure.angles_deg.size(), s.speeds.size(), s.weak.size()});
    for (std::size_t i = 0; i < n; ++i) {
      const auto& v = s.speeds[i];
      if (!s.weak[i] || !v || !std::isfinite(*v)) continue;
      // Same clamp and mapping as for_each_polar_run, so each circle is centred on a vertex of its
      // series' line.
      const double rr = std::clamp(*v, 0.0, L.speed_max) * scale;
      const double a = deg_to_rad(figure.angles_deg[i]);
      at(s, QPointF(L.center.x() + rr * std::sin(a), L.center.y() - rr * std::cos(a)));
    }
  }
}

}  // namespace

std::vector<QPointF> polar_weak_points(const PolarLayout& L, const polar::PolarFigure& figure) {
  std::vector<QPointF> out;
  for_each_weak_point(L, figure, [&](const polar::PolarSeries&, QPointF p) { out.push_back(p); });
  return out;
}

void draw_polar_weak_points(QPainter& painter, const PolarLayout& L, const polar::PolarFigure& figure,
                            const ChartTheme& theme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Filled with the axes' background, so the line does not run through the circle: hollow.
  painter.setBrush(theme.axes_background);
  const double r = polar_weak_point_radius(theme);
  const polar::PolarSeries* pen_of = nullptr;
  for_each_weak_point(L, figure, [&](const polar::PolarSeries& s, QPointF p) {
    // The outline is 0.6 of the line width, at least 1 px: a 2 px line gives 1.2 px.
    if (pen_of != &s) {
      painter.setPen(
          QPen(theme.data_colour(QColor(QString::fromStdString(s.color))), std::max(1.0, 0.6 * polar_line_px(theme))));
      pen_of = &s;
    }
    painter.drawEllipse(p, r, r);
  });
  painter.restore();
}

void draw_polar_labels(QPainter& painter, const PolarLayout& L, const polar::PolarFigure& figure,
                       const ChartTheme& theme) {
  const FigureFrame frame(L.figure);
  const QFont tick_font = frame.font(theme.tick_font);
  // With evenly spaced ticks from 0, the gap between the first two rings equals the step
  // layout_polar measured with. With a single ring the ring itself is the step, which again
  // matches, so ring_label formats as in the layout.
  const double step = L.rings.size() > 1 ? L.rings[1] - L.rings[0] : L.rings.front();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Ring labels left of the straight edge, just under where each ring meets it.
  for (const double v : L.rings) {
    // Each label hangs 2 px below the point where its ring crosses the straight edge above the
    // centre, right-aligned one pad left of it.
    const double y = L.center.y() - v / L.speed_max * L.radius;
    draw_text(painter, tick_font, theme.text, ring_label(v, step), QPointF(L.center.x() - kLabelPad, y + 2),
              Qt::AlignRight | Qt::AlignTop);
  }
  // Angle labels outside the arc.
  for (const double a : spoke_angles(figure)) {
    // One pad beyond the arc, aligned for its angle by outside_alignment.
    const double rr = L.radius + kLabelPad;
    const QPointF at(L.center.x() + rr * std::sin(deg_to_rad(a)), L.center.y() - rr * std::cos(deg_to_rad(a)));
    draw_text(painter, tick_font, theme.text, angle_label(a), at, outside_alignment(a));
  }

  draw_title(painter, frame.font(theme.title_font), theme.text, QString::fromStdString(figure.title),
             QRectF(L.title_box.left(), L.title_box.top(), L.title_box.width(), L.title_box.height() + 1));

  if (L.legend) {
    // Entries are rebuilt in series order with the same label and colour rules as layout_polar, so
    // they match the laid-out legend rows.
    std::vector<LegendEntry> entries;
    entries.reserve(figure.series.size());
    for (const auto& s : figure.series)
      entries.push_back({QString::fromStdString(s.label), theme.data_colour(QColor(QString::fromStdString(s.color)))});
    draw_legend(painter, *L.legend, entries, frame.font(theme.legend_font), theme, polar_line_px(theme));
  }
  painter.restore();
}

void draw_polar_figure(QPainter& painter, const QRectF& target, const polar::PolarFigure& figure,
                       const ChartTheme& theme) {
  const PolarLayout L = layout_polar(figure, target, theme);
  draw_polar_background(painter, L, figure, theme);
  draw_polar_series(painter, L, figure, theme);
  draw_polar_labels(painter, L, figure, theme);
}

QString describe_polar_figure(const polar::PolarFigure& figure) {
  if (figure.series.empty()) return QString::fromStdString(figure.title) + QStringLiteral(": no line drawn.");
  // Configurations are listed once each, in order of first appearance. Wind speeds go into a
  // sorted set, so the range is its first and last element; the set is non-empty because series
  // is.
  std::vector<std::string> configs;
  std::set<double> tws;
  for (const auto& s : figure.series) {
    if (std::find(configs.begin(), configs.end(), s.sail_configuration) == configs.end())
      configs.push_back(s.sail_configuration);
    tws.insert(s.tws_bin);
  }
  QStringList names;
  for (const auto& c : configs) names << QString::fromStdString(c);
  std::size_t weak = 0;
  // Counts every set weak flag in every series.
  for (const auto& s : figure.series)
    for (const auto w : s.weak) weak += w;
  QString text = QStringLiteral("Polar diagram, true wind angle 0 to 180 degrees against boat speed up to %1 knots: "
                                "%2 lines for sail configurations %3 at true wind speeds %4 to %5 knots.")
                     .arg(max_speed(figure), 0, 'f', 1)
                     .arg(figure.series.size())
                     .arg(names.join(QStringLiteral(", ")))
                     .arg(*tws.begin(), 0, 'f', 1)
                     .arg(*tws.rbegin(), 0, 'f', 1);
  if (weak > 0) text += QStringLiteral(" %1 points are drawn hollow: their cells hold few samples.").arg(weak);
  return text;
}

}  // namespace skv::charts
