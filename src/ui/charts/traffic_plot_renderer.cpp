#include "ui/charts/traffic_plot_renderer.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ui/charts/chart_text.h"
#include "ui/charts/figure.h"

namespace skv::charts {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

TrafficPlotLook day_look() {
  TrafficPlotLook k;
  k.background = QColor(0x1a, 0x1a, 0x1a);
  k.disc = QColor(0x12, 0x20, 0x28);
  k.ring = QColor(0x4a, 0x65, 0x72);
  k.scale = QColor(0x90, 0xa4, 0xae);
  k.text = QColor(0xe0, 0xe0, 0xe0);
  k.own = QColor(0x00, 0xe5, 0xff);
  k.target = QColor(0x66, 0xbb, 0x6a);
  k.still = QColor(0x9e, 0x9e, 0x9e);
  k.alert = QColor(0xF4, 0x43, 0x36);
  k.alert_text = QColor(0xff, 0x8a, 0x80);
  k.status = QColor(0xff, 0xcc, 0x00);
  k.selected = Qt::white;
  return k;
}

// Shades of red only: green or blue light spoils the crew's night sight. Marks and texts stand
// out from the disc at 3:1 and 4.5:1; targets stay a step below the alerting ones and the own
// ship; the rings are only as bright as the charts' night axes.
TrafficPlotLook night_look() {
  const ChartTheme& t = chart_theme(DisplayTheme::Night);
  TrafficPlotLook k;
  k.background = t.figure_background;
  k.disc = QColor(0x10, 0x00, 0x00);
  k.ring = t.axis_line;
  k.scale = t.muted_text;
  k.text = t.text;
  k.own = t.accent;
  k.target = QColor(0xD0, 0x38, 0x28);
  k.still = QColor(0xB8, 0x30, 0x20);
  k.alert = QColor(0xFF, 0x20, 0x10);
  k.alert_text = k.alert;
  k.status = t.text;
  k.selected = t.text;
  return k;
}

// Black on white, marks dark enough for full sunlight.
TrafficPlotLook sun_look() {
  const ChartTheme& t = chart_theme(DisplayTheme::Sun);
  TrafficPlotLook k;
  k.background = t.figure_background;
  k.disc = QColor(0xF0, 0xF0, 0xF0);
  k.ring = QColor(0x50, 0x50, 0x50);
  k.scale = t.text;
  k.text = t.text;
  k.own = t.accent;
  k.target = QColor(0x1B, 0x6E, 0x20);
  k.still = QColor(0x50, 0x50, 0x50);
  k.alert = QColor(0xC0, 0x00, 0x00);
  k.alert_text = k.alert;
  k.status = t.text;
  k.selected = t.text;
  return k;
}

const FontStyle kHeaderFont{QStringLiteral("DejaVu Sans"), 10.0, true, false};
const FontStyle kSmallFont{QStringLiteral("DejaVu Sans"), 8.0, false, false};
const FontStyle kLabelFont{QStringLiteral("DejaVu Sans"), 8.5, false, false};
const FontStyle kStatusFont{QStringLiteral("DejaVu Sans"), 14.0, true, false};

constexpr double kMarginPx = 6.0;
constexpr double kTickPx = 5.0, kLongTickPx = 9.0;
// Half the size of a target's triangle, in points; a pointer within kHitPoints of it finds it.
constexpr double kMarkPoints = 4.5;
constexpr double kHitPoints = 9.0;

// A direction on the screen (clockwise from the top) as a unit vector, y down.
QPointF direction(double screen_deg) { return {std::sin(screen_deg * kRad), -std::cos(screen_deg * kRad)}; }

QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString three_digits(double deg) {
  const long d = std::lround(deg) % 360;
  return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
}

// A triangle of half-size s pointing along `dir` (unit, screen), its tip ahead of `at`.
QPolygonF triangle(const QPointF& at, const QPointF& dir, double s) {
  const QPointF side(-dir.y(), dir.x());
  return QPolygonF{at + dir * (1.8 * s), at - dir * s + side * s, at - dir * s - side * s};
}

struct Bands {
  double header = 0, footer = 0, scale = 0;
};

Bands bands(const FigureFrame& frame) {
  const double header = frame.points_to_px(kHeaderFont.point_size) * 1.8;
  const double small = frame.points_to_px(kSmallFont.point_size) * 1.5;
  return {header, small, small + kLongTickPx};
}

// Names beside their marks, never one over another or over a mark: to the right first, then to
// the left, above, below. Alerting and selected targets are named first, then the others from the closest; a name
// left without a free place is still in the list and the tooltip.
// Where a ring's value is written: along the lower right diagonal, clear of the course line and
// the north mark.
QPointF ring_value_anchor(const TrafficPlotLayout& L, double ring) {
  const double rr = ring * L.px_per_nm;
  return L.centre + QPointF(rr, rr) / std::numbers::sqrt2 + QPointF(3, 0);
}

void place_names(const FigureFrame& frame, const QRectF& rect, const TrafficPlotFigure& figure, TrafficPlotLayout& L) {
  std::vector<TrafficPlotLayout::Mark*> named;
  for (auto& m : L.marks)
    if (m.labelled) named.push_back(&m);
  const auto first = [&](const TrafficPlotLayout::Mark* m) {
    const TrafficPlotTarget& t = figure.targets[m->index];
    return t.alert || (figure.selected_mmsi && t.mmsi == *figure.selected_mmsi);
  };
  std::stable_sort(named.begin(), named.end(), [&](const auto* a, const auto* b) {
    if (first(a) != first(b)) return first(a);
    return figure.targets[a->index].range_nm < figure.targets[b->index].range_nm;
  });
  const QFont font = frame.font(kLabelFont);
  const double gap = frame.points_to_px(kMarkPoints) * 2.2;
  // Names stay on the disc, off the rings' values and the bearing scale around it, and off the
  // marks: the own ship's and every target's.
  std::vector<QRectF> taken;
  const double mark = frame.points_to_px(kMarkPoints) * 1.8;
  const auto square = [mark](const QPointF& at) { return QRectF(at - QPointF(mark, mark), at + QPointF(mark, mark)); };
  taken.push_back(square(L.centre));
  for (const auto& m : L.marks) taken.push_back(square(m.at));
  const QFont small = frame.font(kSmallFont);
  for (const double ring : L.rings)
    taken.push_back(text_box(small, QString::fromStdString(ring_label(ring)), ring_value_anchor(L, ring),
                             Qt::AlignLeft | Qt::AlignVCenter));
  const auto on_disc = [&](const QRectF& box) {
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      if (std::hypot(corner.x() - L.centre.x(), corner.y() - L.centre.y()) > L.radius_px) return false;
    return true;
  };
  for (TrafficPlotLayout::Mark* m : named) {
    const QString name = QString::fromStdString(figure.targets[m->index].name);
    const std::pair<QPointF, Qt::Alignment> places[] = {
        {m->at + QPointF(gap, 0), Qt::AlignLeft | Qt::AlignVCenter},
        {m->at - QPointF(gap, 0), Qt::AlignRight | Qt::AlignVCenter},
        {m->at - QPointF(0, gap), Qt::AlignHCenter | Qt::AlignBottom},
        {m->at + QPointF(0, gap), Qt::AlignHCenter | Qt::AlignTop},
    };
    for (const auto& [anchor, alignment] : places) {
      const QRectF box = text_box(font, name, anchor, alignment);
      if (!rect.contains(box) || !on_disc(box) ||
          std::any_of(taken.begin(), taken.end(), [&](const QRectF& other) { return other.intersects(box); }))
        continue;
      m->label = box;
      taken.push_back(box);
      break;
    }
  }
}

}  // namespace

