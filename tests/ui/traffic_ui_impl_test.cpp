#include "ui/tabs/traffic_ui_impl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "ais/ais_test_payloads.h"
#include "core/console.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "traffic/traffic_test_support.h"
#include "traffic/traffic_tracker.h"
#include "ui/charts/traffic_plot_renderer.h"
#include "ui/main_ui_impl.h"
#include "ui/night_light.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/theme.h"
#include "udp_test_support.h"

namespace skv::ui {
namespace {

using traffic::GeoPoint;
using traffic::test::at_s;
using traffic::test::gll;
using traffic::test::offset;
using traffic::test::position_report;
using traffic::test::rmc;
using traffic::test::static_report;

const GeoPoint kHere{47.5, -3.2};

// The point x nm east and y nm north of the own ship's start.
GeoPoint rel(double x, double y) {
  return offset(kHere, std::hypot(x, y), std::atan2(x, y) * 180 / std::numbers::pi);
}

class TrafficPage : public ::testing::Test {
 protected:
  TrafficPage() {
    ServiceSet s;
    s.traffic = tracker;
    page = std::make_unique<TrafficUIImpl>(nullptr, s);
    page->refresh_timer()->stop();  // the tests take the snapshots
    page->set_clock([this] { return at_s(now_s); });
    subscribe<events::TrafficAlert>(*page, [this](const events::TrafficAlert& e) { alerts.push_back(e.value); });
    subscribe<events::TrafficTitleChanged>(*page,
                                           [this](const events::TrafficTitleChanged& e) { titles.push_back(e.value); });
  }

  // The own ship at kHere at t = 0, north at 10 kn; four targets around it:
  //   BRAVO (2), 1 nm east and 1 north, west at 10 kn: meets us in 6 min (alert);
  //   ALPHA (1), 1 nm east and 4 north, south at 5 kn: passes 1 nm off in 16 min;
  //   CHARLIE (3), 2 nm south, south at 5 kn: its closest point is past;
  //   a vessel without a name (4), 3 nm east, its motion not available.
  void feed_scene(double t = 0) {
    tracker->on_nmea(gll(at_s(t), kHere));
    tracker->on_nmea(rmc(at_s(t), 10, 0));
    tracker->on_ais(static_report(at_s(t), 1, "ALPHA"));
    tracker->on_ais(static_report(at_s(t), 2, "BRAVO"));
    tracker->on_ais(static_report(at_s(t), 3, "CHARLIE"));
    tracker->on_ais(position_report(at_s(t), 1, rel(1, 4), 5, 180));
    tracker->on_ais(position_report(at_s(t), 2, rel(1, 1), 10, 270));
    tracker->on_ais(position_report(at_s(t), 3, rel(0, -2), 5, 180));
    tracker->on_ais(position_report(at_s(t), 4, rel(3, 0), 102.3, 360));
  }
  QString cell(int row, int column) const {
    const QTableWidgetItem* item = page->table()->item(row, column);
    return item ? item->text() : QString("<none>");
  }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < page->table()->rowCount(); ++r) out << cell(r, c);
    return out;
  }

  std::shared_ptr<traffic::TrafficTracker> tracker = std::make_shared<traffic::TrafficTracker>();
  std::unique_ptr<TrafficUIImpl> page;
  double now_s = 0;
  std::vector<std::string> alerts, titles;
};

TEST_F(TrafficPage, ListSortedByTimeToClosestPointThenRange) {
  page->get_widget()->show();
  feed_scene();
  page->refresh();
  using C = TrafficUIImpl::Column;
  EXPECT_EQ(column(C::kVessel), (QStringList{"BRAVO", "ALPHA", "CHARLIE", "MMSI 4"}));
  EXPECT_EQ(column(C::kTcpa), (QStringList{"6.0", "16.0", "past", "—"}));
  EXPECT_EQ(column(C::kCpa), (QStringList{"0.00", "1.00", "2.00", "no motion"}));
  EXPECT_EQ(column(C::kRange), (QStringList{"1.41", "4.12", "2.00", "3.00"}));
  EXPECT_EQ(column(C::kBearing), (QStringList{"045", "014", "180", "090"}));
  EXPECT_EQ(column(C::kSog), (QStringList{"10.0", "5.0", "5.0", "—"}));
  EXPECT_EQ(column(C::kCog), (QStringList{"270", "180", "180", "—"}));
  EXPECT_EQ(column(C::kAge), (QStringList{"0 s", "0 s", "0 s", "0 s"}));
  EXPECT_EQ(page->status_label()->text(), "4 vessels · alert below 0.5 nm within 12 min");

  // The alerting row stands out; the others keep the table's colours.
  EXPECT_EQ(page->table()->item(0, C::kVessel)->background().color(), QColor(0x5c, 0x1a, 0x1a));
  EXPECT_EQ(page->table()->item(1, C::kCpa)->background().style(), Qt::NoBrush);
  EXPECT_EQ(page->page_title(), "Traffic (1)");

  // A minute and a half later, from the same reports: ages grow, BRAVO comes closer.
  now_s = 90;
  tracker->on_nmea(gll(at_s(90), traffic::test::offset(kHere, 0.25, 0)));
  tracker->on_nmea(rmc(at_s(90), 10, 0));
  page->refresh();
  EXPECT_EQ(cell(0, C::kVessel), "BRAVO");
  EXPECT_EQ(cell(0, C::kTcpa), "4.5");
  EXPECT_EQ(cell(0, C::kAge), "1 min");
}

