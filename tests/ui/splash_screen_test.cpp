#include "ui/splash_screen.h"

#include <gtest/gtest.h>

#include <QImage>

#include "test_support.h"

namespace skv::ui {
namespace {

TEST(SplashScreen, LargeLogoIsScaledToFitAndMissingLogoStillShowsTheBar) {
  test::TempDir dir;
  QImage big(1200, 400, QImage::Format_RGB32);
  big.fill(Qt::blue);
  ASSERT_TRUE(big.save(QString::fromStdString(dir.file("logo.png"))));
  SplashScreenImpl splash(QString::fromStdString(dir.file("logo.png")));
  EXPECT_EQ(splash.pixmap().size(), QSize(600, 200));

  SplashScreenImpl plain(QString::fromStdString(dir.file("missing.png")));
  EXPECT_FALSE(plain.pixmap().isNull());
  EXPECT_EQ(plain.progress_bar()->value(), 0);
}

TEST(SplashScreen, ProgressKeepsTheMessageWhenGivenNone) {
  SplashScreenImpl splash(QString{});
  splash.set_progress(10, "Initializing application...");
  splash.set_progress(20);
  EXPECT_EQ(splash.progress(), 20);
  EXPECT_EQ(splash.progress_bar()->value(), 20);
  EXPECT_EQ(splash.current_message(), "Initializing application...");
  QImage shot(splash.size(), QImage::Format_ARGB32);
  splash.render(&shot);  // painting the bar into the splash must not fail
  EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace skv::ui