const TrafficPlotLook& TrafficPlotRenderer::look(DisplayTheme theme) {
  static const TrafficPlotLook day = day_look();
  static const TrafficPlotLook night = night_look();
  static const TrafficPlotLook sun = sun_look();
  return theme == DisplayTheme::Night ? night : theme == DisplayTheme::Sun ? sun : day;
}

TrafficPlotLayout TrafficPlotRenderer::layout(const QRectF& rect, const TrafficPlotFigure& figure) {
  const FigureFrame frame(rect);
  const Bands b = bands(frame);
  TrafficPlotLayout L;
  L.range_nm = figure.shown_range_nm();
  L.rings = range_rings(L.range_nm);
  const double plot_h = rect.height() - b.header - b.footer;
  const double side = std::min(rect.width(), plot_h) - 2.0 * (kMarginPx + b.scale);
  L.radius_px = std::max(10.0, side / 2.0);
  L.centre = QPointF(rect.center().x(), rect.top() + b.header + plot_h / 2.0);
  L.px_per_nm = L.radius_px / L.range_nm;
  if (!figure.status.empty()) return L;

  std::vector<bool> labelled(figure.targets.size(), false);
  for (const std::size_t i : labelled_targets(figure, L.range_nm)) labelled[i] = true;
  L.marks.reserve(figure.targets.size());
  for (std::size_t i = 0; i < figure.targets.size(); ++i) {
    const TrafficPlotTarget& t = figure.targets[i];
    if (t.range_nm > L.range_nm) {
      ++L.beyond;
      continue;
    }
    const PlotPoint p = figure.place(t.x_nm, t.y_nm);
    L.marks.push_back({i, L.centre + QPointF(p.right_nm, -p.up_nm) * L.px_per_nm, labelled[i], QRectF()});
  }
  place_names(frame, rect, figure, L);
  return L;
}

