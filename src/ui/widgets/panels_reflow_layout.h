#pragma once
// Three panels laid out as a page shows them when the window is wide enough for all of them whole:
// the main panel on the left, the two others one above the other on the right, both columns of
// equal stretch (a column never narrower than its panels' minimum width). In a narrower window
// they reflow instead of being cut: the two right-hand panels side by side on top, the main panel
// below them across the whole width. The top panel keeps its preferred height in both
// arrangements; the bottom panel and, once reflowed, the main panel take the height left.
//
// The panels sit side by side whenever that holds each of them at its minimum size, and reflow
// otherwise; the layout asks its window for the minimum size of the narrower arrangement, so the
// window may be made as small as that one allows. GUI thread only.

#include <QLayout>
#include <QRect>
#include <QSize>

#include <array>

class QWidget;

namespace skv::ui {

class PanelsReflowLayout : public QLayout {
 public:
  explicit PanelsReflowLayout(QWidget* parent = nullptr);
  ~PanelsReflowLayout() override;

  // The panels, each once; they become children of the layout's widget.
  void set_panels(QWidget* main, QWidget* top, QWidget* bottom);
  // True when the last geometry put the main panel beside the others.
  bool side_by_side() const { return side_by_side_; }

  // QLayout: items other than the three panels are refused (deleted).
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

 private:
  enum Panel { kMain, kTop, kBottom, kPanels };
  int gap() const;
  bool complete() const;
  // Whether an area (within the margins) holds every panel side by side at its minimum size.
  bool fits_side_by_side(const QSize& area) const;
  QSize stacked_minimum() const;
  QSize side_minimum() const;

  std::array<QLayoutItem*, kPanels> items_{};
  bool side_by_side_ = true;
};

}  // namespace skv::ui
