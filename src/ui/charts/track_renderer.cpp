/*
 * Implements TrackRenderer. draw_track paints the background and title, then the track as coloured
 * polylines, start and finish marks, a north arrow, a scale bar and the colour legend, all through
 * one TrackProjection of the map area. draw_cursor builds the same projection again from its rect
 * and figure, so its ring lands on the line only when both calls get the same rectangle. Colours
 * come from five stops running red to green; for the line they are quantised into buckets so that
 * neighbouring positions share a pen.
 */
#include "ui/charts/track_renderer.h"

#include <QLinearGradient>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/charts/chart_text.h"
#include "ui/charts/chart_theme.h"
#include "ui/charts/figure.h"

namespace skv::charts {
namespace {

// The top margin holds the title in the sun theme's larger bold face, descenders included.
constexpr double kMarginLeft = 14, kMarginTop = 40, kMarginRight = 84, kMarginBottom = 34;
// Quantising the colour keeps a run of positions with nearly equal percentages in one polyline
// instead of one segment per position.
constexpr int kBuckets = 32;
// Positions further apart in time than this are not joined (the recording paused).
constexpr std::int64_t kMaxJoinUs = 60'000'000;

struct Stop {
  double at;
  QColor color;
};
// The colour stops: 0 is the scale's low end and 1 its high end. The same stops fill the legend's
// gradient.
const std::array<Stop, 5>& stops() {
  static const std::array<Stop, 5> s{{{0.0, QColor(0xd7, 0x30, 0x27)},
                                      {0.25, QColor(0xfc, 0x8d, 0x59)},
                                      {0.5, QColor(0xfe, 0xe0, 0x8b)},
                                      {0.75, QColor(0x91, 0xcf, 0x60)},
                                      {1.0, QColor(0x1a, 0x98, 0x50)}}};
  return s;
}

QColor color_at(double f) {
  f = std::clamp(f, 0.0, 1.0);
  const auto& s = stops();
  // The loop finds the first stop at or above f and blends linearly from the one before; f = 0.375
  // lies halfway between the stops at 0.25 and 0.5.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (f <= s[i].at) {
      const double k = (f - s[i - 1].at) / (s[i].at - s[i - 1].at);
      const QColor& a = s[i - 1].color;
      const QColor& b = s[i].color;
      return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * k),
                              static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * k),
                              static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * k));
    }
  }
  return s.back().color;
}

const QColor kUnknown(0x9e, 0x9e, 0x9e);

int bucket_of(double percent, double low, double high) {
  // -1 marks an unknown percent, which bucket_color paints grey.
  if (std::isnan(percent)) return -1;
  const double f = std::clamp((percent - low) / std::max(1e-9, high - low), 0.0, 1.0);
  // f = 1 would give bucket 32, so it is capped to the last one. For example, low 80, high 110 and
  // percent 95 give f = 0.5, which is bucket 16.
  return std::min(kBuckets - 1, static_cast<int>(f * kBuckets));
}

QColor bucket_color(int bucket, const ChartTheme& th) {
  // Each bucket is coloured at its centre, (bucket + 0.5) / 32, then passed through the theme's
  // data_colour.
  return th.data_colour(bucket < 0 ? kUnknown : color_at((bucket + 0.5) / kBuckets));
}

// A round length for the scale bar that is about 100 px long: metres below a mile, else miles.
std::pair<double, QString> scale_length(double px_per_metre) {
  static const std::array<std::pair<double, const char*>, 10> lengths{{{50, "50 m"},
                                                                       {100, "100 m"},
                                                                       {200, "200 m"},
                                                                       {500, "500 m"},
                                                                       {463, "0.25 NM"},
                                                                       {926, "0.5 NM"},
                                                                       {1852, "1 NM"},
                                                                       {3704, "2 NM"},
                                                                       {9260, "5 NM"},
                                                                       {18520, "10 NM"}}};
  std::pair<double, QString> best{lengths[0].first, lengths[0].second};
  double best_err = 1e300;
  for (const auto& [metres, label] : lengths) {
    // The error is the absolute log of the drawn length over 110 px, so half and double count
    // alike. At 0.5 px per metre, 200 m (100 px) beats 500 m (250 px) and 100 m (50 px).
    const double err = std::fabs(std::log(metres * px_per_metre / 110.0));
    if (err < best_err) {
      best_err = err;
      best = {metres, label};
    }
  }
  return best;
}

}  // namespace

QColor TrackRenderer::color_for(double percent, double low, double high) {
  if (std::isnan(percent)) return kUnknown;
  // Not bucketed, so this can differ slightly from the drawn segment at the same percent.
  return color_at((percent - low) / std::max(1e-9, high - low));
}

QRectF TrackRenderer::map_area(const QRectF& rect) {
  // The margins leave room for the title above, the scale bar below and the colour legend on the
  // right.
  return rect.adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
}