std::optional<std::size_t> TrafficPlotRenderer::target_at(const QRectF& rect, const TrafficPlotFigure& figure,
                                                           const QPointF& at) {
  const TrafficPlotLayout L = layout(rect, figure);
  const double reach = FigureFrame(rect).points_to_px(kHitPoints);
  std::optional<std::size_t> best;
  double best_d = reach;
  for (const auto& m : L.marks) {
    const double d = std::hypot(m.at.x() - at.x(), m.at.y() - at.y());
    if (d <= best_d) {
      best_d = d;
      best = m.index;
    }
  }
  return best;
}

QString TrafficPlotRenderer::describe(const TrafficPlotTarget& t) {
  QStringList lines;
  lines << QString::fromStdString(t.name);
  lines << QStringLiteral("Range %1 nm, bearing %2°").arg(number(t.range_nm, 2), three_digits(t.bearing_deg));
  if (!t.cpa_nm) {
    lines << QStringLiteral("No motion: no CPA");
  } else if (t.past) {
    lines << QStringLiteral("Closest point past");
  } else if (t.tcpa_min) {
    lines << QStringLiteral("CPA %1 nm in %2 min").arg(number(*t.cpa_nm, 2), number(*t.tcpa_min, 1));
  } else {
    lines << QStringLiteral("Keeps its distance");
  }
  if (t.sog_kn && t.cog_deg)
    lines << QStringLiteral("SOG %1 kn, COG %2°").arg(number(*t.sog_kn, 1), three_digits(*t.cog_deg));
  if (t.alert) lines << QStringLiteral("Collision alert");
  return lines.join(QLatin1Char('\n'));
}

