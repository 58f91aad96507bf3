// The strip charts and the track on the chart layer, drawn without a window.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "core/local_time.h"
#include "ui/charts/chart_text.h"
#include "ui/charts/chart_theme.h"
#include "ui/charts/figure.h"
#include "ui/charts/strip_chart_renderer.h"
#include "ui/charts/track_renderer.h"

namespace skv::charts {
namespace {

std::int64_t at(int h, int m, int s) { return from_civil({2025, 6, 14, h, m, s, 0}).us; }

TEST(StripChartFigure, TimeTicksAndSpans) {
  struct Case {
    std::int64_t from, to;
    int max;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {at(11, 0, 5), at(11, 0, 55), 5, {"11:00:10", "11:00:20", "11:00:30", "11:00:40", "11:00:50"}},
      {at(10, 58, 0), at(11, 20, 0), 4, {"11:00", "11:10", "11:20"}},
      {at(9, 30, 0), at(14, 0, 0), 6, {"10:00", "11:00", "12:00", "13:00", "14:00"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const StripTimeTick& t : strip_time_ticks(c.from, c.to, c.max)) got.push_back(t.label);
    EXPECT_EQ(got, c.labels);
  }
  EXPECT_EQ(format_span(42.4), "42 s");
  EXPECT_EQ(format_span(245), "4 min 05 s");
  EXPECT_EQ(format_span(3 * 3600 + 125), "3 h 02 min");
}

// A panel with a steady line and the cursor: time and x map back and forth, the line is drawn
// at its value, the cursor across the panel at its time.
TEST(StripChartRenderer, DrawsTheLineAtItsValueAndTheCursorAtItsTime) {
  std::vector<std::int64_t> time;
  std::vector<double> values;
  for (int s = 0; s <= 600; ++s) {
    time.push_back(at(11, 0, 0) + s * 1'000'000LL);
    values.push_back(5.0);
  }
  const analysis::ColumnDecimator decimator(time, values, 10'000'000);
  StripChartFigure f;
  f.start_us = at(11, 0, 0);
  f.end_us = at(11, 10, 0);
  f.cursor_us = at(11, 5, 0);
  StripPanel panel;
  panel.title = "Boat speed (kn)";
  panel.fixed_range = std::make_pair(0.0, 10.0);
  panel.series.push_back({"Boat speed", time, values, &decimator, 0x0000ff, false});
  f.panels.push_back(panel);

  const QRectF rect(0, 0, 800, 400);
  const auto layout = StripChartRenderer::layout(rect, f);
  ASSERT_EQ(layout.panels.size(), 1u);
  const double x = StripChartRenderer::x_of(layout, f, *f.cursor_us);
  EXPECT_NEAR(static_cast<double>(StripChartRenderer::time_at(layout, f, x)), static_cast<double>(*f.cursor_us), 1.0);
  EXPECT_NEAR(x, (layout.plot_left + layout.plot_right) / 2.0, 1e-9);

  QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    StripChartRenderer::draw(p, rect, f);
  }
  const QRectF& area = layout.panels[0];
  const int y_line = static_cast<int>(std::lround(area.bottom() - area.height() / 2.0));
  const QColor line = image.pixelColor(static_cast<int>(area.left() + area.width() / 4), y_line);
  EXPECT_GT(line.blue(), 150) << line.name().toStdString();
  EXPECT_LT(line.red(), 120) << line.name().toStdString();
  const QColor cursor = image.pixelColor(static_cast<int>(std::lround(x)), static_cast<int>(area.top() + area.height() * 0.8));
  EXPECT_LT(cursor.lightness(), 110) << cursor.name().toStdString();
}

TEST(TrackRenderer, DrawsToScaleNorthUpWithTheColourScale) {
  // Three positions: an origin, a mile north of it, a mile east of it (at 47 degrees north).
  analysis::RaceTrack track;
  const double lat = 47.0, lon = -3.0;
  const double mile_east = 1.0 / 60.0 / std::cos(lat * std::numbers::pi / 180.0);
  track.time = {0, 1'000'000, 2'000'000};
  track.latitude = {lat, lat + 1.0 / 60.0, lat};
  track.longitude = {lon, lon, lon + mile_east};
  track.percent_target_speed = {80.0, 95.0, std::nan("")};
  TrackFigure f;
  f.track = &track;
  const QRectF rect(0, 0, 600, 500);
  const TrackProjection proj = TrackRenderer::projection(rect, f);
  const auto o = proj.map(lat, lon), n = proj.map(lat + 1.0 / 60.0, lon), e = proj.map(lat, lon + mile_east);
  EXPECT_NEAR(o.x, n.x, 1e-6);  // north is straight up
  EXPECT_LT(n.y, o.y);
  EXPECT_NEAR(o.y - n.y, e.x - o.x, 0.02 * (e.x - o.x));  // a mile is a mile both ways
  EXPECT_NEAR(o.y - n.y, 1852.0 * proj.units_per_metre(), 1e-6);
  const QRectF area = TrackRenderer::map_area(rect);
  EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(QPointF(n.x, n.y)));
  EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(QPointF(e.x, e.y)));

  EXPECT_EQ(nearest_track_point(proj, track, n.x + 3, n.y - 2, 10.0), std::optional<std::size_t>(1));
  EXPECT_FALSE(nearest_track_point(proj, track, (o.x + e.x) / 2, n.y, 10.0));

  // Red at or below the low end, green at or above the high end, grey when unknown.
  const QColor low = TrackRenderer::color_for(70.0, 80.0, 110.0), high = TrackRenderer::color_for(120.0, 80.0, 110.0);
  EXPECT_GT(low.red(), 2 * low.green());
  EXPECT_GT(high.green(), 2 * high.red());
  EXPECT_EQ(TrackRenderer::color_for(std::nan(""), 80.0, 110.0), QColor(0x9e, 0x9e, 0x9e));
  EXPECT_EQ(TrackRenderer::color_for(80.0, 80.0, 110.0), low);

  // The cursor's ring is drawn where its position is.
  f.cursor = 2;
  QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    TrackRenderer::draw(p, rect, f);
  }
  EXPECT_LT(image.pixelColor(static_cast<int>(std::lround(e.x + 8)), static_cast<int>(std::lround(e.y))).lightness(), 100);
}

// The track's title, in each look's title face, clears the map drawn under it: the sun's larger
// bold face lost its descenders under the map's background.
TEST(TrackRenderer, TitleClearsTheMapInEveryLook) {
  const QRectF rect(0, 0, 600, 500);
  for (const DisplayTheme look : {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun}) {
    const QFont font = FigureFrame(rect).font(chart_theme(look).title_font);
    const QRectF title = text_box(font, QStringLiteral("Track \u2014 % of target speed"),
                                  QPointF(rect.center().x(), rect.top() + 8), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_LE(title.bottom(), TrackRenderer::map_area(rect).top() - 6) << display_theme_name(look);
  }
}

}  // namespace
}  // namespace skv::charts
