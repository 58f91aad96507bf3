/*
 * Picks the format from the path and draws the figure through the callback into a QImage or into
 * an SVG generator whose view box equals the requested size. Writing goes through QSaveFile, so
 * the target is replaced only when commit succeeds.
 */
#include "ui/charts/image_export.h"

#include <QBuffer>
#include <QImage>
#include <QSaveFile>
#include <QSvgGenerator>

namespace skv::charts {

std::optional<ImageFormat> image_format_for(const QString& path) {
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return ImageFormat::Png;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return ImageFormat::Svg;
  return std::nullopt;
}

bool save_figure_image(const QString& path, const QSize& size, const FigureDrawer& draw, const QString& title,
                       QString* error) {
  // Stores the reason only when the caller gave somewhere to put it, and always yields false.
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const std::optional<ImageFormat> format = image_format_for(path);
  if (!format) return fail(QStringLiteral("The file name must end in .png or .svg: %1").arg(path));
  if (size.isEmpty()) return fail(QStringLiteral("The figure has no size"));

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  const QRectF target(0, 0, size.width(), size.height());
  if (*format == ImageFormat::Png) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are undefined, so the image is filled white before drawing.
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      draw(painter, target);
    }
    if (!title.isEmpty()) image.setText(QStringLiteral("Title"), title);
    if (!image.save(&file, "PNG")) {
      // Discards the temporary file and leaves any earlier file at the path as it was.
      file.cancelWriting();
      return fail(QStringLiteral("Cannot encode the PNG image %1").arg(path));
    }
  } else {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(target);
    svg.setResolution(96);
    // The generator writes the title into the XML as it is: a sail named "<b>" would break the file.
    svg.setTitle(title.toHtmlEscaped());
    svg.setDescription(QStringLiteral("Skelvane figure"));
    QPainter painter;
    if (!painter.begin(&svg)) {
      file.cancelWriting();
      return fail(QStringLiteral("Cannot start the SVG image %1").arg(path));
    }
    draw(painter, target);
    painter.end();
  }
  if (!file.commit()) return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  return true;
}

}  // namespace skv::charts
