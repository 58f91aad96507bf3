/*
 * Tests the ballast chart. layout_ballast_chart places the bars, percentage labels, tick names and
 * legend inside a target rectangle, and draw_ballast_chart paints the same model with a QPainter.
 * Layout results are checked against a CartesianAxes built from the layout's own x range and y
 * maximum. Bars must therefore sit where those axes map tank index and litres. The file also
 * checks the text description and PNG and SVG export.
 */
#include "ui/charts/ballast_chart_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "test_support.h"
#include "ui/charts/cartesian_axes.h"
#include "ui/charts/image_export.h"

namespace skv::charts {
namespace {

BallastChartModel four_tanks() {
  // Each tank is name, capacity, volume, percentage. Port is empty, so its volume bar has no
  // height, and Aft is full.
  return {{{"Forward", 300, 75, 25}, {"Aft", 200, 200, 100}, {"Port", 150, 0, 0}, {"Starboard", 150, 112.5, 75}}};
}

QImage render(const BallastChartModel& m, QSize size = ballast_chart_pixels()) {
  QImage img(size, QImage::Format_ARGB32);
  // The image is filled black first, so any white pixel comes from the chart itself.
  img.fill(Qt::black);
  QPainter p(&img);
  draw_ballast_chart(p, QRectF(QPointF(0, 0), QSizeF(size)), m);
  return img;
}

TEST(BallastChart, NaturalSizeIsFiveByFourInches) { EXPECT_EQ(ballast_chart_pixels(), QSize(500, 400)); }

TEST(BallastChart, NoTankIsABlankFigure) {
  const QImage img = render({});
  // Samples every seventh pixel in each direction.
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
  EXPECT_TRUE(layout_ballast_chart({}, QRectF(0, 0, 500, 400)).capacity_bars.empty());
}

TEST(BallastChart, BarsPercentagesAndLegendInPlace) {
  const BallastChartModel m = four_tanks();
  const QRectF target(0, 0, 500, 400);
  const BallastChartLayout L = layout_ballast_chart(m, target);
  ASSERT_EQ(L.capacity_bars.size(), 4u);
  EXPECT_TRUE(target.contains(L.axes));
  EXPECT_GT(L.axes.height(), 0.4 * target.height());
  // The y range starts at 0, so every bar rises from the bottom of the axes.
  const CartesianAxes axes(L.axes, L.x_min, L.x_max, 0.0, L.y_max);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& t = m.tanks[i];
    const QRectF& cap = L.capacity_bars[i];
    const QRectF& vol = L.volume_bars[i];
    // Same place and width, from the axis up to capacity and volume.
    EXPECT_NEAR(cap.center().x(), axes.map_x(static_cast<double>(i)), 1e-6);
    EXPECT_NEAR(cap.width(), axes.map_x(kBallastBarWidth) - axes.map_x(0), 1e-6);
    EXPECT_EQ(cap.left(), vol.left());
    EXPECT_NEAR(cap.bottom(), L.axes.bottom(), 1e-6);
    EXPECT_NEAR(cap.top(), axes.map_y(t.capacity), 1e-6);
    EXPECT_NEAR(vol.top(), axes.map_y(t.volume), 1e-6);
    // The percentage sits on the line 5 L above the water, centred, inside the axes.
    EXPECT_EQ(L.percent_texts[i], ballast_percent_text(t.percentage));
    // Label positions are allowed one pixel of rounding.
    EXPECT_NEAR(L.percent_boxes[i].bottom(), axes.map_y(t.volume + kBallastLabelLift), 1.0);
    EXPECT_NEAR(L.percent_boxes[i].center().x(), cap.center().x(), 1.0);
    EXPECT_GE(L.percent_boxes[i].top(), L.axes.top());
  }
  // Aft holds 200 of 200 L, so its label reads "100.0%".
  EXPECT_EQ(L.percent_texts[1], "100.0%");
  ASSERT_TRUE(L.legend);
  EXPECT_TRUE(L.axes.contains(L.legend->box));
  EXPECT_EQ(L.legend->shown, 2);

  // Pixels: water blue inside the volume bar, grey above it in the capacity bar.
  const QImage img = render(m);
  const QRectF vol = L.volume_bars[0];
  const QRectF cap = L.capacity_bars[0];
  EXPECT_EQ(img.pixelColor(vol.center().toPoint()), QColor("#ADD8E6"));
  // For Forward (75 of 300 L), the point halfway between the capacity top and the water top lies
  // in the capacity bar only.
  EXPECT_EQ(img.pixelColor(QPointF(cap.center().x(), (cap.top() + vol.top()) / 2).toPoint()), QColor("#D3D3D3"));
}

TEST(BallastChart, LongNamesAreShortenedAndTheAxesStayUsable) {
  BallastChartModel m = four_tanks();
  // A 300-character name must be cut to end in an ellipsis (U+2026). The axes must still keep more
  // than 100 px of height and a positive left margin.
  m.tanks[0].name = std::string(300, 'W');
  const BallastChartLayout L = layout_ballast_chart(m, QRectF(0, 0, 500, 400));
  EXPECT_LT(L.tick_names[0].size(), 300);
  EXPECT_TRUE(L.tick_names[0].endsWith(QChar(0x2026)));
  EXPECT_GT(L.axes.height(), 100.0);
  EXPECT_GT(L.axes.left(), 0.0);
}

TEST(BallastChart, DescriptionAndFiles) {
  EXPECT_EQ(describe_ballast_chart({}), "No ballast tanks.");
  // The tank name is used verbatim, with no escaping, and litres are printed with one decimal.
  EXPECT_EQ(describe_ballast_chart({{{"Keel <b>", 100, 33.7, 33.7}}}),
            "Volume and capacity of each ballast tank: Keel <b>: 33.7 L of 100.0 L (33.7%).");
  test::TempDir dir;
  for (const char* name : {"ballast.png", "ballast.svg"}) {
    const QString path = QString::fromStdString((dir.path() / name).string());
    QString error;
    ASSERT_TRUE(save_figure_image(
        path, ballast_chart_pixels(),
        [](QPainter& p, const QRectF& r) { draw_ballast_chart(p, r, four_tanks()); }, "Ballast Status", &error))
        << error.toStdString();
    // A size above 1000 bytes shows that real figure content was written, not just a header.
    EXPECT_GT(std::filesystem::file_size(dir.path() / name), 1000u) << name;
  }
}

}  // namespace
}  // namespace skv::charts
