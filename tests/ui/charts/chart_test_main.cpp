#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

// A GUI application without widgets: the renderers must draw (text included) with QtGui alone,
// as the command-line plot does.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