// At night the list's alerting and past rows, the status line and the plot are red on black like
// the rest of the program, from the first refresh after the switch.
TEST_F(TrafficPage, NightShowsTheListAndThePlotInRed) {
  page->get_widget()->resize(1200, 700);
  page->get_widget()->show();
  feed_scene();
  page->refresh();
  DisplaySettings night;
  night.theme = DisplayTheme::Night;
  theme::apply(night);
  QApplication::processEvents();
  const test::BrightPixels bright = test::bright_pixels(page->get_widget()->grab().toImage());
  theme::apply(DisplaySettings{});
  EXPECT_EQ(bright.count, 0) << "first at " << bright.first.x() << "," << bright.first.y() << " "
                             << bright.colour.name().toStdString();
}

TEST_F(TrafficPage, WithoutARecentOwnFixNothingIsComputed) {
  page->get_widget()->show();
  for (int mmsi : {1, 2}) tracker->on_ais(position_report(at_s(0), mmsi, rel(mmsi, 1), 5, 90));
  page->refresh();
  EXPECT_EQ(page->status_label()->text(), "No own position");
  EXPECT_EQ(page->table()->rowCount(), 0);
  EXPECT_EQ(page->canvas()->figure().status, "No own position");
  EXPECT_TRUE(page->canvas()->figure().targets.empty());

  feed_scene();
  page->refresh();
  EXPECT_EQ(page->table()->rowCount(), 4);
  EXPECT_EQ(page->page_title(), "Traffic (1)");
  // The fix grows old: the list empties rather than showing a stale picture.
  now_s = 31;
  page->refresh();
  EXPECT_EQ(page->status_label()->text(), "No own position");
  EXPECT_EQ(page->table()->rowCount(), 0);
  EXPECT_EQ(page->page_title(), "Traffic");

  // A position without a course: ranges and bearings, no CPA.
  tracker->on_nmea(gll(at_s(31), kHere));
  page->refresh();
  EXPECT_EQ(page->status_label()->text(), "No own motion: ranges and bearings only");
  EXPECT_EQ(page->table()->rowCount(), 4);
  EXPECT_EQ(cell(0, TrafficUIImpl::kCpa), "no motion");
}

// Alerts and the title follow every snapshot, shown or not; the list catches up when shown.
TEST_F(TrafficPage, AlertSaidOncePerVesselUntilItClears) {
  feed_scene();
  page->refresh();
  now_s = 1;
  page->refresh();
  EXPECT_EQ(alerts, (std::vector<std::string>{"⚠️ BRAVO: CPA 0.00 nm in 6 min"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Traffic (1)"}));
  EXPECT_EQ(page->table()->rowCount(), 0);  // hidden: not drawn

  // BRAVO bears away north-east: the closest point is behind; then it turns back.
  now_s = 2;
  tracker->on_ais(position_report(at_s(2), 2, rel(1, 1), 10, 45));
  page->refresh();
  EXPECT_EQ(page->page_title(), "Traffic");
  now_s = 3;
  tracker->on_ais(position_report(at_s(3), 2, rel(1, 1), 10, 270));
  page->refresh();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].rfind("⚠️ BRAVO: CPA 0.", 0), 0u) << alerts[1];
  EXPECT_EQ(titles, (std::vector<std::string>{"Traffic (1)", "Traffic", "Traffic (1)"}));

  page->get_widget()->show();
  EXPECT_EQ(page->table()->rowCount(), 4);
  EXPECT_EQ(cell(0, TrafficUIImpl::kVessel), "BRAVO");
}

// A name from the radio holding a direction control and a tab shows as one line that reads as
// written: in the list, on the plot and in the alert the status line shows.
TEST_F(TrafficPage, AVesselNameShowsAsOneLine) {
  page->get_widget()->show();
  feed_scene();
  tracker->on_ais(static_report(at_s(0), 2, "BR\u202EAVO\tTWO"));
  page->refresh();
  EXPECT_EQ(cell(0, TrafficUIImpl::kVessel), "BRAVO TWO");
  const auto& targets = page->canvas()->figure().targets;
  const auto bravo = std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.mmsi == 2; });
  ASSERT_NE(bravo, targets.end());
  EXPECT_EQ(bravo->name, "BRAVO TWO");
  EXPECT_EQ(alerts, (std::vector<std::string>{"⚠️ BRAVO TWO: CPA 0.00 nm in 6 min"}));
}

