/*
 * Exercises the race analysis tab against a temporary data folder that holds two recorded copies
 * of one synthetic race and the model boat's polar. The fixture writes the races and the polar
 * first, then builds the tab over folder services and fills its race list. Most tests open a race,
 * either by selecting a row and clicking the open button or through open_race, and check the
 * tables, strip charts, track and status line that result. The interaction tests send synthesized
 * mouse and wheel events and compare the outcome with the renderers' own layout and projection, so
 * cursors, zoom and pan are checked in the same coordinates the canvases draw in. Dialogs and
 * message boxes are answered by the scripted interceptors.
 */
#include "ui/tabs/race_analysis_ui_impl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include "analysis/race_report.h"
#include "analysis/synthetic_race.h"
#include "config/path_manager_interface.h"
#include "core/console.h"
#include "qt_test_env.h"
#include "test_support.h"
#include "ui/charts/strip_chart_renderer.h"
#include "ui/charts/track_renderer.h"
#include "ui/folder_services.h"

namespace skv::ui {
namespace {

// A data folder with the model race recorded twice: "race_a" whole, "race_b" a day later
// without positions; the model boat's polar.
class RaceAnalysisUITest : public ::testing::Test {
 protected:
  // The files are written before the tab exists, so the single refresh_race_list at the end finds
  // both races.
  void SetUp() override {
    services_ = test::folder_services(test::make_config(root_), AppServices::SailServices::Never, true);
    const std::string boat = services_.paths->get_boat_data_dir(), pos = services_.paths->get_pos_data_dir();
    ASSERT_TRUE(test::write_race(boat, pos, "race_a", test::race_tables(model_)));
    test::RaceModel later = model_;
    // 86'400'000'000 µs is 24 × 3600 s × 1e6, so race_b starts exactly one day after race_a and
    // therefore sorts first in the list.
    later.start = Timestamp{model_.start.us + 86'400'000'000LL};
    test::TableOptions no_positions;
    no_positions.positions = false;
    ASSERT_TRUE(test::write_race(boat, pos, "race_b", test::race_tables(later, no_positions)));
    ASSERT_TRUE(write_parquet(test::model_polar_table(), services_.paths->get_polar_data_file_path()));
    // The tab gets no parent widget here, and the unique_ptr owns it.
    tab_ = std::make_unique<RaceAnalysisUIImpl>(nullptr, services_);
    tab_->get_widget()->resize(1500, 950);
    tab_->refresh_race_list();
  }

  // Matches the shown text in column 0, not the folder name, so a name that is displayed
  // differently from its folder must be selected by its displayed form. Every matching row gets
  // selected.
  void select_race(const QString& name) {
    for (int r = 0; r < tab_->race_table()->rowCount(); ++r)
      if (tab_->race_table()->item(r, 0)->text() == name) tab_->race_table()->selectRow(r);
  }
  // Seconds from the model's start in microseconds, e.g. at(1.5) is start.us + 1,500,000.
  std::int64_t at(double s) const { return model_.start.us + static_cast<std::int64_t>(s * 1e6); }

  // Declared first so it is destroyed last, after tab_ and services_, which are built over this
  // folder.
  test::TempDir root_;
  ServiceSet services_;
  test::RaceModel model_ = test::six_tacks_three_gybes();
  std::unique_ptr<RaceAnalysisUIImpl> tab_;
  console::Capture quiet_;
};

TEST_F(RaceAnalysisUITest, ListsTheRacesNewestFirstAndOpensOneIntoItsTablesAndCharts) {
  QTableWidget* races = tab_->race_table();
  ASSERT_EQ(races->rowCount(), 2);
  // The columns are name, local start, duration and row count with a thousands separator. Row 0 is
  // the later race.
  const QStringList want_b = {"race_b", "2025-06-15 11:00", "35 min 00 s", "6,303"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(races->item(0, c)->text(), want_b[c]) << c;
  EXPECT_EQ(races->item(1, 0)->text(), "race_a");
  // Nothing is selected yet, so the open button stays disabled until a row is picked.
  EXPECT_FALSE(tab_->open_button()->isEnabled());

  select_race("race_a");
  ASSERT_TRUE(tab_->open_button()->isEnabled());
  tab_->open_button()->click();
  ASSERT_TRUE(tab_->opened());

  QTableWidget* maneuvers = tab_->maneuver_table();
  ASSERT_EQ(maneuvers->rowCount(), 9);
  EXPECT_EQ(maneuvers->item(0, 0)->text(), "11:02:30");
  EXPECT_EQ(maneuvers->item(0, 1)->text(), "Tack");
  EXPECT_EQ(maneuvers->item(8, 1)->text(), "Gybe");
  // The expected cost is computed from the model itself, not from the tab, and is compared within
  // 1 s and 2 m.
  const test::ExpectedCost first = test::expected_cost(model_, model_.maneuvers[0]);
  EXPECT_NEAR(maneuvers->item(0, 4)->text().toDouble(), first.duration_s, 1.0);
  EXPECT_NEAR(maneuvers->item(0, 5)->text().toDouble(), first.distance_lost_m, 2.0);

  QTableWidget* legs = tab_->leg_table();
  ASSERT_EQ(legs->rowCount(), 6);  // three legs, one total per kind
  EXPECT_EQ(legs->item(0, 0)->text(), "1. Upwind");
  EXPECT_EQ(legs->item(1, 0)->text(), "2. Downwind");
  EXPECT_EQ(legs->item(2, 0)->text(), "3. Reaching");
  EXPECT_EQ(legs->item(3, 0)->text(), "Total upwind");
  EXPECT_EQ(legs->item(3, 1)->text(), "1 leg");
  EXPECT_TRUE(legs->item(3, 0)->font().bold());
  // The boat sails its polar but for the tacks' losses.
  EXPECT_NEAR(legs->item(0, 5)->text().toDouble(), 97.0, 3.0);

  // With no row selected, the charts span the whole series from its first to its last sample.
  const charts::StripChartFigure& f = tab_->strip_charts()->figure();
  ASSERT_EQ(f.panels.size(), 6u);
  EXPECT_EQ(f.panels[0].title, "Boat speed (kn)");
  ASSERT_EQ(f.panels[0].series.size(), 2u);
  EXPECT_TRUE(f.panels[0].series[1].dashed);  // the target speed
  EXPECT_EQ(f.panels[1].reference, std::optional<double>(100.0));
  EXPECT_EQ(f.marks.size(), 9u);
  EXPECT_EQ(f.start_us, tab_->opened()->analysis.series.time.front());
  EXPECT_EQ(f.end_us, tab_->opened()->analysis.series.time.back());
  EXPECT_FALSE(tab_->track()->figure().empty());
  EXPECT_TRUE(tab_->status_label()->text().startsWith("race_a: 35 min 00 s, 6,303 rows, 9 maneuvers."))
      << tab_->status_label()->text().toStdString();
}

// The table, the charts and the track share one cursor.
TEST_F(RaceAnalysisUITest, ManeuverRowsTrackClicksAndTheChartsMoveOneCursor) {
  ASSERT_TRUE(tab_->open_race("race_a"));
  const auto& a = tab_->opened()->analysis;
  StripChartCanvas* charts = tab_->strip_charts();
  TrackCanvas* track = tab_->track();

  // Selecting a maneuver row sets the cursor to its time and the window from kManeuverBeforeUs
  // before it to kManeuverAfterUs after it. The track cursor is the nearest position, within 1 s.
  tab_->maneuver_table()->selectRow(3);
  const std::int64_t t = a.maneuvers[3].time_us;
  EXPECT_EQ(charts->figure().cursor_us, std::optional<std::int64_t>(t));
  EXPECT_EQ(charts->figure().start_us, t - RaceAnalysisUIImpl::kManeuverBeforeUs);
  EXPECT_EQ(charts->figure().end_us, t + RaceAnalysisUIImpl::kManeuverAfterUs);
  ASSERT_TRUE(track->figure().cursor);
  EXPECT_LE(std::llabs(a.track.time[*track->figure().cursor] - t), 1'000'000);

  // A click on the track: the cursor goes to the position clicked, the charts follow.
  track->resize(500, 500);
  // A point two thirds along the track, projected with the canvas's own rect, so the synthesized
  // release lands where the canvas draws that point.
  const std::size_t k = a.track.size() * 2 / 3;
  const auto proj = charts::TrackRenderer::projection(QRectF(track->rect()), track->figure());
  const auto p = proj.map(a.track.latitude[k], a.track.longitude[k]);
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(p.x, p.y), QPointF(p.x, p.y), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(track, &click);
  ASSERT_TRUE(track->figure().cursor);
  const std::size_t picked = *track->figure().cursor;
  const auto pp = proj.map(a.track.latitude[picked], a.track.longitude[picked]);
  // The pick may be a different index lying at the same spot, so the check is on screen distance
  // (under 1 px), not on k.
  EXPECT_LT(std::hypot(pp.x - p.x, pp.y - p.y), 1.0);
  ASSERT_TRUE(charts->figure().cursor_us);
  EXPECT_EQ(*charts->figure().cursor_us, a.track.time[picked]);
  EXPECT_GE(*charts->figure().cursor_us, charts->figure().start_us);
  EXPECT_LE(*charts->figure().cursor_us, charts->figure().end_us);

  // A leg row shows the whole leg.
  tab_->leg_table()->selectRow(1);
  // A leg row replaces the maneuver window with the leg's own start and end.
  EXPECT_EQ(charts->figure().start_us, a.legs.legs[1].start_us);
  EXPECT_EQ(charts->figure().end_us, a.legs.legs[1].end_us);
}

TEST_F(RaceAnalysisUITest, WheelZoomsAroundThePointerDragPansClickPlacesTheCursor) {
  ASSERT_TRUE(tab_->open_race("race_a"));
  StripChartCanvas* c = tab_->strip_charts();
  c->resize(1000, 600);
  const auto layout = charts::StripChartRenderer::layout(QRectF(c->rect()), c->figure());
  const double x = layout.plot_left + (layout.plot_right - layout.plot_left) * 0.25;
  const std::int64_t under = charts::StripChartRenderer::time_at(layout, c->figure(), x);
  const std::int64_t span = c->figure().end_us - c->figure().start_us;

  // An angle delta of 240 is two notches of 120. Each notch narrows the span by 1.25, so a 2,100 s
  // span becomes 2,100 / 1.5625 = 1,344 s. A 2 µs tolerance covers rounding.
  QWheelEvent wheel(QPointF(x, 100), c->mapToGlobal(QPointF(x, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c, &wheel);
  const std::int64_t zoomed = c->figure().end_us - c->figure().start_us;
  EXPECT_NEAR(static_cast<double>(zoomed), static_cast<double>(span) / (1.25 * 1.25), 2.0);
  // The time under the pointer stays under it.
  const auto after = charts::StripChartRenderer::layout(QRectF(c->rect()), c->figure());
  // Zooming is anchored at the pointer: the time under x after the zoom must match the time before
  // it, within a thousandth of the new span.
  EXPECT_NEAR(static_cast<double>(charts::StripChartRenderer::time_at(after, c->figure(), x)), static_cast<double>(under),
              static_cast<double>(zoomed) / 1000.0);

  // Dragging 100 px to the left shows later times, by 100 px worth.
  const std::int64_t start = c->figure().start_us;
  auto mouse = [&](QEvent::Type type, double px, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(px, 100), c->mapToGlobal(QPointF(px, 100)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(c, &e);
  };
  // A press at 600, a move to 500 and a release make a 100 px drag to the left. On an 800 px plot
  // showing 1,344 s, that moves the start 168 s later while the span stays the same.
  mouse(QEvent::MouseButtonPress, 600, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, 500, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, 500, Qt::LeftButton, Qt::NoButton);
  const double px = after.plot_right - after.plot_left;
  EXPECT_NEAR(static_cast<double>(c->figure().start_us - start), 100.0 / px * static_cast<double>(zoomed),
              static_cast<double>(zoomed) / 500.0);
  EXPECT_EQ(c->figure().end_us - c->figure().start_us, zoomed);

  // A click without moving places the cursor there, and the track follows.
  mouse(QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, 400, Qt::LeftButton, Qt::NoButton);
  const std::int64_t clicked = charts::StripChartRenderer::time_at(after, c->figure(), 400);
  EXPECT_EQ(c->figure().cursor_us, std::optional<std::int64_t>(clicked));
  ASSERT_TRUE(tab_->track()->figure().cursor);
  EXPECT_LE(std::llabs(tab_->opened()->analysis.track.time[*tab_->track()->figure().cursor] - clicked), 1'000'000);

  // Zooming out never shows more than the race.
  for (int i = 0; i < 30; ++i) c->zoom(0.5, clicked);
  EXPECT_EQ(c->figure().start_us, tab_->opened()->analysis.series.time.front());
  EXPECT_EQ(c->figure().end_us, tab_->opened()->analysis.series.time.back());
}

TEST_F(RaceAnalysisUITest, ARaceWithoutPositionsOpensAndSaysSo) {
  // race_b has no position table, yet it opens: the status line says so, the track stays empty and
  // the maneuvers still come from the boat data.
  ASSERT_TRUE(tab_->open_race("race_b"));
  EXPECT_TRUE(tab_->status_label()->text().contains(analysis::kNoPositionsMessage));
  EXPECT_TRUE(tab_->track()->figure().empty());
  EXPECT_EQ(tab_->maneuver_table()->rowCount(), 9);
}

TEST_F(RaceAnalysisUITest, ChosenChannelsMakeThePanels) {
  ASSERT_TRUE(tab_->open_race("race_a"));
  // The panels follow the order of the channels given. The VMG panel also carries the target VMG
  // as a second series.
  tab_->set_shown_channels({"bsp", "vmg", "percent_target_vmg", "heel"});
  const auto& panels = tab_->strip_charts()->figure().panels;
  std::vector<std::string> titles;
  for (const auto& p : panels) titles.push_back(p.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Boat speed (kn)", "VMG (kn)", "% target VMG", "Heel (°)"}));
  EXPECT_EQ(panels[1].series.size(), 2u);  // with the target VMG, dashed
  EXPECT_EQ(tab_->shown_channels(), (std::vector<std::string>{"bsp", "vmg", "percent_target_vmg", "heel"}));
  // A check box toggled by the crew redraws at once.
  tab_->channel_list()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(tab_->strip_charts()->figure().panels.size(), 3u);
}

TEST_F(RaceAnalysisUITest, ExportsTablesAsCsvAndChartsAsImages) {
  ASSERT_TRUE(tab_->open_race("race_a"));
  const auto& a = tab_->opened()->analysis;
  {
    // Through the button: the file chooser's name gets its ending.
    test::ScriptedDialogs dialogs;
    // The chooser returns a path without an ending. The export adds ".csv" and reports success in
    // one box titled "Success".
    dialogs.then_accept(QString::fromStdString(root_.file("legs")));
    test::RecordedBoxes boxes;
    tab_->get_widget()->findChild<QPushButton*>("export_legs")->click();
    EXPECT_EQ(test::read_file(root_.file("legs.csv")), analysis::legs_csv(a.legs));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Success");
  }
  // Called directly with a path, the export shows no chooser.
  ASSERT_TRUE(tab_->export_maneuvers(root_.file("m.csv")));
  EXPECT_EQ(test::read_file(root_.file("m.csv")), analysis::maneuvers_csv(a.maneuvers));

  tab_->strip_charts()->resize(900, 600);
  tab_->track()->resize(500, 450);
  // The PNG has the canvas's own size, and the track image is saved as SVG text.
  ASSERT_TRUE(tab_->save_charts_image(root_.file("charts.png")));
  ASSERT_TRUE(tab_->save_track_image(root_.file("track.svg")));
  const QImage charts(QString::fromStdString(root_.file("charts.png")));
  EXPECT_EQ(charts.size(), QSize(900, 600));
  EXPECT_NE(test::read_file(root_.file("track.svg")).find("<svg"), std::string::npos);

  test::RecordedBoxes boxes;
  // A ".bmp" ending is refused: the call returns false and shows one box titled "Error".
  EXPECT_FALSE(tab_->save_track_image(root_.file("track.bmp")));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Error");
}

// A folder name holding a direction control and a tab shows as one line that reads as written,
// in the list, the status line and the charts' title, and still opens the folder it names.
TEST_F(RaceAnalysisUITest, ARaceNameShowsAsOneLineAndOpensItsFolder) {
  // The name holds a right-to-left override (U+202E) and a tab. It is listed and shown as "race
  // c", while opened()->analysis.race keeps the raw folder name.
  const std::string odd = "race\u202E\tc";
  ASSERT_TRUE(test::write_race(services_.paths->get_boat_data_dir(), services_.paths->get_pos_data_dir(), odd,
                               test::race_tables(model_)));
  tab_->refresh_race_list();
  select_race("race c");
  ASSERT_TRUE(tab_->open_button()->isEnabled());
  tab_->open_button()->click();
  ASSERT_TRUE(tab_->opened());
  EXPECT_EQ(tab_->opened()->analysis.race, odd);
  EXPECT_TRUE(tab_->status_label()->text().startsWith("race c: 35 min 00 s")) << tab_->status_label()->text().toStdString();
  EXPECT_EQ(tab_->strip_charts()->figure().title, "Strip charts — race c");
}

TEST_F(RaceAnalysisUITest, ARaceThatCannotBeOpenedSaysWhy) {
  // A missing race returns false, shows one box quoting the name twice, leaves opened() empty and
  // keeps the export buttons disabled.
  test::RecordedBoxes boxes;
  EXPECT_FALSE(tab_->open_race("race_gone"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot open race 'race_gone': no race named 'race_gone'");
  EXPECT_FALSE(tab_->opened());
  // Exports need a race.
  EXPECT_FALSE(tab_->get_widget()->findChild<QPushButton*>("export_maneuvers")->isEnabled());
}

}  // namespace
}  // namespace skv::ui
