// Every page of the whole window, at the smallest screen the crew uses, shows its texts and
// table columns whole, and keeps its required fields in view; with touch-sized controls too, and
// with positions in each form the crew may choose (the stored 15-decimal text by default).
#include "ui/main_ui_impl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "analysis/synthetic_race.h"
#include "polar/polar_test_support.h"
#include "night_light.h"
#include "qt_test_env.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "ui/app_style.h"
#include "ui/tabs/race_analysis_ui_impl.h"
#include "ui/theme.h"
#include "ui/widgets/ais_positions_table_widget.h"

namespace skv::ui {
namespace {

// A vessel whose cells are as long as the radio makes them: a 20-character name, positions whose
// shortest round-trip text is as long as a coordinate's gets (17 significant digits after
// "-0.00", near the equator and the prime meridian).
AisPositionRow long_row() {
  AisPositionRow r;
  r.vessel_name = "SPIRIT OF THE NORTH2";
  r.mmsi = 227006760;
  r.speed = "12.3";
  r.course = "245.7";
  r.heading = "244.0";
  r.latitude = "-0.0013837463974464281";
  r.longitude = "-0.0031317880429958533";
  r.latitude_value = Value(-0.0013837463974464281);
  r.longitude_value = Value(-0.0031317880429958533);
  r.datetime_log = "2026-06-14 13:45:12.123456";
  r.last_update = "12 min ago";
  return r;
}

bool shown(const QWidget* w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

// A season's data: the polar of five sail configurations over thirteen wind speeds (as many rows
// as the Polar Manager's filter lists hold in practice), and a race under the recorder's default
// name.
void write_season(const std::string& config) {
  std::vector<test::PolarRow> rows;
  for (const char* sails : {"J1 Main", "J2 Main", "Code0 Main", "A2 Main", "A4 Main"})
    for (int tws = 6; tws <= 18; ++tws)
      for (const double twa : {45.0, 90.0, 150.0}) rows.emplace_back(sails, tws, twa, 5 + tws / 4.0);
  const PathManagerImpl paths(config);
  ASSERT_TRUE(write_parquet(test::polar_of(rows), paths.get_polar_data_file_path()));
  const test::RaceModel race = test::lifelike_race(*parse_iso8601("2026-06-14T13:45:12"), 0.1);
  ASSERT_TRUE(test::write_race(paths.get_boat_data_dir(), paths.get_pos_data_dir(), "race_20260614_134512",
                               test::race_tables(race)));
}

// The rows of a filter list, and those shown whole.
std::pair<int, int> filter_rows(const QScrollArea* area) {
  int rows = 0, whole = 0;
  for (QWidget* row : area->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!row->isVisible()) continue;
    ++rows;
    if (row->visibleRegion().boundingRect() == row->rect()) ++whole;
  }
  return {rows, whole};
}

// A filter list that hides rows while its column of the page has room for them: a group above or
// below it taller than it needs, another list with empty space under its rows.
QStringList cut_filter_lists(QWidget* page) {
  QStringList faults;
  const auto areas = page->findChildren<QScrollArea*>();
  const auto same_column = [page](const QWidget* a, const QWidget* b) {
    const int a0 = a->mapTo(page, QPoint(0, 0)).x(), b0 = b->mapTo(page, QPoint(0, 0)).x();
    return a0 < b0 + b->width() && b0 < a0 + a->width();
  };
  for (QScrollArea* area : areas) {
    if (!area->objectName().endsWith("_filter_scroll") || !shown(area) || !area->widget()) continue;
    const auto [rows, whole] = filter_rows(area);
    if (whole == rows) continue;
    int room = 0;
    if (auto* generate = page->findChild<QWidget*>("generate_group"); generate && same_column(generate, area))
      room += generate->height() - generate->minimumSizeHint().height();
    for (QScrollArea* other : areas)
      if (other != area && other->objectName().endsWith("_filter_scroll") && shown(other) && same_column(other, area))
        room += std::max(0, other->viewport()->height() - other->widget()->sizeHint().height());
    const int row_height = area->widget()->height() / std::max(1, rows);
    if (room >= row_height)
      faults << area->objectName() + QString(" shows %1 of %2 rows while its column has %3 px of room")
                                         .arg(whole)
                                         .arg(rows)
                                         .arg(room);
  }
  return faults;
}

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
    // A cell's text may wrap onto the lines its row has, never be cut.
    const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    const QFontMetrics metrics = t->fontMetrics();
    for (int c = 0; c < t->model()->columnCount(); ++c) {
      if (t->isColumnHidden(c)) continue;
      const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
      if (t->columnWidth(c) < h->sectionSizeHint(c))
        faults << name(t, title) + QString(" title %1 px of %2").arg(t->columnWidth(c)).arg(h->sectionSizeHint(c));
      const int width = t->columnWidth(c) - margins;
      for (int r = 0; r < t->model()->rowCount(); ++r) {
        const QString text = t->model()->index(r, c).data().toString();
        const QRect need = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
        if (need.width() > width || need.height() > t->rowHeight(r))
          faults << name(t, title) + QString(" cell '%1' needs %2x%3 px, has %4x%5")
                                         .arg(text)
                                         .arg(need.width())
                                         .arg(need.height())
                                         .arg(width)
                                         .arg(t->rowHeight(r));
      }
    }
    if (t->horizontalScrollBar()->maximum() > 0) faults << name(t, "") + QString(" scrolls sideways by %1 px").arg(t->horizontalScrollBar()->maximum());
    if (t->visibleRegion().boundingRect() != t->rect())
      faults << name(t, "") + QString(" shows %1 px of its %2 px width").arg(t->visibleRegion().boundingRect().width()).arg(t->width());
  }
  // A list's rows shown whole: wrapped when long, never behind a sideways scroll.
  for (QListView* v : page->findChildren<QListView*>()) {
    if (!shown(v) || !v->model() || v->model()->rowCount() == 0) continue;
    if (v->horizontalScrollBar()->maximum() > 0)
      faults << name(v, "") + QString(" scrolls sideways by %1 px").arg(v->horizontalScrollBar()->maximum());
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
  faults << cut_filter_lists(page);
  return faults;
}

struct WalkCase {
  bool touch;
  const char* position_format;
  bool switched = false;  // touch sizes switched on in the shown window, not read at start
};
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << (c.touch ? "touch, " : "") << (c.switched ? "switched on, " : "") << c.position_format;
}

class ReadabilityWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  // The program's style and application sheet (finger-sized buttons, padded list rows), or the
  // walk measures another window than the crew's.
  void SetUp() override {
    unsetenv("SKV_PACK");
    apply_application_style();
  }
  void TearDown() override {
    theme::apply(DisplaySettings{});
    qApp->setStyleSheet(QString());
  }
  test::TempDir root;
  console::Capture quiet;
};

TEST_P(ReadabilityWalk, EveryPageShowsItsInformationWholeAt1280x800) {
  const bool touch = GetParam().touch, switched = GetParam().switched;
  const std::string cfg =
      test::make_config(root, std::string(R"({"ui": {"touch": )") + (touch && !switched ? "true" : "false") +
                                  R"(, "position_format": ")" + GetParam().position_format + R"("}})");
  write_season(cfg);
  MainUIImpl ui(cfg, std::string("pack3"));
  ASSERT_EQ(theme::touch(), touch && !switched);
  for (auto* table : ui.main_window()->findChildren<AISPositionsTableWidget*>()) table->show_rows({long_row(), long_row()});
  // The AIS Manager's lists as long as their rows get: a 20-character name, a 9-digit MMSI and a
  // freshness of hours.
  if (auto* recorded = ui.main_window()->findChild<QListWidget*>("recorded_list"))
    recorded->addItem("SPIRIT OF THE NORTH2 (227006760) - last refresh: 12345s");
  if (auto* known = ui.main_window()->findChild<QListWidget*>("known_list"))
    known->addItem("SPIRIT OF THE NORTH2 (227006760)");
  QMainWindow* w = ui.main_window();
  w->resize(1280, 800);
  w->show();
  QApplication::processEvents();
  if (switched) {
    DisplaySettings on = theme::settings();
    on.touch = true;
    theme::apply(on);
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
  }
  // A page wider or taller than the screen would make the window so, and everything would fit.
  ASSERT_EQ(w->size(), QSize(1280, 800));
  EXPECT_LE(w->minimumSizeHint().width(), 1280) << "a page is wider than the screen";
  EXPECT_LE(w->minimumSizeHint().height(), 800) << "a page is higher than the screen";
  QTabWidget* tabs = ui.tab_widget();
  // Every page's title in the tab bar, none behind its scroll arrows, whichever page is shown (its
  // title in bold) and with the Traffic page counting a dozen vessels alerting.
  QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == "Traffic") tabs->setTabText(i, "Traffic (12)");
  const auto tabs_whole = [&] {
    for (int i = 0; i < tabs->count(); ++i)
      EXPECT_LE(bar->tabRect(i).right(), bar->width())
          << tabs->tabText(i).toStdString() << " ends at " << bar->tabRect(i).right() << " of " << bar->width() << " while " << tabs->tabText(tabs->currentIndex()).toStdString()
          << " is shown";
  };
  const QStringList required{"mmsi_input",   "boat_name_input", "server_input",   "server_ais_input",
                             "save_button",  "theme_choice",    "touch_switch",   "volume_slider",
                             "volume_percent", "sail_list",     "save_layout_button", "reset_layout_button"};
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
    tabs_whole();
    const QStringList faults = hidden_information(tabs->widget(i), required);
    EXPECT_TRUE(faults.isEmpty()) << tabs->tabText(i).toStdString() << ":\n" << faults.join("\n").toStdString();
    // With everyday sizes the screen has room for the whole season's filters.
    if (touch) continue;
    for (auto* area : tabs->widget(i)->findChildren<QScrollArea*>()) {
      if (!area->objectName().endsWith("_filter_scroll")) continue;
      const auto [rows, whole] = filter_rows(area);
      EXPECT_EQ(whole, rows) << area->objectName().toStdString();
    }
  }
  w->hide();
}

