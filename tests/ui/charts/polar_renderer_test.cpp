// The polar diagram renderer, checked on what it draws rather than against a golden image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/charts/polar_figure_cache.h"
#include "ui/charts/polar_renderer.h"

namespace skv::charts {
namespace {

// One series per (colour, speeds); angles 0..180 every degree.
polar::PolarFigure figure_with(const std::vector<std::pair<std::string, std::vector<std::optional<double>>>>& series,
                               bool legend = true) {
  polar::PolarFigure f;
  for (int a = 0; a <= 180; ++a) f.angles_deg.push_back(a);
  int i = 0;
  for (const auto& [colour, speeds] : series) {
    polar::PolarSeries s;
    s.sail_configuration = "Main+J" + std::to_string(i);
    s.tws_bin = 10 + 2 * i;
    s.label = s.sail_configuration + " - " + std::to_string(10 + 2 * i) + ".0 kt";
    s.color = colour;
    s.speeds = speeds;
    f.series.push_back(s);
    ++i;
  }
  f.show_legend = legend && !f.series.empty();
  return f;
}

std::vector<std::optional<double>> constant(double v, int from = 0, int to = 180) {
  std::vector<std::optional<double>> s(181);
  for (int a = from; a <= to; ++a) s[static_cast<std::size_t>(a)] = v;
  return s;
}

QImage render(const polar::PolarFigure& f, QSize size = QSize(600, 600)) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  draw_polar_figure(p, QRectF(QPointF(0, 0), QSizeF(size)), f);
  return img;
}

bool near(const QColor& a, const QColor& b, int tol = 40) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

// Whether the colour is found within a few pixels of the point.
bool colour_near(const QImage& img, QPointF at, const QColor& c, int radius = 2) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const int x = static_cast<int>(std::lround(at.x())) + dx;
      const int y = static_cast<int>(std::lround(at.y())) + dy;
      if (img.rect().contains(x, y) && near(img.pixelColor(x, y), c)) return true;
    }
  return false;
}

TEST(PolarRenderer, ZeroAtTheTopGrowingClockwiseOnTheRightHalf) {
  const PolarLayout L = layout_polar(figure_with({{"#4285F4", constant(6)}}), QRectF(0, 0, 600, 600));
  const QPointF top = polar_point(L, 0, L.speed_max);
  const QPointF right = polar_point(L, 90, L.speed_max);
  const QPointF bottom = polar_point(L, 180, L.speed_max);
  EXPECT_NEAR(top.x(), L.center.x(), 1e-6);
  EXPECT_LT(top.y(), L.center.y());
  EXPECT_GT(right.x(), L.center.x());
  EXPECT_NEAR(right.y(), L.center.y(), 1e-6);
  EXPECT_NEAR(bottom.x(), L.center.x(), 1e-6);
  EXPECT_GT(bottom.y(), L.center.y());
  // 45 degrees is up and to the right: clockwise from the top.
  const QPointF a45 = polar_point(L, 45, L.speed_max);
  EXPECT_GT(a45.x(), L.center.x());
  EXPECT_LT(a45.y(), L.center.y());
  // The outer ring holds the fastest point; the disc sits on the left of the drawing area.
  EXPECT_GE(L.speed_max, 6.0);
  EXPECT_LE(L.axes_box.right(), 0.75 * 600 + 1e-6);
  EXPECT_GE(L.center.x(), L.axes_box.left());
}

TEST(PolarRenderer, EachSeriesIsDrawnInItsColourAlongItsPathWithGaps) {
  // Blue at 6 kn from 30 to 150 degrees; orange at 4 kn with a hole from 56 to 64 degrees.
  auto orange = constant(4, 40, 120);
  for (int a = 56; a <= 64; ++a) orange[static_cast<std::size_t>(a)].reset();
  const auto f = figure_with({{"#4285F4", constant(6, 30, 150)}, {"#FB8C00", orange}});
  const QImage img = render(f);
  const PolarLayout L = layout_polar(f, QRectF(0, 0, 600, 600));
  for (const double a : {35.0, 60.0, 90.0, 145.0})
    EXPECT_TRUE(colour_near(img, polar_point(L, a, 6), QColor("#4285F4"))) << "blue at " << a;
  for (const double a : {45.0, 90.0, 115.0})
    EXPECT_TRUE(colour_near(img, polar_point(L, a, 4), QColor("#FB8C00"))) << "orange at " << a;
  // Nothing where there is no data: before the first angle, beyond the last, inside the gap.
  EXPECT_FALSE(colour_near(img, polar_point(L, 15, 6), QColor("#4285F4")));
  EXPECT_FALSE(colour_near(img, polar_point(L, 170, 6), QColor("#4285F4")));
  EXPECT_FALSE(colour_near(img, polar_point(L, 60, 4), QColor("#FB8C00")));
  EXPECT_FALSE(colour_near(img, polar_point(L, 60, 4 * std::cos(4 * M_PI / 180)), QColor("#FB8C00")));
}

