#pragma once
// Text on figures: titles, axis labels, tick labels. Always plain text: names that come from
// files (sail configurations, tank names) are never interpreted as markup.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "ui/charts/chart_theme.h"
#include "ui/charts/figure.h"

namespace skv::charts {

// The rectangle the text occupies when its anchor point is placed by the alignment: AlignLeft
// puts the anchor on the text's left edge, AlignRight on its right edge, AlignHCenter in the
// middle; AlignTop / AlignBottom / AlignVCenter likewise vertically.
QRectF text_box(const QFont& font, const QString& text, const QPointF& anchor, Qt::Alignment alignment);

// Draws one line of text at the anchor (see text_box) and returns the rectangle it covers.
QRectF draw_text(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                 const QPointF& anchor, Qt::Alignment alignment);

// Draws the text rotated a quarter turn counter-clockwise (a y-axis label), centred on the anchor.
QRectF draw_vertical_text(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                          const QPointF& anchor);

// Height a title needs when wrapped to the width (at most max_lines; the last line is elided).
double title_height(const QFont& font, const QString& text, double width, int max_lines = 3);

// Draws the title wrapped to the rectangle's width, centred, from its top; returns the rectangle
// covered (height as title_height).
QRectF draw_title(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                  const QRectF& area, int max_lines = 3);

}  // namespace skv::charts
