// Three panels side by side while the window holds them whole, reflowed otherwise, none ever
// narrower or lower than its minimum.
#include "ui/widgets/panels_reflow_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace skv::ui {
namespace {

// A panel that asks for a minimum and a preferred size.
class Panel : public QWidget {
 public:
  Panel(QWidget* parent, QSize minimum, QSize hint) : QWidget(parent), minimum_(minimum), hint_(hint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  QSize minimumSizeHint() const override { return minimum_; }
  QSize sizeHint() const override { return hint_; }

 private:
  QSize minimum_, hint_;
};

TEST(PanelsReflowLayout, SideBySideWhileEverythingFitsReflowedOtherwise) {
  QWidget page;
  auto* layout = new PanelsReflowLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // The Navigation page's proportions: a wide table, a grid of fixed height, a graph.
  auto* main = new Panel(&page, {850, 150}, {900, 400});
  auto* top = new Panel(&page, {490, 360}, {490, 360});
  auto* bottom = new Panel(&page, {390, 280}, {630, 400});
  layout->set_panels(main, top, bottom);
  // The window may be as small as the reflowed arrangement: the wider panel, the two others side
  // by side above it.
  EXPECT_EQ(page.minimumSizeHint(), QSize(890, 520));

  struct Case {
    const char* what;
    QSize size;
    bool side_by_side;
  };
  const Case cases[] = {
      {"wide: equal columns", {1900, 1000}, true},
      {"just wide enough: the main panel at its minimum", {1350, 700}, true},
      {"too narrow", {1280, 700}, false},
      {"wide but too low for the right column", {1900, 600}, false},
      {"the smallest window", {890, 520}, false},
  };
  for (const Case& c : cases) {
    page.resize(c.size);
    layout->setGeometry(QRect(QPoint(0, 0), c.size));
    EXPECT_EQ(layout->side_by_side(), c.side_by_side) << c.what;
    const QRect area(QPoint(0, 0), c.size);
    for (const Panel* p : {main, top, bottom}) {
      EXPECT_TRUE(area.contains(p->geometry())) << c.what;
      EXPECT_GE(p->width(), p->minimumSizeHint().width()) << c.what;
      EXPECT_GE(p->height(), p->minimumSizeHint().height()) << c.what;
    }
    EXPECT_FALSE(main->geometry().intersects(top->geometry()) || main->geometry().intersects(bottom->geometry()) ||
                 top->geometry().intersects(bottom->geometry()))
        << c.what;
    EXPECT_EQ(top->height(), 360) << c.what;  // the grid keeps its height
    if (c.side_by_side) {
      EXPECT_EQ(main->x(), 0) << c.what;
      EXPECT_EQ(top->x(), bottom->x()) << c.what;
      EXPECT_EQ(main->height(), c.size.height()) << c.what;
      if (c.size.width() >= 2 * 850 + 10) {
        EXPECT_EQ(main->width(), top->width()) << c.what;
      }
    } else {
      EXPECT_EQ(top->y(), bottom->y()) << c.what;
      EXPECT_EQ(main->width(), c.size.width()) << c.what;
      EXPECT_EQ(main->y(), top->height() + 10) << c.what;
      EXPECT_EQ(main->geometry().bottom(), c.size.height() - 1) << c.what;
    }
  }
}

}  // namespace
}  // namespace skv::ui
