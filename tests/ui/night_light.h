#pragma once
// What spoils a crew's night sight on a screenshot of the program.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRgb>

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

inline BrightPixels bright_pixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  BrightPixels out;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      const bool red = g <= 0x50 && b <= 0x50;
      if (red || std::max({r, g, b}) <= 0x8c) continue;
      if (out.count++ == 0) {
        out.first = QPoint(x, y);
        out.colour = QColor(line[x]);
      }
    }
  }
  return out;
}

}  // namespace skv::test