TrackProjection TrackRenderer::projection(const QRectF& rect, const TrackFigure& figure) {
  const QRectF a = map_area(rect);
  // A null track is projected as an empty static track, which leaves the projection at its
  // defaults.
  static const analysis::RaceTrack kNone;
  return TrackProjection(figure.track ? *figure.track : kNone, a.left(), a.top(), a.width(), a.height());
}

void TrackRenderer::draw(QPainter& painter, const QRectF& rect, const TrackFigure& figure) {
  // The cursor is drawn second so its ring lies over the line.
  draw_track(painter, rect, figure);
  draw_cursor(painter, rect, figure);
}

void TrackRenderer::draw_track(QPainter& painter, const QRectF& rect, const TrackFigure& figure) {
  const ChartTheme& th = default_chart_theme();
  const FigureFrame frame(rect);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, th.figure_background);
  const QFont title_font = frame.font(th.title_font);
  const QFont label_font = frame.font(th.legend_font);
  const QFont tick_font = frame.font(th.tick_font);
  draw_text(painter, title_font, th.text, QString::fromStdString(figure.title),
            QPointF(rect.center().x(), rect.top() + 8), Qt::AlignHCenter | Qt::AlignTop);
  // An empty figure gets only the title and a message: one text when a track is set but holds no
  // positions, another when none is set.
  if (figure.empty()) {
    draw_text(painter, frame.font(th.axis_label_font), th.muted_text,
              figure.track ? QStringLiteral("No positions were recorded in this race")
                           : QStringLiteral("Open a race to see its track"),
              rect.center(), Qt::AlignCenter);
    painter.restore();
    return;
  }
  const analysis::RaceTrack& track = *figure.track;
  const QRectF area = map_area(rect);
  // The map background reaches 6 px past the area, the same slack the start and finish labels may
  // use.
  painter.fillRect(area.adjusted(-6, -6, 6, 6), th.axes_background);
  const TrackProjection proj = projection(rect, figure);

  // The line, one polyline per run of points of one colour; points closer than a pixel to the
  // last one drawn add nothing at this scale.
  QPolygonF run;
  // -2 differs from every bucket, the unknown -1 included.
  int run_bucket = -2;
  auto flush = [&] {
    // A run of one point draws nothing, and the run is emptied either way.
    if (run.size() > 1) {
      painter.setPen(QPen(bucket_color(run_bucket, th), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(run);
    }
    run.clear();
  };
  QPointF last;
  std::int64_t last_time = 0;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const auto m = proj.map(track.latitude[i], track.longitude[i]);
    const QPointF p(m.x, m.y);
    const int bucket = bucket_of(track.percent_target_speed[i], figure.percent_low, figure.percent_high);
    // A position more than a minute after the last one kept starts a new run, leaving a gap across
    // the pause; the first position always starts one.
    const bool joined = i > 0 && track.time[i] - last_time <= kMaxJoinUs;
    if (!joined) {
      flush();
      run << p;
      run_bucket = bucket;
    } else if (bucket != run_bucket) {
      run << p;
      flush();
      run << p;
      run_bucket = bucket;
    } else if (std::hypot(p.x() - last.x(), p.y() - last.y()) >= 0.75 || i + 1 == track.size()) {
      run << p;
    } else {
      // A skipped point still advances last_time, so a slow stretch is not taken for a pause. last
      // stays at the last drawn point, so small moves add up until one is drawn.
      last_time = track.time[i];
      continue;
    }
    last = p;
    last_time = track.time[i];
  }
  // Draws the run still open after the loop.
  flush();

  // Start and finish.
  const auto start = proj.map(track.latitude.front(), track.longitude.front());
  const auto finish = proj.map(track.latitude.back(), track.longitude.back());
  // A label beside its mark, on the side where it stays inside the map.
  const auto mark_label = [&](const QString& text, const QColor& colour, double x, double y, Qt::Alignment vertical) {
    const QRectF right = text_box(label_font, text, QPointF(x + 9, y), Qt::AlignLeft | vertical);
    // The label goes right of the mark unless it would pass the area by more than 6 px; otherwise
    // it is right-aligned on the mark's left.
    if (right.right() <= area.right() + 6) {
      draw_text(painter, label_font, colour, text, QPointF(x + 9, y), Qt::AlignLeft | vertical);
    } else {
      draw_text(painter, label_font, colour, text, QPointF(x - 9, y), Qt::AlignRight | vertical);
    }
  };
  // The marks outlined in the figure's background, so they stand off the line; at night their
  // names in the theme's red (a dimmed green would not read on black).
  const bool night = th.look == DisplayTheme::Night;
  const QColor start_colour = th.data_colour(QColor(0x2e, 0x7d, 0x32));
  const QColor finish_colour = th.look == DisplayTheme::Day ? QColor(0x21, 0x21, 0x21) : th.text;
  painter.setPen(QPen(th.figure_background, 1.5));
  painter.setBrush(start_colour);
  painter.drawEllipse(QPointF(start.x, start.y), 6.0, 6.0);
  mark_label(QStringLiteral("Start"), night ? th.text : start_colour, start.x, start.y - 4, Qt::AlignBottom);
  painter.setBrush(finish_colour);
  painter.drawRect(QRectF(finish.x - 6, finish.y - 6, 12, 12));
  mark_label(QStringLiteral("Finish"), finish_colour, finish.x, finish.y + 4, Qt::AlignTop);

  // North up, and a scale bar.
  painter.setPen(QPen(th.axis_line, 1.5));
  // The north arrow is a fixed vertical line in the area's top-left corner, since the projection
  // keeps north up.
  const QPointF n0(area.left() + 10, area.top() + 30), n1(area.left() + 10, area.top() + 6);
  painter.drawLine(n0, n1);
  painter.setBrush(th.axis_line);
  painter.drawPolygon(QPolygonF({n1, QPointF(n1.x() - 4, n1.y() + 8), QPointF(n1.x() + 4, n1.y() + 8)}));
  draw_text(painter, label_font, th.text, QStringLiteral("N"), QPointF(n0.x() + 8, n0.y()), Qt::AlignLeft | Qt::AlignBottom);
  const auto [metres, label] = scale_length(proj.units_per_metre());
  // The bar's length is the chosen round distance in device units, so it is near 110 px rather
  // than exactly that.
  const double bar = metres * proj.units_per_metre();
  const double by = rect.bottom() - 14;
  painter.setPen(QPen(th.axis_line, 2.0));
  painter.drawLine(QPointF(area.left(), by), QPointF(area.left() + bar, by));
  painter.drawLine(QPointF(area.left(), by - 4), QPointF(area.left(), by + 4));
  painter.drawLine(QPointF(area.left() + bar, by - 4), QPointF(area.left() + bar, by + 4));
  draw_text(painter, tick_font, th.text, label, QPointF(area.left() + bar + 6, by), Qt::AlignLeft | Qt::AlignVCenter);

  // The colour scale.
  const QRectF bar_rect(rect.right() - kMarginRight + 16, area.top() + 22, 14, std::max(40.0, area.height() - 44));
  QLinearGradient gradient(bar_rect.bottomLeft(), bar_rect.topLeft());
  for (const Stop& s : stops()) gradient.setColorAt(s.at, th.data_colour(s.color));
  painter.setPen(QPen(th.axis_line, 1.0));
  painter.setBrush(gradient);
  painter.drawRect(bar_rect);
  draw_text(painter, label_font, th.text, QStringLiteral("% target"), QPointF(bar_rect.center().x() + 6, area.top() + 16),
            Qt::AlignHCenter | Qt::AlignBottom);
  // Four labels a third of the range apart, rounded to whole percent: 80 to 110 gives 80, 90, 100,
  // 110.
  const double step = (figure.percent_high - figure.percent_low) / 3.0;
  for (int k = 0; k <= 3; ++k) {
    const double v = figure.percent_low + step * k;
    const double y = bar_rect.bottom() - bar_rect.height() * k / 3.0;
    painter.drawLine(QPointF(bar_rect.right(), y), QPointF(bar_rect.right() + 4, y));
    draw_text(painter, tick_font, th.text, QString::number(v, 'f', 0), QPointF(bar_rect.right() + 6, y),
              Qt::AlignLeft | Qt::AlignVCenter);
  }
  painter.restore();
}

void TrackRenderer::draw_cursor(QPainter& painter, const QRectF& rect, const TrackFigure& figure) {
  // Nothing is drawn for an empty figure, a missing cursor, or an index past the end of the track.
  if (figure.empty() || !figure.cursor || *figure.cursor >= figure.track->size()) return;
  const TrackProjection proj = projection(rect, figure);
  const std::size_t i = *figure.cursor;
  const auto p = proj.map(figure.track->latitude[i], figure.track->longitude[i]);
  const ChartTheme& th = default_chart_theme();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  // A wide ring in the background colour under a narrower dark one keeps the cursor readable over
  // any line colour.
  painter.setPen(QPen(th.figure_background, 5.0));
  painter.drawEllipse(QPointF(p.x, p.y), 8.0, 8.0);
  // The day theme uses a fixed near-black ring; the others use their text colour.
  painter.setPen(QPen(th.look == DisplayTheme::Day ? QColor(0x21, 0x21, 0x21) : th.text, 2.5));
  painter.drawEllipse(QPointF(p.x, p.y), 8.0, 8.0);
  painter.restore();
}

}  // namespace skv::charts
