/*
 * Shows one shared FigureContent across the widget's whole area and draws it through a
 * FigureDrawCache that is kept between paints and between contents. Tooltips are asked of the
 * figure at the cursor's position. The context menu offers an image export. save_image picks a
 * starting file name from the title, asks for a path, adds an extension when the name has no known
 * one, and writes a snapshot of the current content at the canvas's size. It then reports success
 * or failure in a message box.
 */
#include "ui/widgets/figure_canvas.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

#include "ui/charts/chart_theme.h"
#include "ui/charts/image_export.h"
#include "ui/message_box.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// A file name from the figure's title: letters, digits, '-' and '_' only.
QString file_stem(const QString& title) {
  // At most the first 60 characters are used; example: "Polar: J1 / 12kt" becomes
  // "Polar__J1___12kt", and after the loop below collapses the runs it is "Polar_J1_12kt".
  QString out;
  for (const QChar c : title.left(60)) out += c.isLetterOrNumber() || c == '-' ? c : QChar('_');
  while (out.contains("__")) out.replace("__", "_");
  out = out.trimmed();
  // A title with nothing usable, such as "***" (reduced to "_"), or an empty title falls back to
  // "figure".
  return out.isEmpty() || out == "_" ? QStringLiteral("figure") : out;
}

}  // namespace

FigureCanvas::FigureCanvas(std::shared_ptr<const charts::FigureContent> content, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // The widget declares that it paints every pixel, so Qt skips clearing the background;
  // paintEvent must fill the area even when there is no content.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Every figure is drawn in the charts' look of the current theme: a change repaints it.
  theme::on_change(this, [this] { update(); });
  set_content(std::move(content));
}

void FigureCanvas::set_content(std::shared_ptr<const charts::FigureContent> content) {
  content_ = std::move(content);
  setAccessibleName(content_ ? content_->title() : QString());
  setAccessibleDescription(content_ ? content_->description() : QString());
  update();
}

void FigureCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (!content_) {
    // With no content, the dirty area is filled with the chart theme's figure background so
    // nothing stale shows through.
    p.fillRect(event->rect(), charts::default_chart_theme().figure_background);
    return;
  }
  p.setClipRect(event->rect());
  // The whole widget rectangle is passed as the drawing target and the dirty rectangle as the part
  // that must be redrawn, so the cache can limit the work.
  content_->draw_cached(p, QRectF(rect()), QRectF(event->rect()), draw_cache_);
}

bool FigureCanvas::event(QEvent* event) {
  // Only tooltip events are handled here; every other event goes to QWidget.
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString text = content_ ? content_->tooltip_at(QRectF(rect()), QPointF(help->pos())) : QString();
  // An empty text, including every case with no content, hides any tooltip already shown.
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, this);
  }
  // The tooltip event counts as handled in both branches.
  return true;
}

QMenu* FigureCanvas::build_context_menu() {
  auto* menu = new QMenu(this);
  QAction* save = menu->addAction(QStringLiteral("Save image…"));
  // The action stays in the menu but is disabled when there is nothing to save.
  save->setEnabled(content_ != nullptr);
  connect(save, &QAction::triggered, this, [this] { save_image(); });
  return menu;
}

void FigureCanvas::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = build_context_menu();
  // The menu is deleted when it closes, because a new one is built on every request.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

std::optional<QString> FigureCanvas::save_image() {
  if (!content_) return std::nullopt;
  const QString png_filter = QStringLiteral("PNG Image (*.png)");
  const QString svg_filter = QStringLiteral("SVG Image (*.svg)");
  QString chosen_filter;
  // Starts in the chosen image folder, or in the home folder when none is set, with the title's
  // stem and ".png".
  const QString start = QDir(image_folder_.isEmpty() ? QDir::homePath() : image_folder_)
                            .filePath(file_stem(content_->title()) + QStringLiteral(".png"));
  std::optional<QString> path =
      choose_save_file(this, QStringLiteral("Save Image"), start, png_filter + QStringLiteral(";;") + svg_filter,
                       &chosen_filter);
  // A cancelled dialog or an empty path returns without writing anything.
  if (!path || path->isEmpty()) return std::nullopt;
  // A name without a known ending takes the one of the chosen filter.
  if (!charts::image_format_for(*path)) *path += chosen_filter == svg_filter ? QStringLiteral(".svg") : QStringLiteral(".png");

  // What the crew sees: the figure at the canvas's size.
  const std::shared_ptr<const charts::FigureContent> content = content_;
  QString error;
  // A canvas with an empty size, such as one not yet shown, is saved at the figure's natural size;
  // the draw call passes the target as the dirty rectangle too, so the whole figure is drawn
  // without the cache.
  const bool ok = charts::save_figure_image(
      *path, size().isEmpty() ? content->natural_size() : size(),
      [content](QPainter& p, const QRectF& target) { content->draw(p, target, target); }, content->title(), &error);
  if (!ok) {
    // Failure returns nullopt after the warning; only a successful write returns the path.
    show_warning(this, QStringLiteral("Error"), QStringLiteral("Failed to save image: ") + error);
    return std::nullopt;
  }
  show_information(this, QStringLiteral("Success"), QStringLiteral("Image saved to ") + *path);
  return path;
}

}  // namespace skv::ui
