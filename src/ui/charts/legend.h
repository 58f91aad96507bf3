#pragma once
// A legend box: one row per entry (a short line, or a bar swatch, in the entry's colour, then its
// label), placed by
// one of its corners and kept within the space it is given. When the entries do not fit, it uses
// more columns while the width allows, then shows as many as fit and a last row "+N more", so a
// legend never spills over the axes or off the figure.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

#include "ui/charts/chart_theme.h"

namespace skv::charts {

// What stands for an entry: a line for a series drawn as a line, a filled swatch for bars.
enum class LegendMark { Line, Bar };

struct LegendEntry {
  QString label;
  QColor color;
  LegendMark mark = LegendMark::Line;
};

struct LegendLayout {
  QRectF box;              // the whole legend, border included
  int columns = 1;
  int rows = 0;            // rows per column
  int shown = 0;           // entries drawn
  int hidden = 0;          // entries summarised by the "+N more" row
  double row_height = 0;
  double column_width = 0;
};

// Lays the legend out with its upper-left corner at `upper_left`, within `available` (a rectangle
// that contains upper_left; the legend never leaves it). Labels wider than a column are elided.
LegendLayout layout_legend(const std::vector<LegendEntry>& entries, const QFont& font, const QPointF& upper_left,
                           const QRectF& available, double line_px);

void draw_legend(QPainter& painter, const LegendLayout& layout, const std::vector<LegendEntry>& entries,
                 const QFont& font, const ChartTheme& theme, double line_px);

}  // namespace skv::charts