TEST(PolarRenderer, LinesAreAtLeastTwoPixelsWide) {
  const auto f = figure_with({{"#34A853", constant(6)}}, false);
  const QImage img = render(f);
  const PolarLayout L = layout_polar(f, QRectF(0, 0, 600, 600));
  // At 90 degrees the line runs vertically: count the green pixels across it.
  const QPointF p = polar_point(L, 90, 6);
  int solid = 0;
  for (int dx = -6; dx <= 6; ++dx)
    if (near(img.pixelColor(static_cast<int>(std::lround(p.x())) + dx, static_cast<int>(std::lround(p.y()))),
             QColor("#34A853"), 30))
      ++solid;
  EXPECT_GE(solid, 2);
}

// A weak point (a cell of few samples) is a hollow circle on its line: the series' colour on the
// ring, the axes' background at its centre where the line would otherwise run. The same with the
// cached drawing the plot canvas uses.
TEST(PolarRenderer, WeakPointsAreDrawnHollow) {
  auto f = figure_with({{"#34A853", constant(6)}}, false);
  f.series[0].weak.assign(181, 0);
  f.series[0].weak[90] = 1;
  const PolarLayout L = layout_polar(f, QRectF(0, 0, 600, 600));
  const QPointF weak = polar_point(L, 90, 6), strong = polar_point(L, 60, 6);
  ASSERT_EQ(polar_weak_points(L, f).size(), 1u);
  const double r = polar_weak_point_radius();
  const QColor green("#34A853"), background = default_chart_theme().axes_background;
  QImage cached(600, 600, QImage::Format_ARGB32_Premultiplied);
  cached.fill(Qt::white);
  {
    QPainter p(&cached);
    PolarFigureCache cache;
    cache.draw(p, QRectF(0, 0, 600, 600), f);
  }
  for (const QImage& img : {render(f), cached}) {
    EXPECT_TRUE(near(img.pixelColor(weak.toPoint()), background, 12));  // hollow
    EXPECT_TRUE(colour_near(img, weak + QPointF(r, 0), green, 1));      // its ring, across the line
    EXPECT_TRUE(near(img.pixelColor(strong.toPoint()), green, 30));     // other points: the line only
  }
  EXPECT_TRUE(describe_polar_figure(f).contains("1 points are drawn hollow"));
}

TEST(PolarRenderer, LegendNeverCoversTheHalfDiscAndStaysOnTheFigure) {
  std::vector<std::pair<std::string, std::vector<std::optional<double>>>> many;
  for (int i = 0; i < 40; ++i) many.push_back({"#EA4335", constant(3 + 0.1 * i)});
  for (const QSize size : {QSize(600, 600), QSize(500, 500), QSize(1400, 700), QSize(500, 1000), QSize(900, 520)}) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{3}, many.size()}) {
      const auto f = figure_with({many.begin(), many.begin() + static_cast<std::ptrdiff_t>(n)});
      const QRectF target(QPointF(0, 0), QSizeF(size));
      const PolarLayout L = layout_polar(f, target);
      ASSERT_TRUE(L.legend.has_value());
      const QRectF legend = L.legend->box;
      EXPECT_FALSE(legend.intersects(L.disc_box())) << size.width() << "x" << size.height() << " n=" << n;
      EXPECT_GE(legend.left(), L.center.x() + 1.02 * L.radius);
      EXPECT_TRUE(target.contains(legend)) << size.width() << "x" << size.height() << " n=" << n;
      EXPECT_EQ(L.legend->shown + L.legend->hidden, static_cast<int>(n));
      // Level with the top of the axes.
      EXPECT_NEAR(legend.top(), L.center.y() - L.radius, 1.0);
      EXPECT_TRUE(target.contains(L.disc_box()));
    }
  }
  // No legend when the figure has none.
  EXPECT_FALSE(layout_polar(figure_with({}), QRectF(0, 0, 600, 600)).legend.has_value());
}

