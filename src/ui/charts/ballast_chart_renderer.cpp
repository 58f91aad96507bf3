/*
 * Computes the ballast chart layout in device coordinates and then draws from it, so a test sees
 * the geometry the screen gets. layout_ballast_chart sizes the margins from fonts scaled by a
 * FigureFrame, chooses y ticks, maps bars and percentage boxes through CartesianAxes and places
 * the legend. draw_ballast_chart recomputes that layout and paints it. describe_ballast_chart
 * gives the same numbers as text.
 */
#include "ui/charts/ballast_chart_renderer.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/charts/cartesian_axes.h"
#include "ui/charts/chart_text.h"
#include "ui/charts/figure.h"

namespace skv::charts {
namespace {

constexpr double kPad = 6.0;
constexpr double kTickLength = 5.0;
constexpr double kGap = 4.0;
constexpr double kDiag = 0.70710678118654752;  // sin and cos of 45 degrees
const QColor kCapacityColour("#D3D3D3");
const QColor kVolumeColour("#ADD8E6");
const QColor kBarEdge("#9E9E9E");  // grey bars stay visible on the light axes
const QString kTitle = QStringLiteral("Ballast Status");

// Non-finite capacities, volumes and percentages count as 0, so NaN or infinity never reaches an
// axis range or a label.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// Bar swatches: a line would read as a series drawn somewhere in the chart.
std::vector<LegendEntry> legend_entries(const ChartTheme& theme) {
  return {{QStringLiteral("Capacity"), theme.data_colour(kCapacityColour), LegendMark::Bar},
          {QStringLiteral("Current Volume"), theme.data_colour(kVolumeColour), LegendMark::Bar}};
}

double overlap(const QRectF& a, const QRectF& b) {
  // This is the area covered by both rectangles, or 0 when they don't meet; the legend placement
  // sums it as its cost.
  const QRectF i = a.intersected(b);
  return i.isValid() ? i.width() * i.height() : 0.0;
}

}  // namespace

QString ballast_percent_text(double percentage) {
  // Uses one decimal: 73.46 gives "73.5%", and NaN gives "0.0%".
  return QString::number(finite_or_zero(percentage), 'f', 1) + QStringLiteral("%");
}

QSize ballast_chart_pixels() { return FigureSize{5.0, 4.0}.pixels(); }

BallastChartLayout layout_ballast_chart(const BallastChartModel& model, const QRectF& target,
                                        const ChartTheme& theme) {
  BallastChartLayout L;
  L.figure = target;
  if (model.tanks.empty()) return L;

  const FigureFrame frame(target);
  const QFont title_font = frame.font(theme.title_font);
  const QFont label_font = frame.font(theme.axis_label_font);
  const QFont tick_font = frame.font(theme.tick_font);
  const QFontMetricsF tick_fm(tick_font);
  const QFontMetricsF label_fm(label_font);
  const std::size_t n = model.tanks.size();

  // The title box starts kPad below the top and is as tall as the wrapped title.
  L.title_box = QRectF(target.left(), target.top() + kPad, target.width(), title_height(title_font, kTitle, target.width()));

  // Names turned 45 degrees take (width + height) x sin 45 of height: very long names are
  // shortened so that they never take more than about a third of the figure.
  const double max_name_px = std::max(40.0, 0.33 * target.height() / kDiag - tick_fm.height());
  double names_v = 0.0;
  double first_name_w = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const QString name = tick_fm.elidedText(QString::fromStdString(model.tanks[i].name), Qt::ElideRight, max_name_px);
    const double w = tick_fm.horizontalAdvance(name);
    // A rotated name reaches (w + h) × sin 45 below its anchor, so a 60 px name in 12 px text
    // needs about 51 px; the tallest name sets the bottom margin.
    names_v = std::max(names_v, (w + tick_fm.height()) * kDiag);
    if (i == 0) first_name_w = w;
    L.tick_names.push_back(name);
  }

  double data_top = 0.0;
  for (const auto& t : model.tanks)
    data_top = std::max({data_top, finite_or_zero(t.capacity), finite_or_zero(t.volume)});

