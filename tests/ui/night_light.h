#pragma once
// What spoils a crew's night sight on a screenshot of the program.

#include <QColor>
#include <QImage>
#include <QPoint>

#include <algorithm>

namespace skv::test {

// The pixels that give white, yellow, green or blue light: neither a red (as the night palette
// and the charts' night look make every text and line) nor a colour dimmed to little more than
// half its light (how the charts show their data at night).
struct BrightPixels {
  int count = 0;
  QPoint first;
  QColor colour;
};

inline BrightPixels bright_pixels(const QImage& image) {
  BrightPixels out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool red = c.green() <= 0x50 && c.blue() <= 0x50;
      if (red || std::max({c.red(), c.green(), c.blue()}) <= 0x8c) continue;
      if (out.count++ == 0) {
        out.first = QPoint(x, y);
        out.colour = c;
      }
    }
  return out;
}

}  // namespace skv::test