void TrafficPlotRenderer::draw(QPainter& painter, const QRectF& rect, const TrafficPlotFigure& figure,
                               const TrafficPlotLook& k) {
  const FigureFrame frame(rect);
  const Bands b = bands(frame);
  const TrafficPlotLayout L = layout(rect, figure);
  const QFont small = frame.font(kSmallFont);
  const double r = L.radius_px;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, k.background);
  painter.setClipRect(rect);

  // The disc, its bearing scale (north marked "N") and the rings with their values.
  painter.setPen(Qt::NoPen);
  painter.setBrush(k.disc);
  painter.drawEllipse(L.centre, r, r);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(k.scale, 1.0));
  for (int deg = 0; deg < 360; deg += 10) {
    const QPointF d = direction(figure.screen_angle(deg));
    const bool major = deg % 30 == 0;
    painter.drawLine(L.centre + d * r, L.centre + d * (r + (major ? kLongTickPx : kTickPx)));
  }
  for (int deg = 0; deg < 360; deg += 30) {
    const QPointF d = direction(figure.screen_angle(deg));
    const QPointF anchor = L.centre + d * (r + kLongTickPx + 2.0 + frame.points_to_px(kSmallFont.point_size) * 0.6);
    draw_text(painter, deg == 0 ? frame.font(kHeaderFont) : small, deg == 0 ? k.text : k.scale,
              deg == 0 ? QStringLiteral("N") : three_digits(deg), anchor, Qt::AlignCenter);
  }
  QPen ring_pen(k.ring, 1.0, Qt::DashLine);
  for (const double ring : L.rings) {
    const double rr = ring * L.px_per_nm;
    painter.setPen(ring_pen);
    painter.drawEllipse(L.centre, rr, rr);
    draw_text(painter, small, k.scale, QString::fromStdString(ring_label(ring)), ring_value_anchor(L, ring),
              Qt::AlignLeft | Qt::AlignVCenter);
  }

  // Header: orientation, then the range on the right.
  const QFont header = frame.font(kHeaderFont);
  QString orientation = QStringLiteral("North up");
  if (figure.effective_orientation() == PlotOrientation::CourseUp)
    orientation = QStringLiteral("Course up %1°").arg(three_digits(*figure.own_cog_deg));
  else if (figure.orientation == PlotOrientation::CourseUp)
    orientation = QStringLiteral("North up (no own course)");
  const double header_y = rect.top() + b.header / 2.0;
  draw_text(painter, header, k.text, orientation, QPointF(rect.left() + kMarginPx, header_y),
            Qt::AlignLeft | Qt::AlignVCenter);
  draw_text(painter, header, k.text, QStringLiteral("Range %1").arg(QString::fromStdString(ring_label(L.range_nm))),
            QPointF(rect.right() - kMarginPx, header_y), Qt::AlignRight | Qt::AlignVCenter);

  if (!figure.status.empty()) {
    draw_text(painter, frame.font(kStatusFont), k.status, QString::fromStdString(figure.status), L.centre,
              Qt::AlignCenter);
    painter.restore();
    return;
  }

  const double s = frame.points_to_px(kMarkPoints);
  const double vector_h = kVectorMinutes / 60.0;

  // The own ship: its course vector, then its mark pointing along its course (up when unknown).
  const double own_dir = figure.own_cog_deg ? figure.screen_angle(*figure.own_cog_deg) : 0.0;
  // Course vectors end at the disc's edge: beyond it they would cross the bearing scale.
  QPainterPath disc;
  disc.addEllipse(L.centre, r, r);
  painter.save();
  painter.setClipPath(disc, Qt::IntersectClip);
  if (figure.own_sog_kn && figure.own_cog_deg) {
    painter.setPen(QPen(k.own, 1.5, Qt::DashLine));
    painter.drawLine(L.centre, L.centre + direction(own_dir) * (*figure.own_sog_kn * vector_h * L.px_per_nm));
  }

  // Vectors and marks are gathered per look and drawn with one pen each: a crowded plot costs
  // no pen changes per target (one filled path of hundreds of triangles strokes slower than
  // the triangles one by one). Vectors go under the marks, so every triangle shows; alerting
  // targets go last, on top.
  enum Look { kLookStill, kLookPast, kLookMoving, kLookAlert, kLooks };
  const auto look_of = [](const TrafficPlotTarget& t) {
    if (t.alert) return kLookAlert;
    if (!t.cog_deg) return kLookStill;
    return t.past ? kLookPast : kLookMoving;
  };
  QColor faded = k.target;
  faded.setAlphaF(0.6);
  const QColor colours[kLooks] = {k.still, faded, k.target, k.alert};
  std::array<QList<QLineF>, kLooks> vectors;
  std::array<QList<QPolygonF>, kLooks> triangles;
  std::array<QList<QPointF>, kLooks> circles;
  for (const auto& m : L.marks) {
    const TrafficPlotTarget& t = figure.targets[m.index];
    const Look look = look_of(t);
    if (!t.cog_deg) {
      circles[look].append(m.at);
      continue;
    }
    const QPointF d = direction(figure.screen_angle(*t.cog_deg));
    if (t.sog_kn && *t.sog_kn > 0) vectors[look].append(QLineF(m.at, m.at + d * (*t.sog_kn * vector_h * L.px_per_nm)));
    triangles[look].append(triangle(m.at, d, look == kLookAlert ? s * 1.3 : s));
  }
  for (int look = 0; look < kLooks; ++look) {
    painter.setPen(QPen(colours[look], look == kLookAlert ? 2.0 : 1.2));
    painter.drawLines(vectors[static_cast<std::size_t>(look)]);
  }
  painter.restore();
  painter.setPen(Qt::NoPen);
  painter.setBrush(k.own);
  painter.drawPolygon(triangle(L.centre, direction(own_dir), s * 1.2));
  for (int look = 0; look < kLooks; ++look) {
    const auto k = static_cast<std::size_t>(look);
    painter.setPen(QPen(colours[look], 1.5));
    painter.setBrush(Qt::NoBrush);
    for (const QPointF& at : circles[k]) painter.drawEllipse(at, s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[look]);
    for (const QPolygonF& tri : triangles[k]) painter.drawPolygon(tri);
  }
  for (const auto& m : L.marks) {
    if (!figure.selected_mmsi || figure.targets[m.index].mmsi != *figure.selected_mmsi) continue;
    painter.setPen(QPen(k.selected, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(m.at, s * 2.4, s * 2.4);
  }
  const QFont label = frame.font(kLabelFont);
  for (const auto& m : L.marks) {
    if (m.label.isEmpty()) continue;
    const TrafficPlotTarget& t = figure.targets[m.index];
    draw_text(painter, label, t.alert ? k.alert_text : k.text, QString::fromStdString(t.name), m.label.topLeft(),
              Qt::AlignLeft | Qt::AlignTop);
  }

  if (L.beyond > 0) {
    draw_text(painter, small, k.scale,
              QStringLiteral("%1 more beyond %2").arg(L.beyond).arg(QString::fromStdString(ring_label(L.range_nm))),
              QPointF(rect.left() + kMarginPx, rect.bottom() - b.footer / 2.0), Qt::AlignLeft | Qt::AlignVCenter);
  }
  painter.restore();
}

}  // namespace skv::charts
