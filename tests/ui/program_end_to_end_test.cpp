// The assembled program used as the crew uses it, offscreen: sails set through a maneuver on the
// Sail Manager tab, a race recorded from NMEA and AIS over loopback through Connect, a polar built
// from it on the Polar Manager tab, the Navigation cells computed from that polar during a second
// race, and the first race listed and deleted on Manage Races.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/console.h"
#include "qt_test_env.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "udp_test_support.h"
#include "ui/dialogs/polar_build_dialog.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/ais_manager_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/tabs/navigation_ui_impl.h"
#include "ui/tabs/polar_manager_ui_impl.h"
#include "ui/tabs/race_cleanup_ui_impl.h"
#include "ui/tabs/sail_manager_ui_impl.h"

namespace skv::ui {
namespace {

namespace fs = std::filesystem;

const char* kWindAndSpeed[] = {"$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*45", "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F"};
const char* kVessel = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";  // MMSI 477553000
const QString kVesselMmsi = "477553000";

// Sends until done() holds (the receiver may start a moment after Connect), for at most 20 s.
void send_until(const std::function<void()>& send, const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000 && !done()) {
    send();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

QStringList texts(const QAbstractItemView* list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data().toString();
  return out;
}

class ProgramEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SKV_PACK");
    StorageRouterImpl::set_data_saving_enabled(false);
  }
  void TearDown() override { StorageRouterImpl::set_data_saving_enabled(false); }

  void connect_as(ConnectionUIImpl& connection, const std::string& race) {
    connection.server_input()->setText(QString("127.0.0.1:%1").arg(nmea_port));
    connection.server_ais_input()->setText(QString("127.0.0.1:%1").arg(ais_port));
    connection.file_name_input()->setText(QString::fromStdString(race));
    connection.toggle_connection();
    ASSERT_TRUE(connection.is_connected()) << race;
  }

