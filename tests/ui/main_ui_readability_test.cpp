// Every page of the whole window, at the smallest screen the crew uses, shows its texts and
// table columns whole, and keeps its required fields in view; with touch-sized controls too.
// Positions in degrees and minutes, the form a crew on a small screen reads: the stored
// 15-decimal text is wider than a 1280 px window leaves the AIS tables beside their panels.
#include "ui/main_ui_impl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>

#include "core/console.h"
#include "qt_test_env.h"
#include "test_support.h"
#include "ui/theme.h"
#include "ui/widgets/ais_positions_table_widget.h"

namespace skv::ui {
namespace {

// A vessel whose cells are as long as the radio makes them: a 20-character name, positions to
// 15 decimals.
AisPositionRow long_row() {
  AisPositionRow r;
  r.vessel_name = "SPIRIT OF THE NORTH2";
  r.mmsi = 227006760;
  r.speed = "12.3";
  r.course = "245.7";
  r.heading = "244.0";
  r.latitude = "-47.582833333333336";
  r.longitude = "-123.208333333333335";
  r.latitude_value = Value(-47.582833333333336);
  r.longitude_value = Value(-123.208333333333335);
  r.datetime_log = "2026-06-14 13:45:12.123456";
  r.last_update = "12 min ago";
  return r;
}

bool shown(const QWidget* w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

// A widget laid over w by a later sibling of w or of one of its parents: an over-full layout
// stacks its groups on one another.
int covered(QWidget* w) {
  QWidget* window = w->window();
  // Only the part its scroll areas show: a field scrolled below the page is not under the status bar.
  const QRect shown_part = w->visibleRegion().boundingRect();
  if (shown_part.isEmpty()) return 0;
  const QRect r(w->mapTo(window, shown_part.topLeft()), shown_part.size());
  for (QWidget* a = w; a->parentWidget() && a != window; a = a->parentWidget()) {
    bool above = false;
    for (QObject* o : a->parentWidget()->children()) {
      if (o == a) {
        above = true;
        continue;
      }
      auto* s = qobject_cast<QWidget*>(o);
      const QRect sr(s ? s->mapTo(window, QPoint(0, 0)) : QPoint(), s ? s->size() : QSize());
      if (above && s && !s->isWindow() && s->isVisible() && sr.intersects(r)) return sr.intersected(r).height();
    }
  }
  return 0;
}

// What the crew cannot read on the current page: cut texts, cut or scrolled-out columns, required
// fields out of view.
QStringList hidden_information(QWidget* page, const QStringList& required) {
  QStringList faults;
  const auto name = [](const QWidget* w, const QString& text) {
    return QString("%1 '%2' (%3)").arg(w->metaObject()->className(), text, w->objectName());
  };
  for (QLabel* l : page->findChildren<QLabel*>()) {
    if (!shown(l) || l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    if (l->width() < l->sizeHint().width())
      faults << name(l, l->text()) + QString(" %1 px of %2").arg(l->width()).arg(l->sizeHint().width());
  }
  for (QPushButton* b : page->findChildren<QPushButton*>()) {
    if (!shown(b) || b->text().isEmpty()) continue;
    const int text = b->fontMetrics().horizontalAdvance(b->text());
    if (b->width() < text + 4) faults << name(b, b->text()) + QString(" %1 px for %2").arg(b->width()).arg(text);
  }
  for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
    if (!shown(e) || e->text().isEmpty()) continue;
    const int text = e->fontMetrics().horizontalAdvance(e->text());
    if (e->width() < text + 10) faults << name(e, e->text()) + QString(" %1 px for %2").arg(e->width()).arg(text);
  }
  for (QTableView* t : page->findChildren<QTableView*>()) {
    if (!shown(t) || !t->model()) continue;
    QHeaderView* h = t->horizontalHeader();
    for (int c = 0; c < t->model()->columnCount(); ++c) {
      if (t->isColumnHidden(c)) continue;
      const int needed = std::max(static_cast<QAbstractItemView*>(t)->sizeHintForColumn(c), h->sectionSizeHint(c));
      if (t->columnWidth(c) < needed)
        faults << name(t, t->model()->headerData(c, Qt::Horizontal).toString()) +
                      QString(" column %1 px of %2").arg(t->columnWidth(c)).arg(needed);
    }
    if (t->horizontalScrollBar()->maximum() > 0) faults << name(t, "") + QString(" scrolls sideways by %1 px").arg(t->horizontalScrollBar()->maximum());
  }
  // Fields a page may scroll to, but never lays under another group or squeezes out.
  for (const char* object : {"deck_switch", "deck_address_input", "cpa_alert_input", "save_alerts_button"}) {
    auto* w = page->findChild<QWidget*>(object);
    if (!w || !w->isVisible()) continue;
    if (w->height() < w->minimumSizeHint().height()) faults << QString(object) + " squeezed";
    else if (const int px = covered(w)) faults << QString(object) + QString(" covered over %1 px").arg(px);
  }
  for (const QString& object : required) {
    auto* w = page->findChild<QWidget*>(object);
    if (!w) continue;
    if (!shown(w) || w->visibleRegion().boundingRect() != w->rect()) faults << object + " out of view";
    else if (const int px = covered(w)) faults << object + QString(" covered by another widget over %1 px").arg(px);
  }
  return faults;
}

class ReadabilityWalk : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { unsetenv("SKV_PACK"); }
  void TearDown() override { theme::apply(DisplaySettings{}); }
  test::TempDir root;
  console::Capture quiet;
};

TEST_P(ReadabilityWalk, EveryPageShowsItsInformationWholeAt1280x800) {
  const bool touch = GetParam();
  const std::string cfg = test::make_config(
      root, touch ? R"({"ui": {"touch": true, "position_format": "dm"}})" : R"({"ui": {"position_format": "dm"}})");
  MainUIImpl ui(cfg, std::string("pack3"));
  ASSERT_EQ(theme::touch(), touch);
  for (auto* table : ui.main_window()->findChildren<AISPositionsTableWidget*>()) table->show_rows({long_row(), long_row()});
  QMainWindow* w = ui.main_window();
  w->resize(1280, 800);
  w->show();
  QTabWidget* tabs = ui.tab_widget();
  // Every page's title in the tab bar, none behind its scroll arrows.
  QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << tabs->tabText(i).toStdString() << " off the tab bar";
  const QStringList required{"mmsi_input", "boat_name_input", "server_input", "server_ais_input", "save_button",
                             "theme_choice", "touch_switch", "volume_slider", "volume_percent", "sail_list"};
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
    const QStringList faults = hidden_information(tabs->widget(i), required);
    EXPECT_TRUE(faults.isEmpty()) << tabs->tabText(i).toStdString() << ":\n" << faults.join("\n").toStdString();
  }
  w->hide();
}

INSTANTIATE_TEST_SUITE_P(Touch, ReadabilityWalk, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TouchOn" : "TouchOff"; });

}  // namespace
}  // namespace skv::ui
