#include "ui/splash_screen.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "test_support.h"

namespace skv::ui {
namespace {

// The splash as it appears on screen: the logo, the message and the bar painted over it.
QImage rendered(SplashScreenImpl& splash) {
  QImage shot(splash.size(), QImage::Format_ARGB32);
  shot.fill(Qt::black);
  splash.render(&shot);
  return shot;
}

bool near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of one colour in a band of rows, within [x0, x1).
int count_in(const QImage& img, int y0, int y1, int x0, int x1, QColor colour) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += near(img.pixelColor(x, y), colour) ? 1 : 0;
  return n;
}

TEST(SplashScreen, LargeLogoIsScaledToFitKeepingItsPicture) {
  test::TempDir dir;
  QImage big(1200, 400, QImage::Format_RGB32);
  big.fill(Qt::blue);
  ASSERT_TRUE(big.save(QString::fromStdString(dir.file("logo.png"))));
  SplashScreenImpl splash(QString::fromStdString(dir.file("logo.png")));
  EXPECT_EQ(splash.pixmap().size(), QSize(600, 200));
  EXPECT_EQ(splash.pixmap().toImage().pixelColor(300, 50), QColor(Qt::blue));
}

TEST(SplashScreen, SmallLogoKeepsItsSize) {
  test::TempDir dir;
  QImage small(300, 120, QImage::Format_RGB32);
  small.fill(Qt::red);
  ASSERT_TRUE(small.save(QString::fromStdString(dir.file("logo.png"))));
  SplashScreenImpl splash(QString::fromStdString(dir.file("logo.png")));
  EXPECT_EQ(splash.pixmap().size(), QSize(300, 120));
}

TEST(SplashScreen, MissingLogoGivesADarkCardWithTheBarAtZero) {
  test::TempDir dir;
  SplashScreenImpl plain(QString::fromStdString(dir.file("missing.png")));
  const QImage card = plain.pixmap().toImage();
  EXPECT_EQ(card.size(), QSize(600, 200));
  EXPECT_EQ(card.pixelColor(10, 10), QColor("#1a1a1a"));
  EXPECT_EQ(card.pixelColor(590, 190), QColor("#1a1a1a"));
  EXPECT_EQ(plain.progress_bar()->value(), 0);
}

TEST(SplashScreen, ProgressPaintsTheBarAndKeepsTheMessageWhenGivenNone) {
  SplashScreenImpl splash(QString{});
  const QImage before = rendered(splash);
  const QColor white(Qt::white), chunk("#4CAF50");
  const int w = before.width(), h = before.height();
  // Nothing written at the top yet, and no progress chunk in the bar.
  EXPECT_EQ(count_in(before, 0, 40, 0, w, white), 0);
  EXPECT_EQ(count_in(before, h - 40, h, 0, w, chunk), 0);

  splash.set_progress(10, "Initializing application...");
  splash.set_progress(50);
  EXPECT_EQ(splash.progress(), 50);
  EXPECT_EQ(splash.progress_bar()->value(), 50);
  EXPECT_EQ(splash.current_message(), "Initializing application...");

  const QImage after = rendered(splash);
  // The message, in white along the top edge.
  EXPECT_GT(count_in(after, 0, 40, 0, w, white), 20);
  // The bar along the bottom edge: filled on its left half only.
  EXPECT_GT(count_in(after, h - 40, h, 0, w / 2 - 40, chunk), 50);
  EXPECT_EQ(count_in(after, h - 40, h, w / 2 + 40, w, chunk), 0);
  // The card itself is untouched in the middle.
  EXPECT_EQ(after.pixelColor(w / 2, h / 2), QColor("#1a1a1a"));
}

}  // namespace
}  // namespace skv::ui
