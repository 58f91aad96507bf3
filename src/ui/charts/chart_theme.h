#pragma once
// The look every chart shares, one per display theme (core/display_settings.h):
//   day    dark text on a light figure, the program's first look, chosen to read at a glance on a
//          10-inch tablet in daylight;
//   night  red on black, no brighter than it needs to be: a white figure in a dark cabin blinds
//          the crew for minutes;
//   sun    black on white with heavier lines and darker series, the highest contrast.
// Anti-aliased lines of at least 2 px and a sans-serif face in sizes that stay legible at arm's
// length. A chart takes these values instead of its own, so that the polar diagram, the ballast
// chart and the percent-of-target graph look like one program, and a chart of a later page
// follows the theme by drawing with the theme it is given.

#include <QColor>

#include "core/display_settings.h"
#include "ui/charts/figure.h"

namespace skv::charts {

struct ChartTheme {
  DisplayTheme look = DisplayTheme::Day;
  QColor figure_background{0xFF, 0xFF, 0xFF};
  QColor axes_background{0xF5, 0xF7, 0xFA};
  QColor text{0x21, 0x21, 0x21};
  QColor muted_text{0x61, 0x61, 0x61};
  QColor axis_line{0x42, 0x42, 0x42};
  QColor grid_line{0xC8, 0xCD, 0xD2};
  QColor legend_background{0xFF, 0xFF, 0xFF, 0xF0};
  QColor legend_border{0x9E, 0x9E, 0x9E};
  // A chart's own single line and title (the live graph's cyan), and its reference line (the
  // red 100 % line).
  QColor accent{0x00, 0xE5, 0xFF};
  QColor reference_line{0xFF, 0x00, 0x00, 0xCC};
  // Tables drawn as figures (the Sailect grid): header cells, their edges and text; data cells'
  // edges, the background of an empty cell, the text over a configuration's colour (laid at
  // table_cell_opacity over the figure's background), and the greyed weak cells.
  QColor table_header_background{0x1A, 0x73, 0xE8};
  QColor table_header_edge{0x0D, 0x47, 0xA1};
  QColor table_header_text{0xFF, 0xFF, 0xFF};
  QColor table_edge{0xDD, 0xDD, 0xDD};
  QColor table_empty_background{0xF8, 0xF9, 0xFA};
  QColor table_cell_text{0x00, 0x00, 0x00};
  QColor table_weak_background{0xD6, 0xD8, 0xDB};
  QColor table_weak_text{0x49, 0x50, 0x57};
  double table_cell_opacity = 0.7;

  FontStyle title_font{QStringLiteral("DejaVu Sans"), 14.0, true, false};
  FontStyle axis_label_font{QStringLiteral("DejaVu Sans"), 11.0, false, false};
  FontStyle tick_font{QStringLiteral("DejaVu Sans"), 10.0, false, false};
  FontStyle legend_font{QStringLiteral("DejaVu Sans"), 9.5, false, false};

  double data_line_px = 2.5;  // never below kMinDataLinePx
  double axis_line_px = 1.5;
  double grid_line_px = 1.0;
  Qt::PenStyle grid_style = Qt::SolidLine;  // the live graph's grid is dashed
  bool operator==(const ChartTheme&) const = default;

  // A data colour (a sail configuration's, a bar's) as this look shows it: unchanged by day;
  // dimmed at night (greys turn dark red: grey light is white light); darkened in the sun until it
  // stands out from white at 3:1.
  QColor data_colour(const QColor& colour) const;
};

inline constexpr double kMinDataLinePx = 2.0;

// The chart look of a display theme.
const ChartTheme& chart_theme(DisplayTheme look);

// The look charts take when none is passed: the program's current one (day until the window
// switches it; a program without a window, the command-line tool, always draws by day).
const ChartTheme& default_chart_theme();
DisplayTheme current_chart_look();
// GUI thread: the window's theme switch. Canvases repaint themselves afterwards.
void set_current_chart_look(DisplayTheme look);

// WCAG 2 relative luminance and contrast ratio (1 to 21) of two opaque colours.
double relative_luminance(const QColor& c);
double contrast_ratio(const QColor& a, const QColor& b);
// `top` laid over `bottom` at top's alpha.
QColor blend_over(const QColor& top, const QColor& bottom);

}  // namespace skv::charts