  // y range, first from the data alone (its labels set the left margin), then raised so that
  // every percentage fits under the top of the axes.
  L.y_ticks = numeric_ticks(0.0, std::max(data_top * 1.05, 1.0));
  // The widest label of these provisional ticks fixes the left margin before the final y range is
  // known.
  auto y_label_width = [&] {
    double w = 0;
    for (const Tick& t : L.y_ticks) w = std::max(w, tick_fm.horizontalAdvance(t.label));
    return w;
  };
  // The left margin is pad, the vertical y title's line height, gap, widest y label, gap and tick
  // mark.
  double left = target.left() + kPad + label_fm.height() + kGap + y_label_width() + kGap + kTickLength;
  // The last rotated name sticks out h × sin 45 to the right of its tick.
  const double right = target.right() - kPad - tick_fm.height() * kDiag;
  // Half a label height is left here so the top y label, centred on the axis top, stays under the
  // title.
  const double top = L.title_box.bottom() + kPad + tick_fm.height() / 2.0;
  // The bottom margin is pad, x title, gap, rotated names, gap and tick mark.
  const double bottom = target.bottom() - kPad - label_fm.height() - kGap - names_v - kGap - kTickLength;
  L.x_min = -0.5;
  L.x_max = static_cast<double>(n) - 0.5;
  // The first name reaches left of its tick: keep it on the figure.
  const double first_tick_offset = (right - left) / (2.0 * static_cast<double>(n));
  // Example: a 100 px first name reaches 70.7 px left of its tick. With a 60 px margin and a 50 px
  // offset, 70.7 − 60 − 50 + 6 < 0, so left stays.
  const double overhang = first_name_w * kDiag - (left - target.left()) - first_tick_offset + kPad;
  if (overhang > 0) left += overhang;
  L.axes = QRectF(QPointF(left, top), QPointF(std::max(left + 10.0, right), std::max(top + 10.0, bottom)));

  const double h = L.axes.height();
  const double text_h = tick_fm.height();
  double y_needed = std::max(data_top * 1.05, 1.0);
  // A label's top lies text_h pixels above volume + lift, so it fits when y ≥ (v + lift) × h / (h
  // − text_h). For v = 100, h = 300 and text_h = 15 this gives 105 × 300 / 285 ≈ 110.5 L.
  if (h > text_h + 1.0)
    for (const auto& t : model.tanks)
      y_needed = std::max(y_needed, (finite_or_zero(t.volume) + kBallastLabelLift) * h / (h - text_h));
  L.y_ticks = numeric_ticks(0.0, y_needed);
  // The axes reach the higher of the last tick and the needed value, so the top percentage stays
  // inside.
  L.y_max = std::max(L.y_ticks.back().value, y_needed);

  const CartesianAxes axes(L.axes, L.x_min, L.x_max, 0.0, L.y_max);
  const double half = kBallastBarWidth / 2.0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& t = model.tanks[i];
    const double x = static_cast<double>(i);
    // Each bar spans x ± 0.175 from 0 up to its value. For example, tank 2 covers 1.825 to 2.175.
    // normalized() is needed because screen y grows downward.
    L.capacity_bars.push_back(QRectF(axes.map(x - half, finite_or_zero(t.capacity)), axes.map(x + half, 0.0)).normalized());
    L.volume_bars.push_back(QRectF(axes.map(x - half, finite_or_zero(t.volume)), axes.map(x + half, 0.0)).normalized());
    const QString text = ballast_percent_text(t.percentage);
    L.percent_texts.push_back(text);
    // The box's bottom centre sits kBallastLabelLift litres above the water line.
    L.percent_boxes.push_back(text_box(tick_font, text, axes.map(x, finite_or_zero(t.volume) + kBallastLabelLift),
                                       Qt::AlignHCenter | Qt::AlignBottom));
  }

  // The legend goes to the corner of the axes where it hides the least.
  const QFont legend_font = frame.font(theme.legend_font);
  const double line_px = std::max(kMinDataLinePx, theme.data_line_px);
  const auto entries = legend_entries(theme);
  const LegendLayout probe = layout_legend(entries, legend_font, L.axes.topLeft(), L.axes, line_px);
  const double w = probe.box.width();
  const double lh = probe.box.height();
  // The corners are tried in this order: top right, top left, bottom left, bottom right.
  const std::array<QPointF, 4> corners = {
      QPointF(L.axes.right() - kPad - w, L.axes.top() + kPad), QPointF(L.axes.left() + kPad, L.axes.top() + kPad),
      QPointF(L.axes.left() + kPad, L.axes.bottom() - kPad - lh),
      QPointF(L.axes.right() - kPad - w, L.axes.bottom() - kPad - lh)};
  double best_score = -1;
  QPointF best = corners[0];
  for (const QPointF& c : corners) {
    const QRectF box(c, QSizeF(w, lh));
    double score = 0;
    for (std::size_t i = 0; i < n; ++i)
      score += overlap(box, L.capacity_bars[i]) + overlap(box, L.volume_bars[i]) + overlap(box, L.percent_boxes[i]);
    // Strict less-than keeps the earlier corner on a tie, so top right wins when every corner is
    // clear.
    if (best_score < 0 || score < best_score) {
      best_score = score;
      best = c;
    }
  }
  // Clamping keeps a legend larger than the axes starting inside their top-left corner.
  best.setX(std::max(best.x(), L.axes.left()));
  best.setY(std::max(best.y(), L.axes.top()));
  L.legend = layout_legend(entries, legend_font, best, L.axes, line_px);
  return L;
}