  test::TempDir root;
  console::Capture quiet;
  const int nmea_port = test::free_udp_port();
  const int ais_port = test::free_udp_port();
};

TEST_F(ProgramEndToEnd, RecordBuildSailDeleteThroughTheTabs) {
  MainUIImpl ui(test::make_config(root), std::string("pack3"));
  ASSERT_NE(ui.navigation_ui(), nullptr);
  ASSERT_NE(ui.ais_manager_ui(), nullptr);
  const fs::path data = ui.data_dir();

  // Sails up through a maneuver on the Sail Manager tab.
  auto& inventory = *ui.services()->sail_inventory();
  // A configuration's rows count for the polar within its sails' common angle range (30-90 here).
  auto sail = [](const char* name, const char* type, double min_deg, double max_deg) {
    auto s = std::make_unique<SailImpl>(name, type);
    s->metadata() = Json{{"angle_min_deg", min_deg}, {"angle_max_deg", max_deg}};
    return s;
  };
  const std::string main_id = inventory.add_sail(sail("Main", "mainsail", 0, 180));
  const std::string jib_id = inventory.add_sail(sail("J1", "jib", 30, 90));
  SailManagerUIImpl* sails = ui.sail_manager_ui();
  sails->update_sail_list();
  sails->get_widget()->findChild<QPushButton*>("start_maneuver_button")->click();
  sails->toggle_sail(main_id);
  sails->toggle_sail(jib_id);
  sails->get_widget()->findChild<QPushButton*>("end_maneuver_button")->click();
  EXPECT_EQ(ui.sail_config_manager()->get_active_configuration(), "J1+Main");
  EXPECT_EQ(ui.status_bar()->currentMessage(), "Maneuver ended with 2 active sails");

  const std::size_t history_rows = ui.sail_config_manager()->load_sail_state_from_parquet().num_rows();
  ASSERT_GE(history_rows, 1u);

  // First race: data saving on from the window's corner, NMEA and AIS over loopback.
  ui.data_saving_button()->click();
  ASSERT_TRUE(StorageRouterImpl::is_data_saving_enabled());
  ConnectionUIImpl* connection = ui.connection_ui();
  connect_as(*connection, "e2e_race");
  int sent = 0;
  send_until(
      [&] {
        for (const char* s : kWindAndSpeed) test::send_udp(nmea_port, s);
        test::send_udp(ais_port, kVessel);
        ++sent;
        connection->flush_pending();
      },
      [&] { return sent >= 120; });
  connection->toggle_connection();
  ASSERT_FALSE(connection->is_connected());
  EXPECT_TRUE(fs::exists(data / "parquet" / "data_boat" / "e2e_race" / "nmea_data_parsed.parquet"));
  EXPECT_TRUE(fs::exists(data / "parquet" / "data_ais" / "e2e_race" / "position_boats.parquet"));

  // The vessel heard is offered on the AIS Manager tab.
  AISManagerUIImpl* ais = ui.ais_manager_ui();
  ais->refresh_ais_positions_and_recorded();
  ais->toggle_ais_list_mode();
  EXPECT_TRUE(texts(ais->known_list()).join("\n").contains(kVesselMmsi)) << texts(ais->known_list()).join(", ").toStdString();
  ais->toggle_ais_list_mode();

  // The polar built from every recorded row, on the Polar Manager tab.
  PolarManagerUIImpl* polar = ui.polar_manager_ui();
  {
    test::ScriptedDialogs dialogs;
    dialogs.then([](const DialogRequest& r) {
      auto* d = dynamic_cast<PolarBuildDialog*>(r.dialog);
      EXPECT_NE(d, nullptr);
      EXPECT_TRUE(d->use_all_checkbox()->isChecked());
      r.dialog->accept();
      return DialogAnswer{true, {}, {}};
    });
    test::RecordedBoxes boxes;
    polar->open_build_dialog();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Polar data refreshed successfully");
  }
  ASSERT_EQ(polar->sail_rows().size(), 1u);
  EXPECT_EQ(polar->sail_rows()[0].first, "J1+Main");

  // Second race: the Navigation cells take the target speed from that polar.
  connect_as(*connection, "e2e_race_2");
  NavigationUIImpl* nav = ui.navigation_ui();
  auto cell = [&](const char* metric) { return nav->value_label(metric)->text().toStdString(); };
  // The cells still hold the first race's last values, computed before there was a polar.
  EXPECT_EQ(cell("target_speed"), "0.0 kn");
  sent = 0;
  send_until(
      [&] {
        for (const char* s : kWindAndSpeed) test::send_udp(nmea_port, s);
        ++sent;
        connection->flush_pending();
      },
      [&] { return sent >= 20 && cell("target_speed") != "0.0 kn"; });
  connection->toggle_connection();
  EXPECT_EQ(cell("twa"), "-45.0°");
  EXPECT_EQ(cell("tws"), "12.5 kn");
  EXPECT_EQ(cell("bsp"), "6.4 kn");
  EXPECT_EQ(cell("target_speed"), "6.4 kn");
  // The polar's cell is the mean of the same speed: 100 % give or take the last bit of a double,
  // which decides between "100%" and "100.0%".
  const QString percent = QString::fromStdString(cell("percent_target_speed"));
  ASSERT_TRUE(percent.endsWith('%')) << percent.toStdString();
  EXPECT_NEAR(percent.chopped(1).toDouble(), 100.0, 0.05) << percent.toStdString();

  // Manage Races lists both races when shown; the first one is deleted.
  ui.tab_widget()->setCurrentIndex(ui.delete_race_tab_index());
  RaceCleanupUIImpl* races = ui.race_cleanup_ui();
  ASSERT_TRUE(races->wait_until_listed());
  EXPECT_EQ(texts(races->race_list()), (QStringList{"e2e_race", "e2e_race_2"}));
  races->race_list()->setCurrentRow(0);
  {
    test::RecordedBoxes yes(QMessageBox::Yes);
    races->delete_button()->click();
    ASSERT_EQ(yes.boxes.size(), 2u);
    EXPECT_EQ(yes.boxes[1].text, "Race 'e2e_race' was deleted successfully.");
  }
  ASSERT_TRUE(races->wait_until_listed());
  EXPECT_EQ(texts(races->race_list()), (QStringList{"e2e_race_2"}));
  EXPECT_FALSE(fs::exists(data / "parquet" / "data_boat" / "e2e_race"));
  EXPECT_FALSE(fs::exists(data / "parquet" / "data_ais" / "e2e_race"));
  EXPECT_TRUE(fs::exists(data / "parquet" / "data_boat" / "e2e_race_2"));
  // The maneuver that set the sails started before the race: its row of the history is kept.
  const RecordTable history = ui.sail_config_manager()->load_sail_state_from_parquet();
  ASSERT_EQ(history.num_rows(), history_rows);
  EXPECT_EQ(history.row(history_rows - 1).get("sails").to_string(), "J1+Main");
  EXPECT_EQ(polar->sail_rows().size(), 1u);
}

}  // namespace
}  // namespace skv::ui
