/*
 * Tests how the traffic plot places targets under north-up and course-up orientation, picks a
 * range, rings and names, and how the renderer lays out and paints a figure. The helper `at`
 * builds a target from a range and true bearing, filling the east and north offsets that `place`
 * and the layout read. The fixture paints each figure onto a black square through
 * `TrafficPlotRenderer::draw` with a chosen look. Most drawing tests first take `layout` to learn
 * where marks, labels and the disc sit, then read pixels at those points. The last test exports
 * through `save_figure_image`, with `TrafficPlotContent` doing the drawing.
 */
#include "ui/charts/traffic_plot_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "test_support.h"
#include "ui/charts/image_export.h"
#include "ui/charts/traffic_plot_content.h"

namespace skv::charts {
namespace {

// A target at this range and true bearing from the own ship.
TrafficPlotTarget at(std::int64_t mmsi, double range_nm, double bearing_deg, std::optional<double> cog = 0.0,
                     bool alert = false) {
  TrafficPlotTarget t;
  t.mmsi = mmsi;
  t.name = "V" + std::to_string(mmsi);
  t.range_nm = range_nm;
  t.bearing_deg = bearing_deg;
  // East and north components of the range: 2 nm at bearing 90 gives x = 2, y ≈ 0; at bearing 0 it
  // gives x = 0, y = 2.
  t.x_nm = range_nm * std::sin(bearing_deg * std::numbers::pi / 180);
  t.y_nm = range_nm * std::cos(bearing_deg * std::numbers::pi / 180);
  // Speed and course are set together, only when a course is given; passing std::nullopt leaves a
  // target with neither.
  if (cog) {
    t.sog_kn = 6;
    t.cog_deg = cog;
  }
  t.alert = alert;
  return t;
}

TEST(TrafficPlotFigure, NorthUpAndCourseUpPlaceTargets) {
  struct Case {
    const char* what;
    PlotOrientation orientation;
    std::optional<double> own_cog;
    double bearing;  // of a target 2 nm away
    double right, up;
  };
  // Course up turns the picture by the own course: with COG 90, bearing 0 sits 90 degrees to port,
  // so right = -2; with COG 225, bearing 45 is 180 degrees off, so it lands straight down.
  const Case cases[] = {
      {"north up: north is up", PlotOrientation::NorthUp, 90.0, 0, 0, 2},
      {"north up: east is right", PlotOrientation::NorthUp, 90.0, 90, 2, 0},
      {"course up: dead ahead is up", PlotOrientation::CourseUp, 90.0, 90, 0, 2},
      {"course up: north is to port", PlotOrientation::CourseUp, 90.0, 0, -2, 0},
      {"course up: dead astern is down", PlotOrientation::CourseUp, 225.0, 45, 0, -2},
      {"course up without an own course stays north up", PlotOrientation::CourseUp, std::nullopt, 90, 2, 0},
  };
  for (const Case& c : cases) {
    TrafficPlotFigure f;
    f.orientation = c.orientation;
    f.own_cog_deg = c.own_cog;
    const TrafficPlotTarget t = at(1, 2, c.bearing);
    const PlotPoint p = f.place(t.x_nm, t.y_nm);
    EXPECT_NEAR(p.right_nm, c.right, 1e-9) << c.what;
    EXPECT_NEAR(p.up_nm, c.up, 1e-9) << c.what;
  }
  TrafficPlotFigure f;
  f.orientation = PlotOrientation::CourseUp;
  f.own_cog_deg = 90;
  // Screen angle is bearing minus own course, wrapped: 90 - 90 = 0 points up, and 0 - 90 = -90
  // wraps to 270.
  EXPECT_NEAR(f.screen_angle(90), 0, 1e-9);   // a target on our course points up
  EXPECT_NEAR(f.screen_angle(0), 270, 1e-9);  // north is to port
}

TEST(TrafficPlotFigure, RangeFramesTheClosestTargetsOnARoundScale) {
  struct Case {
    const char* what;
    std::vector<TrafficPlotTarget> targets;
    std::optional<double> previous;
    double range;
  };
  // The last four cases pass a previous range: a target beyond it widens the range at once, while
  // shrinking waits until the targets are well inside the smaller range (2.3 nm keeps 6, 2.0 nm
  // gives 3).
  const Case cases[] = {
      {"no target", {}, std::nullopt, kDefaultPlotRangeNm},
      {"one close target", {at(1, 0.2, 10)}, std::nullopt, 0.25},
      {"a target just inside a range gets room", {at(1, 0.95, 10)}, std::nullopt, 2},
      {"the fifth closest decides, far ones are left out",
       {at(1, 0.4, 0), at(2, 0.9, 0), at(3, 1.5, 0), at(4, 2.5, 0), at(5, 4, 0), at(6, 20, 0)},
       std::nullopt,
       6},
      {"an alerting target is always framed", {at(1, 0.4, 0), at(2, 10, 0, 0.0, true)}, std::nullopt, 12},
      {"beyond the scale: its largest range", {at(1, 300, 0)}, std::nullopt, 96},
      {"zooms out at once", {at(1, 3.2, 0)}, 3.0, 6},
      {"keeps the range while the targets hover near the smaller one", {at(1, 2.3, 0)}, 6.0, 6},
      {"zooms in once they are well inside it", {at(1, 2.0, 0)}, 6.0, 3},
      {"zooms in to the default without targets", {}, 12.0, kDefaultPlotRangeNm},
  };
  // Exact equality on doubles holds because every expected range is a value from a fixed scale,
  // not a computed one.
  for (const Case& c : cases) EXPECT_EQ(plot_range_nm(c.targets, c.previous), c.range) << c.what;
}

TEST(TrafficPlotFigure, RingsAndTheirLabels) {
  using V = std::vector<double>;
  EXPECT_EQ(range_rings(0.25), (V{0.25}));
  EXPECT_EQ(range_rings(1), (V{0.25, 0.5, 1}));
  EXPECT_EQ(range_rings(3), (V{0.5, 1, 2, 3}));
  EXPECT_EQ(range_rings(12), (V{2, 3, 6, 12}));
  EXPECT_EQ(ring_label(0.25), "0.25 nm");
  EXPECT_EQ(ring_label(12), "12 nm");
}

TEST(TrafficPlotFigure, NamesBesideTheClosestAlertingAndSelectedTargets) {
  TrafficPlotFigure f;
  // The range 0.3 * (9 - i) puts mmsi 8 at 0.3 nm and mmsi 1 at 2.4 nm, all inside the 3 nm range
  // below.
  for (int i = 1; i <= 8; ++i) f.targets.push_back(at(i, 0.3 * (9 - i), 0));  // mmsi 8 closest, 1 farthest
  f.targets.push_back(at(20, 2.5, 0, 0.0, true));  // alerting, not among the closest
  f.targets.push_back(at(30, 2.6, 0));             // selected
  f.targets.push_back(at(40, 5.0, 0, 0.0, true));  // alerting but beyond the range
  f.selected_mmsi = 30;
  std::vector<std::int64_t> named;
  for (const std::size_t i : labelled_targets(f, 3.0)) named.push_back(f.targets[i].mmsi);
  // The five closest come first, then the alerting target, then the selected one; mmsi 40 alerts
  // but lies at 5 nm, beyond 3 nm, so it gets no name.
  EXPECT_EQ(named, (std::vector<std::int64_t>{8, 7, 6, 5, 4, 20, 30}));
}

class TrafficPlotDrawing : public ::testing::Test {
 protected:
  static constexpr int kSide = 600;
  QImage render(const TrafficPlotFigure& f, const TrafficPlotLook& look = TrafficPlotRenderer::look(DisplayTheme::Day)) {
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    // A black fill leaves unpainted pixels visible, so the corner check against the look's
    // background shows the renderer covered the whole rect.
    img.fill(Qt::black);
    QPainter p(&img);
    TrafficPlotRenderer::draw(p, rect, f, look);
    return img;
  }
  const QRectF rect{0, 0, kSide, kSide};
};

TEST_F(TrafficPlotDrawing, TargetsWhereThePlotPutsThemAlertsInRed) {
  TrafficPlotFigure f;
  f.own_sog_kn = 6;
  f.own_cog_deg = 90;
  f.orientation = PlotOrientation::CourseUp;
  // With own COG 90 in course up, target 1 is 1.5 nm dead ahead and target 2 is 1 nm dead astern;
  // target 3 at 40 nm is beyond the 2 nm range and is only counted.
  f.targets = {at(1, 1.5, 90, 270.0, true), at(2, 1.0, 270, 270.0), at(3, 40, 0)};
  f.range_nm = 2;  // as the page holds it: the far one is beyond
  const TrafficPlotLayout held = TrafficPlotRenderer::layout(rect, f);
  ASSERT_EQ(held.marks.size(), 2u);
  EXPECT_EQ(held.beyond, 1u);
  // Dead ahead: straight above the own ship; dead astern: below.
  EXPECT_NEAR(held.marks[0].at.x(), held.centre.x(), 1e-6);
  // Up on screen is a smaller y, so dead ahead is the centre minus range times px_per_nm, and dead
  // astern is the centre plus it.
  EXPECT_NEAR(held.marks[0].at.y(), held.centre.y() - 1.5 * held.px_per_nm, 1e-6);
  EXPECT_NEAR(held.marks[1].at.y(), held.centre.y() + 1.0 * held.px_per_nm, 1e-6);
  EXPECT_TRUE(rect.contains(QRectF(held.centre.x() - held.radius_px, held.centre.y() - held.radius_px,
                                   2 * held.radius_px, 2 * held.radius_px)));

  const QImage img = render(f);
  const auto pixel = [&](QPointF p) { return img.pixelColor(p.toPoint()); };
  // The day look is checked only by channel thresholds: the alert reddish, the plain target
  // greenish, the own ship cyan.
  const QColor alert = pixel(held.marks[0].at);
  EXPECT_GT(alert.red(), 200);
  EXPECT_LT(alert.green(), 100);
  const QColor plain = pixel(held.marks[1].at);
  EXPECT_GT(plain.green(), 150);
  EXPECT_LT(plain.red(), 150);
  const QColor own = pixel(held.centre);
  EXPECT_GT(own.blue(), 200);
  EXPECT_GT(own.green(), 200);
}

// Night: red on black, no green or blue light anywhere on the plot; sun: black on white. In every
// look the texts read on the disc and the marks stand out from it (the rings stay faint), and an alerting target, a
// plain one and the own ship are drawn in the look's own colours.
TEST_F(TrafficPlotDrawing, EveryLookKeepsItsColoursReadable) {
  TrafficPlotFigure f;
  f.own_sog_kn = 6;
  f.own_cog_deg = 90;
  f.targets = {at(1, 1.5, 90, 270.0, true), at(2, 1.0, 270, 270.0), at(3, 0.5, 180, std::nullopt)};
  f.selected_mmsi = 2;
  f.range_nm = 2;
  const TrafficPlotLayout L = TrafficPlotRenderer::layout(rect, f);
  ASSERT_EQ(L.marks.size(), 3u);
  for (const DisplayTheme theme : {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun}) {
    const std::string name(display_theme_name(theme));
    const TrafficPlotLook& k = TrafficPlotRenderer::look(theme);
    for (const QColor& text : {k.text, k.scale, k.alert_text, k.status})
      EXPECT_GE(contrast_ratio(text, k.disc), 4.5) << name << " text " << text.name().toStdString();
    for (const QColor& mark : {k.own, k.target, k.still, k.alert, k.selected})
      EXPECT_GE(contrast_ratio(mark, k.disc), 3.0) << name << " mark " << mark.name().toStdString();
    EXPECT_NE(k.alert, k.target) << name;

    const QImage img = render(f, k);
    // Exact equality at each mark's centre requires the mark to be painted on top of rings and
    // vectors, with no blending at that pixel.
    EXPECT_EQ(img.pixelColor(L.marks[0].at.toPoint()), k.alert) << name;
    EXPECT_EQ(img.pixelColor(L.marks[1].at.toPoint()), k.target) << name;
    EXPECT_EQ(img.pixelColor(L.centre.toPoint()), k.own) << name;
    EXPECT_EQ(img.pixelColor(2, kSide - 2), k.background) << name;
    if (theme == DisplayTheme::Night) {
      // Any pixel with green or blue above 0x50, or with red below the larger of them, counts as
      // not red; the night plot must have none.
      int not_red = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const QColor c = img.pixelColor(x, y);
          if (c.green() > 0x50 || c.blue() > 0x50 || c.red() < std::max(c.green(), c.blue())) ++not_red;
        }
      EXPECT_EQ(not_red, 0) << "pixels of the night plot that are not a dim red";
    }
  }
  EXPECT_EQ(TrafficPlotRenderer::look(DisplayTheme::Sun).background, QColor(Qt::white));
  EXPECT_EQ(TrafficPlotRenderer::look(DisplayTheme::Sun).text, QColor(Qt::black));
}

// Names of targets close together never lie over one another, over a mark (the own ship's among
// them) nor leave the disc for the bearing scale: the second goes to another side of its mark; a
// lone target's name stays to its right.
TEST_F(TrafficPlotDrawing, NamesOfNearbyTargetsDoNotOverlap) {
  TrafficPlotFigure f;
  f.own_sog_kn = 6;
  f.own_cog_deg = 0;
  // a, b and c lie 3.4 to 3.6 nm out between bearings 162 and 198, close enough for their names to
  // collide; near sits 0.4 nm off the own ship with a long name.
  TrafficPlotTarget a = at(1, 3.40, 162, 150.0), b = at(2, 3.60, 198, 200.0), c = at(3, 3.50, 170, 180.0),
                    lone = at(4, 2.0, 300, 10.0), near = at(5, 0.4, 270, 200.0);
  near.name = "SPIRIT OF THE NORTH";
  a.name = "SEA BREEZE";
  b.name = "SPIRIT OF THE NORTH2";
  c.name = "KER ILIS";
  f.targets = {a, b, c, lone, near};
  f.range_nm = 6;
  const TrafficPlotLayout L = TrafficPlotRenderer::layout(rect, f);
  ASSERT_EQ(L.marks.size(), 5u);
  // Each label box must have all four corners within the disc radius, must not meet any later
  // label, and must not contain any mark or the own ship's centre.
  for (std::size_t i = 0; i < L.marks.size(); ++i) {
    ASSERT_FALSE(L.marks[i].label.isEmpty()) << f.targets[L.marks[i].index].name;
    const QRectF& box = L.marks[i].label;
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      EXPECT_LE(std::hypot(corner.x() - L.centre.x(), corner.y() - L.centre.y()), L.radius_px)
          << f.targets[L.marks[i].index].name << " off the disc, over the bearing scale";
    for (std::size_t j = i + 1; j < L.marks.size(); ++j)
      EXPECT_FALSE(L.marks[i].label.intersects(L.marks[j].label))
          << f.targets[L.marks[i].index].name << " over " << f.targets[L.marks[j].index].name;
    for (const QPointF& mark : {L.centre, L.marks[0].at, L.marks[1].at, L.marks[2].at, L.marks[3].at, L.marks[4].at})
      EXPECT_FALSE(box.contains(mark)) << f.targets[L.marks[i].index].name << " over a mark";
  }
  // marks[3] is the lone target: its label starts right of the mark and is centred on it within a
  // pixel.
  EXPECT_GT(L.marks[3].label.left(), L.marks[3].at.x());
  EXPECT_NEAR(L.marks[3].label.center().y(), L.marks[3].at.y(), 1.0);
}

// A course vector ends at the disc's edge instead of running on over the bearing scale.
TEST_F(TrafficPlotDrawing, VectorsStayOnTheDisc) {
  TrafficPlotFigure f;
  f.own_sog_kn = 6;
  f.own_cog_deg = 0;
  f.targets = {at(1, 1.9, 85, 85.0)};
  // At 30 kn a 3 nm vector covers a tenth of an hour; from 1.9 nm out it would end near 4.9 nm,
  // well past the 2 nm rim.
  f.targets[0].sog_kn = 30;  // a 3 nm vector from 1.9 nm out
  f.range_nm = 2;
  const TrafficPlotLayout L = TrafficPlotRenderer::layout(rect, f);
  const QImage img = render(f);
  const double a = 85 * std::numbers::pi / 180;
  // Screen y grows downward, hence -cos; 4 px beyond the rim must still show the background, while
  // 3 px inside it must show the vector and not the disc colour.
  const QPointF outside = L.centre + QPointF(std::sin(a), -std::cos(a)) * (L.radius_px + 4);
  EXPECT_EQ(img.pixelColor(outside.toPoint()), TrafficPlotRenderer::look(DisplayTheme::Day).background);
  const QPointF inside = L.centre + QPointF(std::sin(a), -std::cos(a)) * (L.radius_px - 3);
  EXPECT_NE(img.pixelColor(inside.toPoint()), TrafficPlotRenderer::look(DisplayTheme::Day).disc);
}

TEST_F(TrafficPlotDrawing, StatusInsteadOfTargets) {
  TrafficPlotFigure f;
  f.status = "No own position";
  f.targets = {at(1, 1, 0)};
  const TrafficPlotLayout L = TrafficPlotRenderer::layout(rect, f);
  // A status replaces the targets: the layout keeps no marks even though a target is given.
  EXPECT_TRUE(L.marks.empty());
  const QImage img = render(f);
  // Nothing cyan at the centre (no own ship), the status written in amber across it.
  const QColor centre = img.pixelColor(L.centre.toPoint());
  // Cyan there would mean the own ship was drawn; the amber search then scans a 20 px band across
  // the centre for the status text.
  EXPECT_FALSE(centre.blue() > 200 && centre.green() > 200);
  bool amber = false;
  for (int x = 0; x < kSide && !amber; ++x)
    for (int y = static_cast<int>(L.centre.y()) - 10; y < L.centre.y() + 10 && !amber; ++y) {
      const QColor c = img.pixelColor(x, y);
      amber = c.red() > 200 && c.green() > 160 && c.blue() < 80;
    }
  EXPECT_TRUE(amber);
}

TEST_F(TrafficPlotDrawing, HoverNamesTheTargetAsPlainText) {
  TrafficPlotFigure f;
  f.own_sog_kn = 5;
  f.own_cog_deg = 0;
  TrafficPlotTarget t = at(7, 1.0, 90, 270.0, true);
  // Markup characters in the name must come out escaped in the tooltip, as the expected entity
  // text shows.
  t.name = "<b>RED</b> & CO";
  t.cpa_nm = 0.12;
  // 5.25 minutes is expected as "5.3" in the tooltip, rounded to one decimal.
  t.tcpa_min = 5.25;
  f.targets = {t};
  f.range_nm = 2;
  const TrafficPlotLayout L = TrafficPlotRenderer::layout(rect, f);
  ASSERT_EQ(L.marks.size(), 1u);
  const TrafficPlotContent content(f);
  // A point 3 px right and 2 px below the mark still hits it, so the hover test allows some
  // distance around each mark.
  const QString tip = content.tooltip_at(rect, L.marks[0].at + QPointF(3, 2));
  EXPECT_TRUE(tip.contains("&lt;b&gt;RED&lt;/b&gt; &amp; CO")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("CPA 0.12 nm in 5.3 min")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("bearing 090")) << tip.toStdString();
  // 100 px up and left of the centre lies far from the only target, which is to the right, so no
  // tooltip is returned.
  EXPECT_TRUE(content.tooltip_at(rect, L.centre + QPointF(-100, -100)).isEmpty());
}

TEST_F(TrafficPlotDrawing, ExportsPngAndSvg) {
  test::TempDir dir;
  TrafficPlotFigure f;
  f.own_sog_kn = 5;
  f.own_cog_deg = 0;
  f.targets = {at(1, 1.0, 45, 200.0, true), at(2, 2.0, 300, 10.0)};
  const TrafficPlotContent content(f);
  for (const char* name : {"plot.png", "plot.svg"}) {
    const QString path = QString::fromStdString((dir.path() / name).string());
    QString error;
    // The same rect is passed as both arguments of `content.draw`, and the title given is the
    // content's own.
    ASSERT_TRUE(save_figure_image(
        path, content.natural_size(), [&](QPainter& p, const QRectF& r) { content.draw(p, r, r); }, content.title(),
        &error))
        << error.toStdString();
  }
  EXPECT_FALSE(QImage(QString::fromStdString((dir.path() / "plot.png").string())).isNull());
  // The PNG must load as an image, and the SVG's text must hold "Traffic Plot".
  EXPECT_NE(test::read_file(dir.path() / "plot.svg").find("Traffic Plot"), std::string::npos);
}

}  // namespace
}  // namespace skv::charts
