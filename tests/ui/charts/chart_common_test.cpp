// The common figure layer: geometry conventions, ticks, legends that stay in their space, image files.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <filesystem>

#include "test_support.h"
#include "ui/charts/figure.h"
#include "ui/charts/image_export.h"
#include "ui/charts/legend.h"
#include "ui/charts/ticks.h"

namespace skv::charts {
namespace {

TEST(FigureFrame, FractionsCountFromTheLeftAndTheBottom) {
  const FigureFrame frame(QRectF(0, 0, 1000, 600));
  // Fractions are given in the order left, right, bottom, top. Bottom 0.05 of a 600 px height
  // gives y = 570, and top 1.0 gives y = 0.
  const QRectF axes = frame.axes_rect({0.05, 0.95, 0.05, 1.0});
  EXPECT_DOUBLE_EQ(axes.left(), 50);
  EXPECT_DOUBLE_EQ(axes.right(), 950);
  EXPECT_DOUBLE_EQ(axes.top(), 0);      // top = 1.0 of the height
  EXPECT_DOUBLE_EQ(axes.bottom(), 570);  // bottom = 0.05 from the bottom edge
  // FigureSize is in inches at 100 pixels per inch: 6×6 gives 600×600, and 10×0.5 gives 1000×50.
  EXPECT_EQ((FigureSize{6, 6}.pixels()), QSize(600, 600));
  EXPECT_EQ((FigureSize{10, 0.5}.pixels()), QSize(1000, 50));
  // Text keeps its size in points whatever the figure is stretched to.
  EXPECT_EQ(frame.font({"DejaVu Sans", 11}).pixelSize(), FigureFrame(QRectF(0, 0, 300, 200)).font({"DejaVu Sans", 11}).pixelSize());
  // Fits 11 points at 100 pixels per inch (about 15.3 px), rounded to 15.
  EXPECT_EQ(frame.font({"DejaVu Sans", 11}).pixelSize(), 15);
}

TEST(Ticks, RoundStepsCoverTheRange) {
  struct Case {
    double lo, hi;
    int max;
    std::vector<double> want;
  };
  // The maximum count is a target, not a cap. 0..8.3 takes step 2 and extends to 10 (six ticks),
  // and -3..7 widens to -4..8 (seven ticks).
  const std::vector<Case> cases{
      {0, 8.3, 5, {0, 2, 4, 6, 8, 10}},
      {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {0, 100, 4, {0, 25, 50, 75, 100}},
      {-3, 7, 5, {-4, -2, 0, 2, 4, 6, 8}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = nice_ticks(c.lo, c.hi, c.max);
    ASSERT_EQ(got.size(), c.want.size()) << c.lo << ".." << c.hi;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.lo << ".." << c.hi;
  }
  // A flat range is widened around its value.
  const std::vector<double> flat = nice_ticks(5, 5, 5);
  ASSERT_GE(flat.size(), 2u);
  EXPECT_LT(flat.front(), 5);
  EXPECT_GT(flat.back(), 5);
  // A NaN bound still yields ticks, using the default maximum count.
  EXPECT_FALSE(nice_ticks(std::nan(""), 1.0).empty());
  // Step 0.25 gives "0.25 kt", and whole values print without decimals, as in "10".
  const auto labelled = numeric_ticks(0, 1, 4, " kt");
  EXPECT_EQ(labelled[1].label, "0.25 kt");
  EXPECT_EQ(numeric_ticks(0, 10, 5).back().label, "10");
}

TEST(Legend, StaysInsideItsSpaceAndSaysWhatItLeavesOut) {
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  std::vector<LegendEntry> entries;
  // 600 labelled entries cannot all fit in a 200×560 space, so some must be hidden.
  for (int i = 0; i < 600; ++i) entries.push_back({QString("Main+J%1 - %2.0 kt").arg(i % 20).arg(i % 30), Qt::red});
  const QRectF space(400, 20, 200, 560);
  const LegendLayout l = layout_legend(entries, font, space.topLeft(), space, 2.5);
  EXPECT_TRUE(space.contains(l.box)) << l.box.width() << "x" << l.box.height();
  EXPECT_GT(l.shown, 10);
  // Every entry is counted exactly once, as either shown or hidden.
  EXPECT_EQ(l.shown + l.hidden, 600);
  EXPECT_GT(l.hidden, 0);

  // A few entries fit whole, in one column.
  const std::vector<LegendEntry> few(entries.begin(), entries.begin() + 3);
  const LegendLayout small = layout_legend(few, font, space.topLeft(), space, 2.5);
  EXPECT_EQ(small.shown, 3);
  EXPECT_EQ(small.hidden, 0);
  EXPECT_EQ(small.columns, 1);
  // The box is anchored at the given top-left point.
  EXPECT_EQ(small.box.topLeft(), space.topLeft());

  // With room across, more columns instead of leaving entries out.
  const QRectF wide(0, 0, 1400, 200);
  // Thirty entries in a short, wide space spread into several columns with none hidden.
  const LegendLayout cols = layout_legend(std::vector<LegendEntry>(entries.begin(), entries.begin() + 30), font,
                                          wide.topLeft(), wide, 2.5);
  EXPECT_GT(cols.columns, 1);
  EXPECT_EQ(cols.hidden, 0);
  EXPECT_TRUE(wide.contains(cols.box));
}

TEST(ImageExport, FormatByEndingAndWholeFiles) {
  test::TempDir dir;
  const auto draw = [](QPainter& p, const QRectF& r) { p.fillRect(r, QColor("#4285F4")); };
  QString error;

  // An upper-case ".PNG" ending is still recognised as PNG.
  const QString png = QString::fromStdString(dir.file("figure.PNG"));
  ASSERT_TRUE(save_figure_image(png, QSize(120, 80), draw, "T", &error)) << error.toStdString();
  const QImage img(png);
  ASSERT_EQ(img.size(), QSize(120, 80));
  // The centre pixel shows that the draw callback filled the whole requested size.
  EXPECT_EQ(img.pixelColor(60, 40), QColor("#4285F4"));

  const QString svg = QString::fromStdString(dir.file("figure.svg"));
  ASSERT_TRUE(save_figure_image(svg, QSize(120, 80), draw, "My <title>", &error)) << error.toStdString();
  const std::string text = test::read_file(svg.toStdString());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("My &lt;title&gt;"), std::string::npos) << text.substr(0, 600);  // text, not markup

  // An unsupported ending fails, the error names the accepted endings, and no file is created.
  EXPECT_FALSE(save_figure_image(QString::fromStdString(dir.file("figure.jpg")), QSize(10, 10), draw, "", &error));
  EXPECT_TRUE(error.contains(".png or .svg"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("figure.jpg")));

  // A folder that does not exist: a failure, and no stray file.
  EXPECT_FALSE(save_figure_image(QString::fromStdString(dir.file("missing/figure.png")), QSize(10, 10), draw, "", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace skv::charts