TEST(PolarRenderer, EmptyFigureStillDrawsItsAxesAndTitle) {
  polar::PolarFigure f;
  f.title = "Polar Diagram - No Data for no sails selected";
  const QImage img = render(f);
  const PolarLayout L = layout_polar(f, QRectF(0, 0, 600, 600));
  EXPECT_GT(L.radius, 100);
  EXPECT_GT(L.title_box.height(), 0);
  // Something dark (title text) in the title box.
  bool dark = false;
  for (int y = static_cast<int>(L.title_box.top()); y < L.title_box.bottom() && !dark; ++y)
    for (int x = 0; x < 600 && !dark; ++x) dark = img.pixelColor(x, y).lightness() < 100;
  EXPECT_TRUE(dark);
  EXPECT_EQ(describe_polar_figure(f).toStdString(), "Polar Diagram - No Data for no sails selected: no line drawn.");
}

}  // namespace
}  // namespace skv::charts

namespace skv::charts {
namespace {

// A sail's polar: faster with the wind and off the wind, a gap and a lone sample in the middle.
std::vector<std::optional<double>> curve(double tws, double factor) {
  std::vector<std::optional<double>> s(181);
  for (int a = 0; a <= 180; ++a) s[static_cast<std::size_t>(a)] = 0.8 + factor * tws * std::sin(a * 3.14159 / 200);
  for (int a = 100; a <= 110; ++a) s[static_cast<std::size_t>(a)].reset();
  s[105] = 0.5 * tws;
  return s;
}

struct Difference {
  double share_far = 0;  // pixels that differ by more than a quarter of the range in a channel
  double mean = 0;       // mean difference per channel, 0..255
};

Difference compare(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  long far = 0;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      if (d > 64) ++far;
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  const double n = static_cast<double>(x.width()) * x.height();
  return {far / n, sum / (3 * n)};
}

QImage render_cached(PolarFigureCache& cache, const polar::PolarFigure& f, QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  cache.draw(p, QRectF(QPointF(0, 0), QSizeF(size)), f);
  return img;
}

// The screen's cached drawing shows what an exported image shows, after filter changes that keep
// the scale (the background is reused) and one that changes it (the rings move).
TEST(PolarFigureCache, DrawsWhatThePainterDrawsAcrossFilterChanges) {
  std::vector<std::pair<std::string, std::vector<std::optional<double>>>> all;
  const char* colours[] = {"#1E88E5", "#FB8C00", "#43A047", "#E53935"};
  for (int c = 0; c < 4; ++c)
    for (int w = 0; w < 6; ++w) all.push_back({colours[c], curve(6 + 2 * w, 0.25 + 0.02 * c)});
  const polar::PolarFigure full = figure_with(all);
  polar::PolarFigure fewer = full;  // the last configuration unchecked: same scale
  fewer.series.resize(18);
  polar::PolarFigure slower = full;  // the fastest wind speeds unchecked: smaller rings
  slower.series.erase(std::remove_if(slower.series.begin(), slower.series.end(),
                                     [](const polar::PolarSeries& s) { return s.tws_bin > 14; }),
                      slower.series.end());

  const QSize size(900, 700);
  PolarFigureCache cache;
  for (const polar::PolarFigure* f : std::vector<const polar::PolarFigure*>{&full, &fewer, &full, &slower}) {
    const Difference d = compare(render_cached(cache, *f, size), render(*f, size));
    EXPECT_LT(d.share_far, 0.001) << f->series.size() << " series";
    EXPECT_LT(d.mean, 1.0) << f->series.size() << " series";
  }
  EXPECT_EQ(cache.background_draws(), 2);  // once, then again for the new scale only
}

// A painter that does not map the figure pixel for pixel (a scaled one here, as on a
// high-density screen) gets the painter's own drawing.
TEST(PolarFigureCache, ScaledPaintersGetThePaintersDrawing) {
  const polar::PolarFigure f = figure_with({{"#E53935", curve(10, 0.3)}});
  QImage cached(800, 800, QImage::Format_ARGB32_Premultiplied);
  cached.fill(Qt::white);
  PolarFigureCache cache;
  {
    QPainter p(&cached);
    p.scale(2, 2);
    cache.draw(p, QRectF(0, 0, 400, 400), f);
  }
  QImage direct(800, 800, QImage::Format_ARGB32_Premultiplied);
  direct.fill(Qt::white);
  {
    QPainter p(&direct);
    p.scale(2, 2);
    draw_polar_figure(p, QRectF(0, 0, 400, 400), f);
  }
  EXPECT_EQ(cached, direct);
  EXPECT_EQ(cache.background_draws(), 0);
}

}  // namespace
}  // namespace skv::charts
