#pragma once
// Draws the Sailect grid as two figures: the header (10 x 0.5 inches: "TWA / TWS" and the wind
// speeds) and the body (10 x 6 inches: one row per angle, the angle cell styled like the header,
// then the winning speeds on their configuration's colour at the theme's opacity (0.7 by day); a weak cell, of fewer
// samples than the grid's threshold, in grey instead). Both tables fill the
// drawing area from 0.05 to 0.95 of the width and from 0.05 to 1.0 of the height, with the same
// column fractions, so header and body columns line up when both have the same width.
//
// Text is 11 points of Arial (or the system's substitute) and shrinks only when a column or a row
// is too small to hold it; cell padding is a fraction of the font height. Stateless.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <utility>

#include "ui/charts/chart_theme.h"
#include "ui/charts/figure.h"
#include "ui/charts/sailect_table.h"

namespace skv::charts {

inline constexpr FigureSize kSailectHeaderFigure{10.0, 0.5};
inline constexpr FigureSize kSailectBodyFigure{10.0, 6.0};
inline constexpr AxesFractions kSailectAxes{0.05, 0.95, 0.05, 1.0};

// Where a cell of the header (row -1) or the body (row >= 0) lies; col 0 is the angle column.
QRectF sailect_cell_rect(const QRectF& target, const SailectGrid& grid, int row, int col);
// The body's data cell (angle row, wind-speed column) at a point, if any.
std::optional<std::pair<std::size_t, std::size_t>> sailect_data_cell_at(const QRectF& target, const SailectGrid& grid,
                                                                        const QPointF& at);
// Background and text colour of weak cells.
QColor sailect_weak_background(const ChartTheme& theme = default_chart_theme());
QColor sailect_weak_text(const ChartTheme& theme = default_chart_theme());

void draw_sailect_header(QPainter& painter, const QRectF& target, const SailectGrid& grid,
                         const ChartTheme& theme = default_chart_theme());

// exposed: when given, only the rows that intersect it are drawn (a tall body in a scroll area
// repaints only what is visible).
void draw_sailect_body(QPainter& painter, const QRectF& target, const SailectGrid& grid,
                       const QRectF* exposed = nullptr, const ChartTheme& theme = default_chart_theme());

// One sentence for assistive technology.
QString describe_sailect_grid(const SailectGrid& grid);

}  // namespace skv::charts
