#pragma once
// Writes a figure to a PNG or SVG file, chosen by the file name's ending (either case). The file
// is written to a temporary file beside it and renamed over the target, so a failure leaves any
// previous file whole.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace skv::charts {

enum class ImageFormat { Png, Svg };

// The format for the path's ending (".png", ".svg", any case), none otherwise.
std::optional<ImageFormat> image_format_for(const QString& path);

// Draws the figure into `target` of a paint device of the given size.
using FigureDrawer = std::function<void(QPainter& painter, const QRectF& target)>;

// Writes the image. title is stored as the SVG's title (and the PNG's "Title" text). Returns
// false with a reason in *error (when given) on an unknown ending or a write failure.
bool save_figure_image(const QString& path, const QSize& size, const FigureDrawer& draw, const QString& title,
                       QString* error);

}  // namespace skv::charts
