#pragma once
// A widget that shows one figure (charts/figure_content.h), stretched to its size, and offers
// "Save image…" in its context menu (PNG or SVG by the file name, at the canvas's size). Its
// accessible name is the figure's title and its description says what the figure shows.
// Takes keyboard focus on click and tab, so the menu key reaches the context menu. GUI thread only.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/charts/figure_content.h"

class QMenu;

namespace skv::ui {

class FigureCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit FigureCanvas(std::shared_ptr<const charts::FigureContent> content = nullptr, QWidget* parent = nullptr);

  // Replaces what the canvas shows and repaints it.
  void set_content(std::shared_ptr<const charts::FigureContent> content);
  const std::shared_ptr<const charts::FigureContent>& content() const { return content_; }
  // What the canvas keeps between paints (for tests).
  const charts::FigureDrawCache* draw_cache() const { return draw_cache_.get(); }

  // Where "Save image…" starts.
  void set_image_folder(const QString& folder) { image_folder_ = folder; }
  // Asks for a file and writes the figure (the context menu's action). Returns the path written.
  std::optional<QString> save_image();
  // The context menu (for tests and keyboard users).
  QMenu* build_context_menu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Tooltips come from the figure (a Sailect cell's details).
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::shared_ptr<const charts::FigureContent> content_;
  // Kept across contents: a filter change repaints the lines over the previous background.
  std::unique_ptr<charts::FigureDrawCache> draw_cache_;
  QString image_folder_;
};

}  // namespace skv::ui