TEST_F(TrafficPage, CourseUpPutsATargetDeadAheadAtTheTop) {
  page->get_widget()->show();
  tracker->on_nmea(gll(at_s(0), kHere));
  tracker->on_nmea(rmc(at_s(0), 10, 90));
  tracker->on_ais(position_report(at_s(0), 9, offset(kHere, 2, 90), 5, 0));
  page->refresh();
  const auto where = [&] {
    const charts::TrafficPlotFigure& f = page->canvas()->figure();
    EXPECT_EQ(f.targets.size(), 1u);
    return f.place(f.targets.at(0).x_nm, f.targets.at(0).y_nm);
  };
  EXPECT_NEAR(where().right_nm, 2, 1e-3);  // north up: east is to the right
  EXPECT_NEAR(where().up_nm, 0, 1e-3);

  const auto* before = page->snapshot().get();
  page->course_up_button()->click();
  EXPECT_EQ(page->orientation(), charts::PlotOrientation::CourseUp);
  EXPECT_EQ(page->snapshot().get(), before);  // the same picture, turned
  EXPECT_NEAR(where().right_nm, 0, 1e-3);
  EXPECT_NEAR(where().up_nm, 2, 1e-3);
  const QRectF rect(0, 0, 500, 500);
  const auto layout = charts::TrafficPlotRenderer::layout(rect, page->canvas()->figure());
  ASSERT_EQ(layout.marks.size(), 1u);
  EXPECT_NEAR(layout.marks[0].at.x(), layout.centre.x(), 0.5);
  EXPECT_LT(layout.marks[0].at.y(), layout.centre.y() - 0.5 * layout.radius_px);

  page->course_up_button()->click();
  EXPECT_EQ(page->orientation(), charts::PlotOrientation::NorthUp);
}

TEST_F(TrafficPage, SelectionFollowsTheVesselAcrossRefreshes) {
  page->get_widget()->show();
  feed_scene();
  page->refresh();
  page->table()->selectRow(1);  // ALPHA
  EXPECT_EQ(page->canvas()->figure().selected_mmsi, 1);
  // BRAVO bears away: ALPHA moves to the top of the list.
  now_s = 2;
  tracker->on_ais(position_report(at_s(2), 2, rel(1, 1), 10, 45));
  page->refresh();
  ASSERT_EQ(cell(0, TrafficUIImpl::kVessel), "ALPHA");
  const auto selected = page->table()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 0);
  EXPECT_EQ(page->canvas()->figure().selected_mmsi, 1);
}

// Loopback: own-ship NMEA and AIS reports sent to the program, CPA/TCPA worked out here with
// the flat formula.

std::string with_checksum(const std::string& body) {
  unsigned char sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

// ddmm.mmmm and its hemisphere letter.
std::string nmea_angle(double deg, int degree_digits, char positive, char negative) {
  const double a = std::abs(deg);
  const int d = static_cast<int>(a);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degree_digits, d, (a - d) * 60.0, deg >= 0 ? positive : negative);
  return text;
}

struct Vessel {
  std::uint32_t mmsi;
  double x_nm, y_nm;  // from the own ship
  double sog, cog;
};

