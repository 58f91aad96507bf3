/*
 * Lays out three widgets in one of two arrangements, chosen again on each setGeometry: main on the
 * left with top over bottom on the right, or top beside bottom above a full-width main. The items
 * sit in a fixed array by role, and the QLayout item list (count, itemAt, takeAt) walks that array
 * skipping empty slots. Sizing and placement do nothing until all three slots are filled.
 */
#include "ui/widgets/panels_reflow_layout.h"

#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace skv::ui {

PanelsReflowLayout::PanelsReflowLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its QWidgetItems; deleting them leaves the widgets, which are children of the
// parent widget.
PanelsReflowLayout::~PanelsReflowLayout() {
  for (QLayoutItem*& item : items_) {
    delete item;
    item = nullptr;
  }
}

void PanelsReflowLayout::set_panels(QWidget* main, QWidget* top, QWidget* bottom) {
  QWidget* panels[kPanels] = {main, top, bottom};
  for (int i = 0; i < kPanels; ++i) {
    delete items_[static_cast<std::size_t>(i)];
    addChildWidget(panels[i]);
    items_[static_cast<std::size_t>(i)] = new QWidgetItem(panels[i]);
  }
  invalidate();
}

// Anything added through the QLayout interface is deleted at once, so only set_panels places
// widgets.
void PanelsReflowLayout::addItem(QLayoutItem* item) { delete item; }

int PanelsReflowLayout::count() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const QLayoutItem* i) { return i; }));
}

QLayoutItem* PanelsReflowLayout::itemAt(int index) const {
  for (QLayoutItem* item : items_) {
    if (!item) continue;
    // The index counts filled slots only: after the top panel is taken, index 1 is the bottom
    // panel.
    if (index-- == 0) return item;
  }
  return nullptr;
}

QLayoutItem* PanelsReflowLayout::takeAt(int index) {
  for (QLayoutItem*& item : items_) {
    if (!item) continue;
    if (index-- == 0) {
      QLayoutItem* taken = item;
      item = nullptr;
      invalidate();
      return taken;
    }
  }
  return nullptr;
}

int PanelsReflowLayout::gap() const {
  // A negative spacing means none was set; the style's horizontal layout spacing is used then, or
  // 6 pixels without a parent widget.
  if (spacing() >= 0) return spacing();
  const QWidget* w = parentWidget();
  return w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : 6;
}

bool PanelsReflowLayout::complete() const {
  return std::all_of(items_.begin(), items_.end(), [](const QLayoutItem* i) { return i; });
}

bool PanelsReflowLayout::fits_side_by_side(const QSize& area) const {
  const QSize side = side_minimum();
  return area.width() >= side.width() && area.height() >= side.height();
}

QSize PanelsReflowLayout::side_minimum() const {
  const QSize main = items_[kMain]->minimumSize(), top = items_[kTop]->minimumSize(),
              bottom = items_[kBottom]->minimumSize();
  // Example: main 300×200, top 200×80, bottom 150×100, gap 6 need 300+6+200 = 506 wide and
  // max(200, 80+6+100) = 200 high side by side.
  return {main.width() + gap() + std::max(top.width(), bottom.width()),
          std::max(main.height(), top.height() + gap() + bottom.height())};
}

QSize PanelsReflowLayout::stacked_minimum() const {
  const QSize main = items_[kMain]->minimumSize(), top = items_[kTop]->minimumSize(),
              bottom = items_[kBottom]->minimumSize();
  // The same panels reflowed need max(300, 200+6+150) = 356 wide and max(80, 100)+6+200 = 306
  // high, so 356×306 is the minimum reported.
  return {std::max(main.width(), top.width() + gap() + bottom.width()),
          std::max(top.height(), bottom.height()) + gap() + main.height()};
}

QSize PanelsReflowLayout::minimumSize() const {
  if (!complete()) return {};
  // The narrower arrangement: the window may be as small as that one allows.
  const QSize side = side_minimum(), stacked = stacked_minimum();
  const QSize smaller = side.width() < stacked.width() ? side : stacked;
  const QMargins m = contentsMargins();
  return smaller + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize PanelsReflowLayout::sizeHint() const {
  if (!complete()) return {};
  const QSize main = items_[kMain]->sizeHint(), top = items_[kTop]->sizeHint(), bottom = items_[kBottom]->sizeHint();
  const QMargins m = contentsMargins();
  const QSize side(main.width() + gap() + std::max(top.width(), bottom.width()),
                   std::max(main.height(), top.height() + gap() + bottom.height()));
  // The margins come off the minimum before growing and are added back once after.
  return side.expandedTo(minimumSize() - QSize(m.left() + m.right(), m.top() + m.bottom())) +
         QSize(m.left() + m.right(), m.top() + m.bottom());
}

void PanelsReflowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!complete()) return;
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int g = gap();
  QLayoutItem* main = items_[kMain];
  QLayoutItem* top = items_[kTop];
  QLayoutItem* bottom = items_[kBottom];
  // Decided on minimum sizes, so the arrangement flips as soon as the area is too small in either
  // direction.
  side_by_side_ = fits_side_by_side(area.size());
  if (side_by_side_) {
    // Two columns of equal stretch, each at least as wide as its panels need.
    const int right_minimum = std::max(top->minimumSize().width(), bottom->minimumSize().width());
    int left = (area.width() - g) / 2;
    left = std::max(left, main->minimumSize().width());
    // Half the width, raised to main's minimum, then lowered so the right column keeps its
    // minimum; fits_side_by_side has already ensured both can hold. With 700 px and gap 6 both
    // columns get 347.
    left = std::min(left, area.width() - g - right_minimum);
    const int right = area.width() - g - left;
    const int x = area.left() + left + g;
    // Top keeps its hint height, but no less than its minimum and no more than leaves bottom its
    // minimum.
    const int top_h = std::clamp(top->sizeHint().height(), top->minimumSize().height(),
                                 std::max(top->minimumSize().height(), area.height() - g - bottom->minimumSize().height()));
    main->setGeometry(QRect(area.left(), area.top(), left, area.height()));
    top->setGeometry(QRect(x, area.top(), right, top_h));
    bottom->setGeometry(QRect(x, area.top() + top_h + g, right, std::max(0, area.height() - top_h - g)));
    return;
  }
  // Reflowed: the top panel at its preferred width beside the bottom one, the main panel below.
  const int top_w = std::clamp(top->sizeHint().width(), top->minimumSize().width(),
                               std::max(top->minimumSize().width(), area.width() - g - bottom->minimumSize().width()));
  // The row takes top's hint height or bottom's minimum, whichever is larger, bounded below by
  // both minimums and above by what leaves main its minimum.
  const int row_h = std::clamp(std::max(top->sizeHint().height(), bottom->minimumSize().height()),
                               std::max(top->minimumSize().height(), bottom->minimumSize().height()),
                               std::max({top->minimumSize().height(), bottom->minimumSize().height(),
                                         area.height() - g - main->minimumSize().height()}));
  top->setGeometry(QRect(area.left(), area.top(), top_w, row_h));
  bottom->setGeometry(QRect(area.left() + top_w + g, area.top(), std::max(0, area.width() - top_w - g), row_h));
  main->setGeometry(QRect(area.left(), area.top() + row_h + g, area.width(), std::max(0, area.height() - row_h - g)));
}

}  // namespace skv::ui