using NightWalk = ReadabilityWalk;

// At night no page, canvases included, gives white, yellow, green or blue light to spoil the
// crew's night sight. Every page is drawn by day first and the switch comes as the window's Night
// switch brings it, so that what a page drew by day and kept must be drawn again.
TEST_F(NightWalk, NoPageGivesWhiteGreenOrBlueLight) {
  const std::string cfg = test::make_config(root);
  write_season(cfg);
  MainUIImpl ui(cfg, std::string("pack3"));
  for (auto* table : ui.main_window()->findChildren<AISPositionsTableWidget*>()) table->show_rows({long_row(), long_row()});
  QMainWindow* w = ui.main_window();
  w->resize(1280, 800);
  w->show();
  ASSERT_TRUE(ui.race_analysis_ui()->open_race("race_20260614_134512"));  // the strip charts and the track
  QTabWidget* tabs = ui.tab_widget();
  const auto show_page = [&](int i) {
    tabs->setCurrentIndex(i);
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
    return w->grab().toImage();
  };
  for (int i = 0; i < tabs->count(); ++i) show_page(i);
  DisplaySettings night;
  night.theme = DisplayTheme::Night;
  theme::apply(night);
  for (int i = tabs->count() - 1; i >= 0; --i) {
    const test::BrightPixels bright = test::bright_pixels(show_page(i));
    EXPECT_EQ(bright.count, 0) << tabs->tabText(i).toStdString() << ": first at " << bright.first.x() << ","
                               << bright.first.y() << " " << bright.colour.name().toStdString();
  }
  w->hide();
}

INSTANTIATE_TEST_SUITE_P(Look, ReadabilityWalk,
                         ::testing::Values(WalkCase{false, "decimal"}, WalkCase{true, "decimal"}, WalkCase{false, "dm"},
                                           WalkCase{true, "dm"}, WalkCase{true, "decimal", true}),
                         [](const auto& info) {
                           return std::string(info.param.touch ? "TouchOn" : "TouchOff") +
                                  (info.param.switched ? "Switched" : "") + "_" + info.param.position_format;
                         });

}  // namespace
}  // namespace skv::ui