TEST(TrafficEndToEnd, VesselsOverLoopbackListedWithTheirCpaAndTheCollisionAlerts) {
  unsetenv("SKV_PACK");
  test::TempDir root;
  console::Capture quiet;
  StorageRouterImpl::set_data_saving_enabled(false);
  MainUIImpl ui(test::make_config(root), std::string("pack3"));
  TrafficUIImpl* page = ui.traffic_ui();
  ASSERT_NE(page, nullptr);
  const auto titles = ui.page_titles();
  const auto ais = std::find(titles.begin(), titles.end(), "AIS Manager");
  ASSERT_NE(ais, titles.end());
  EXPECT_EQ(*(ais + 1), "Traffic");
  ui.main_window()->show();
  ui.switch_to_tab("Traffic");

  const double own_lat = 47.5, own_lon = -3.2, own_sog = 10, own_cog = 0;
  const std::vector<Vessel> vessels = {
      {227000001, 1, 1, 10, 270},   // meets us in 6 min
      {227000002, -3, 2, 8, 90},    // crosses ahead about 1 nm off
      {227000003, 0.5, -2, 6, 180}, // opening astern: past
  };
  const double nm_per_deg_lon = 60 * std::cos(own_lat * std::numbers::pi / 180);
  std::vector<std::string> ais_lines;
  struct Expected {
    double cpa, tcpa;
  };
  std::vector<Expected> expected;
  for (const Vessel& v : vessels) {
    const auto lat_units = std::lround((own_lat + v.y_nm / 60) * 600000);
    const auto lon_units = std::lround((own_lon + v.x_nm / nm_per_deg_lon) * 600000);
    ais_lines.push_back(test::position_report(v.mmsi, static_cast<std::uint32_t>(v.sog * 10), lon_units, lat_units,
                                              static_cast<std::uint32_t>(v.cog * 10), 511, 30)
                            .sentence());
    // The flat formula, on the coordinates as encoded.
    const double x = (lon_units / 600000.0 - own_lon) * std::cos(own_lat * std::numbers::pi / 180) * 60;
    const double y = (lat_units / 600000.0 - own_lat) * 60;
    const double rad = std::numbers::pi / 180;
    const double vx = v.sog * std::sin(v.cog * rad) - own_sog * std::sin(own_cog * rad);
    const double vy = v.sog * std::cos(v.cog * rad) - own_sog * std::cos(own_cog * rad);
    const double t = -(x * vx + y * vy) / (vx * vx + vy * vy);
    expected.push_back({std::hypot(x + vx * t, y + vy * t), t * 60});
  }
  const std::string gll_line = with_checksum("GPGLL," + nmea_angle(own_lat, 2, 'N', 'S') + "," +
                                             nmea_angle(own_lon, 3, 'E', 'W') + ",120000.00,A,A");
  const std::string rmc_line = with_checksum("GPRMC,120000.00,A," + nmea_angle(own_lat, 2, 'N', 'S') + "," +
                                             nmea_angle(own_lon, 3, 'E', 'W') + ",10.0,000.0,150925,,,A");

  ConnectionUIImpl* connection = ui.connection_ui();
  const int nmea_port = test::free_udp_port();
  const int ais_port = test::free_udp_port();
  connection->server_input()->setText(QString("127.0.0.1:%1").arg(nmea_port));
  connection->server_ais_input()->setText(QString("127.0.0.1:%1").arg(ais_port));
  connection->file_name_input()->setText("traffic_e2e");
  connection->toggle_connection();
  ASSERT_TRUE(connection->is_connected());
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 15000 && page->table()->rowCount() < 3) {
    test::send_udp(nmea_port, gll_line);
    test::send_udp(nmea_port, rmc_line);
    for (const std::string& line : ais_lines) test::send_udp(ais_port, line);
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    page->refresh();
  }
  // Read before Disconnect, which says so on the status line.
  const std::string status = ui.status_bar()->currentMessage().toStdString();
  connection->toggle_connection();

  ASSERT_EQ(page->table()->rowCount(), 3);
  const auto number = [&](int row, int column) { return page->table()->item(row, column)->text().toDouble(); };
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(page->table()->item(r, TrafficUIImpl::kVessel)->text(), QString("MMSI %1").arg(vessels[r].mmsi));
    EXPECT_NEAR(number(r, TrafficUIImpl::kCpa), expected[r].cpa, 0.05) << r;
    EXPECT_NEAR(number(r, TrafficUIImpl::kTcpa), expected[r].tcpa, 0.2) << r;
  }
  EXPECT_EQ(page->table()->item(2, TrafficUIImpl::kVessel)->text(), "MMSI 227000003");
  EXPECT_LT(expected[2].tcpa, 0);
  EXPECT_EQ(page->table()->item(2, TrafficUIImpl::kTcpa)->text(), "past");

  // The one on a collision course: the page's title, its row, the status line.
  const int index = ui.tab_widget()->indexOf(page->get_widget());
  EXPECT_EQ(ui.tab_widget()->tabText(index), "Traffic (1)");
  EXPECT_EQ(page->table()->item(0, TrafficUIImpl::kVessel)->background().color(), QColor(0x5c, 0x1a, 0x1a));
  EXPECT_EQ(status.rfind("⚠️ MMSI 227000001: CPA 0.0", 0), 0u) << status;
  EXPECT_NE(status.find(" nm in 6 min"), std::string::npos) << status;
  ui.switch_to_tab("Polar Manager");
  ui.switch_to_tab("Traffic");  // the page is found by its own title whatever its count
  EXPECT_EQ(ui.tab_widget()->currentIndex(), index);
}

}  // namespace
}  // namespace skv::ui
