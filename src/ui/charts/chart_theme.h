#pragma once
// The look every chart shares, chosen to read at a glance on a 10-inch tablet in daylight: dark
// text on a light figure, anti-aliased lines of at least 2 px, a sans-serif face in sizes that stay
// legible at arm's length. A chart takes these values instead of its own, so that the polar
// diagram, the ballast chart and the percent-of-target graph look like one program.

#include <QColor>

#include "ui/charts/figure.h"

namespace skv::charts {

struct ChartTheme {
  QColor figure_background{0xFF, 0xFF, 0xFF};
  QColor axes_background{0xF5, 0xF7, 0xFA};
  QColor text{0x21, 0x21, 0x21};
  QColor muted_text{0x61, 0x61, 0x61};
  QColor axis_line{0x42, 0x42, 0x42};
  QColor grid_line{0xC8, 0xCD, 0xD2};
  QColor legend_background{0xFF, 0xFF, 0xFF, 0xF0};
  QColor legend_border{0x9E, 0x9E, 0x9E};

  FontStyle title_font{QStringLiteral("DejaVu Sans"), 14.0, true, false};
  FontStyle axis_label_font{QStringLiteral("DejaVu Sans"), 11.0, false, false};
  FontStyle tick_font{QStringLiteral("DejaVu Sans"), 10.0, false, false};
  FontStyle legend_font{QStringLiteral("DejaVu Sans"), 9.5, false, false};

  double data_line_px = 2.5;  // never below kMinDataLinePx
  double axis_line_px = 1.5;
  double grid_line_px = 1.0;
  Qt::PenStyle grid_style = Qt::SolidLine;  // the live graph's grid is dashed
  bool operator==(const ChartTheme&) const = default;
};

inline constexpr double kMinDataLinePx = 2.0;

const ChartTheme& default_chart_theme();

}  // namespace skv::charts