void draw_ballast_chart(QPainter& painter, const QRectF& target, const BallastChartModel& model,
                        const ChartTheme& theme) {
  // Drawing uses the same layout that tests inspect, recomputed on each call.
  const BallastChartLayout L = layout_ballast_chart(model, target, theme);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(target, theme.figure_background);
  if (model.tanks.empty()) {
    painter.restore();
    return;
  }
  const FigureFrame frame(target);
  const QFont tick_font = frame.font(theme.tick_font);
  const QFont label_font = frame.font(theme.axis_label_font);
  const CartesianAxes axes(L.axes, L.x_min, L.x_max, 0.0, L.y_max);

  axes.draw_background(painter, theme);
  axes.draw_grid(painter, {}, L.y_ticks, theme);
  painter.setPen(QPen(theme.data_colour(kBarEdge), 1.0));
  for (std::size_t i = 0; i < model.tanks.size(); ++i) {
    // The capacity bar is drawn first and the volume bar over it, both with the grey edge pen set
    // above.
    painter.setBrush(theme.data_colour(kCapacityColour));
    painter.drawRect(L.capacity_bars[i]);
    painter.setBrush(theme.data_colour(kVolumeColour));
    painter.drawRect(L.volume_bars[i]);
  }
  painter.setBrush(Qt::NoBrush);
  axes.draw_frame(painter, theme);
  axes.draw_tick_labels(painter, frame, {}, L.y_ticks, theme);

  // Names: the end of each name at its tick, the text running down to the left.
  for (std::size_t i = 0; i < model.tanks.size(); ++i) {
    const double x = axes.map_x(static_cast<double>(i));
    painter.setPen(QPen(theme.axis_line, theme.axis_line_px));
    painter.drawLine(QPointF(x, L.axes.bottom()), QPointF(x, L.axes.bottom() + kTickLength));
    painter.save();
    // The origin is just below the tick. Rotated −45 degrees, AlignRight | AlignTop ends the name
    // there and runs it down to the left.
    painter.translate(x, L.axes.bottom() + kTickLength + kGap);
    painter.rotate(-45.0);
    draw_text(painter, tick_font, theme.text, L.tick_names[i], QPointF(0, 0), Qt::AlignRight | Qt::AlignTop);
    painter.restore();
  }
  // Percentages are drawn after the bars and names, centred in the boxes the layout computed.
  for (std::size_t i = 0; i < model.tanks.size(); ++i)
    draw_text(painter, tick_font, theme.text, L.percent_texts[i], L.percent_boxes[i].center(), Qt::AlignCenter);

  draw_text(painter, label_font, theme.text, QStringLiteral("Ballasts"),
            QPointF(L.axes.center().x(), target.bottom() - kPad), Qt::AlignHCenter | Qt::AlignBottom);
  // The vertical title's centre is half a line in from the padding, matching the line height the
  // left margin reserved.
  draw_vertical_text(painter, label_font, theme.text, QStringLiteral("Volume (L)"),
                     QPointF(target.left() + kPad + QFontMetricsF(label_font).height() / 2.0, L.axes.center().y()));
  draw_title(painter, frame.font(theme.title_font), theme.text, kTitle, L.title_box);
  // The legend is drawn last, over the bars, with the same line width the layout used.
  if (L.legend)
    draw_legend(painter, *L.legend, legend_entries(theme), frame.font(theme.legend_font), theme,
                std::max(kMinDataLinePx, theme.data_line_px));
  painter.restore();
}

QString describe_ballast_chart(const BallastChartModel& model) {
  if (model.tanks.empty()) return QStringLiteral("No ballast tanks.");
  QStringList parts;
  // There is one part per tank, for example "Fore: 120.0 L of 200.0 L (60.0%)", and the parts are
  // joined with semicolons.
  for (const auto& t : model.tanks)
    parts << QStringLiteral("%1: %2 L of %3 L (%4)")
                 .arg(QString::fromStdString(t.name))
                 .arg(finite_or_zero(t.volume), 0, 'f', 1)
                 .arg(finite_or_zero(t.capacity), 0, 'f', 1)
                 .arg(ballast_percent_text(t.percentage));
  return QStringLiteral("Volume and capacity of each ballast tank: ") + parts.join(QStringLiteral("; ")) +
         QStringLiteral(".");
}

}  // namespace skv::charts
