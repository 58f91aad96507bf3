/*
 * Tests of the main window, MainUIImpl, built from a temporary configuration: the profile page
 * tables and name normalisation, the window shell, where the profile comes from, and how the
 * configuration file is read and written. Further tests cover how a data folder change reaches
 * every tab, and how the Connection tab defers that change until it disconnects. The rest cover
 * the data saving corner switch and how often the status line reports received data. Two pieces of
 * process-wide state are shared between tests: the SKV_PACK environment variable, cleared in
 * SetUp, and StorageRouterImpl's data saving flag, which the tests set back to off themselves.
 */
#include "ui/main_ui_impl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>

#include <cstdlib>

#include "core/console.h"
#include "qt_test_env.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "ui/tabs/ais_manager_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/tabs/parameters_ui_impl.h"
#include "ui/tabs/race_analysis_ui_impl.h"
#include "ui/tabs/race_cleanup_ui_impl.h"
#include "udp_test_support.h"

namespace skv::ui {
namespace {

TEST(MainUI, ProfilePageTables) {
  using V = std::vector<std::string>;
  EXPECT_EQ(page_titles_for_profile("pack3"),
            (V{"Navigation", "Polar Manager", "Sail Manager", "Ballast Manager", "AIS Manager", "Traffic", "Connection",
               "Parameters", "Race Analysis", "Manage Races"}));
  EXPECT_EQ(page_titles_for_profile("pack2"), (V{"Navigation", "Polar Manager", "Sail Manager", "AIS Manager", "Traffic",
                                                 "Connection", "Parameters", "Race Analysis", "Manage Races"}));
  EXPECT_EQ(page_titles_for_profile("pack1"),
            (V{"Polar Manager", "Sail Manager", "Connection", "Parameters", "Race Analysis", "Manage Races"}));
  // One input profile name and the normalised name it must give.
  struct Case {
    const char* in;
    const char* out;
  };
  // Known names are matched regardless of case; an unknown name such as "pack4", or an empty one,
  // falls back to "pack3".
  for (const Case c : {Case{"PACK2", "pack2"}, Case{"Pack1", "pack1"}, Case{"pack4", "pack3"}, Case{"", "pack3"}})
    EXPECT_EQ(normalise_pack_profile(c.in), c.out) << c.in;
}

class MainUITest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("SKV_PACK"); }
  test::TempDir root;
  console::Capture quiet;
};

TEST_F(MainUITest, WindowShellMenusAndStatus) {
  const std::string cfg = test::make_config(root);
  MainUIImpl ui(cfg, std::nullopt);
  EXPECT_EQ(ui.pack_profile(), "pack3");
  QMainWindow* w = ui.main_window();
  EXPECT_EQ(w->windowTitle(), "Skelvane");
  EXPECT_EQ(w->minimumSize(), QSize(800, 600));
  EXPECT_EQ(ui.status_bar()->currentMessage(), "Ready");
  QStringList menus;
  // Menus are flattened into one list with submenu entries indented by two spaces; this relies on
  // every top-level action having a menu.
  for (QAction* a : w->menuBar()->actions()) {
    menus << a->text();
    for (QAction* sub : a->menu()->actions()) menus << "  " + sub->text();
  }
  EXPECT_EQ(menus, (QStringList{"File", "  Exit", "Help", "  About"}));
  // With no stored data_dir, the data folder is the data folder beside the configuration made
  // under root.
  EXPECT_EQ(ui.data_dir(), (root.path() / "data").string());

  test::RecordedBoxes boxes;
  // Index 1 is Help and its first action is About, following the menu order asserted just above.
  w->menuBar()->actions()[1]->menu()->actions()[0]->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "About Skelvane");
  EXPECT_EQ(boxes.boxes[0].text, "Skelvane\n\nA performance analysis tool for sailing.\n\nVersion: 1.0.0");
}

TEST_F(MainUITest, ProfileFromArgumentThenEnvironment) {
  const std::string cfg = test::make_config(root);
  // SKV_PACK is left set on purpose; the next test's SetUp clears it.
  setenv("SKV_PACK", "PACK2", 1);
  EXPECT_EQ(MainUIImpl(cfg, std::nullopt).pack_profile(), "pack2");
  // An explicit argument beats the environment value.
  EXPECT_EQ(MainUIImpl(cfg, std::string("pack1")).pack_profile(), "pack1");
  setenv("SKV_PACK", "anything", 1);
  // An unrecognised environment value falls back to pack3, as normalise_pack_profile does.
  EXPECT_EQ(MainUIImpl(cfg, std::nullopt).pack_profile(), "pack3");
}

TEST_F(MainUITest, SwitchToUnknownTabWarns) {
  MainUIImpl ui(test::make_config(root), std::nullopt);
  test::RecordedBoxes boxes;
  ui.switch_to_tab("Nowhere");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
  EXPECT_EQ(boxes.boxes[0].title, "Tab Not Found");
  EXPECT_EQ(boxes.boxes[0].text, "Tab 'Nowhere' not found.");
}

TEST_F(MainUITest, ExitClosesWithoutWritingTheConfiguration) {
  const std::string cfg = test::make_config(root, "{\"mmsi\": 1}");
  const std::string before = test::read_file(cfg);
  MainUIImpl ui(cfg, std::nullopt);
  ui.show();
  EXPECT_TRUE(ui.main_window()->isVisible());
  // File > Exit must hide the window and leave the configuration file byte-for-byte as it was.
  ui.main_window()->menuBar()->actions()[0]->menu()->actions()[0]->trigger();
  EXPECT_FALSE(ui.main_window()->isVisible());
  EXPECT_EQ(test::read_file(cfg), before);
}

TEST_F(MainUITest, StoredDataDirThatDiffersIsWrittenBackAtStartUp) {
  test::TempDir other;
  const std::string cfg = test::make_config(root, R"({"ui_config": {"data_dir": ")" + other.str() + R"("}})");
  MainUIImpl ui(cfg, std::nullopt);
  EXPECT_EQ(ui.data_dir(), other.str());
  // A stored ui_config data_dir that differs from paths.data is copied into paths.data during
  // construction, and the boat data folder is created under it.
  EXPECT_EQ(read_json_file(cfg)["paths"]["data"], other.str());
  EXPECT_TRUE(std::filesystem::is_directory(other.path() / "parquet" / "data_boat"));
}

TEST_F(MainUITest, UnreadableConfigurationAtLoadIsReportedNotFatal) {
  const std::string cfg = test::make_config(root);
  MainUIImpl ui(cfg, std::nullopt);
  test::write_file(cfg, "{broken");
  test::RecordedBoxes boxes;
  // Corrupted after construction, so only the explicit load_config hits the broken file; it is
  // expected to show one box rather than throw.
  ui.load_config();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Configuration Load Error");
  EXPECT_TRUE(boxes.boxes[0].text.startsWith("Failed to load configuration: "));
}

// After a data folder change the Connection tab records into the new folder, like every reader
// of the program: a race recorded there is found where the rest of the program looks.
TEST_F(MainUITest, ConnectAfterDataFolderChangeRecordsIntoTheNewFolder) {
  test::TempDir other;  // holds no config.json: the program's own file names it
  // Two separate free ports are taken: one for NMEA, which is sent to, and one for AIS, which only
  // has to bind.
  const int port = test::free_udp_port();
  const std::string server = "127.0.0.1:" + std::to_string(port);
  const std::string cfg = test::make_config(
      root, R"({"ui_config": {"data_dir": ")" + other.str() + R"(", "connection_ui": {"server": ")" + server +
                R"(", "server_ais": "127.0.0.1:)" + std::to_string(test::free_udp_port()) + R"("}}})");
  MainUIImpl ui(cfg, std::nullopt);
  ASSERT_EQ(ui.data_dir(), other.str());
  ConnectionUIImpl* tab = ui.connection_ui();
  EXPECT_EQ(tab->data_dir(), other.str());
  tab->file_name_input()->setText("moved_race");
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  const auto raw_log = other.path() / "nmea_logs" / "moved_race.txt";
  QElapsedTimer t;
  t.start();
  // UDP can drop datagrams, so the sentence is resent for up to 10 s until the log holds it, with
  // processEvents letting the receiving side run between sends.
  while (t.elapsed() < 10000 && test::read_file(raw_log).find("$IIVHW") == std::string::npos) {
    test::send_udp(port, "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F");
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // The log is checked again after disconnecting, and the old data folder must hold no copy.
  tab->toggle_connection();
  EXPECT_NE(test::read_file(raw_log).find("$IIVHW"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "data" / "nmea_logs" / "moved_race.txt"));
}

// A change while connected waits for the end of the recording: a race never changes folder halfway.
TEST_F(MainUITest, DataFolderChangeDuringAConnectionAppliesAtDisconnect) {
  test::TempDir other;
  const std::string cfg = test::make_config(root);
  MainUIImpl ui(cfg, std::nullopt);
  ConnectionUIImpl* tab = ui.connection_ui();
  tab->server_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  // The folder change arrives while the tab is connected, so the tab keeps the old folder until
  // toggle_connection disconnects it.
  ui.set_config(Json{{"data_dir", other.str()}});
  EXPECT_EQ(tab->data_dir(), (root.path() / "data").string());
  tab->toggle_connection();
  EXPECT_EQ(tab->data_dir(), other.str());
}

// Every tab follows a data folder change: none keeps reading or writing the old folder, and the
// new folder needs no config.json of its own (the program's file names it).
TEST_F(MainUITest, DataFolderChangeReachesEveryTab) {
  unsetenv("SKV_PACK");
  test::TempDir other;
  std::filesystem::create_directories(other.path() / "parquet" / "data_boat" / "race_there");
  const std::string cfg = test::make_config(root);
  std::filesystem::create_directories(root.path() / "data" / "parquet" / "data_boat" / "race_here");
  MainUIImpl ui(cfg, std::string("pack3"));
  // The pack3 table lists ten pages, so every tab is present in the loop below.
  ASSERT_EQ(ui.tabs().size(), 10u);
  ui.set_config(Json{{"data_dir", other.str()}});
  ASSERT_EQ(ui.data_dir(), other.str());
  // The failure message carries each tab's class name, identifying which tab kept the old folder.
  for (BaseUIComponent* tab : ui.tabs()) EXPECT_EQ(tab->data_dir(), other.str()) << tab->metaObject()->className();

  // Manage Races lists the new folder's races only.
  RaceCleanupUIImpl* races = ui.race_cleanup_ui();
  races->refresh_race_list();
  ASSERT_TRUE(races->wait_until_listed());
  // race_here, in the old folder, must no longer be listed; only race_there is.
  ASSERT_EQ(races->race_list()->count(), 1);
  EXPECT_EQ(races->race_list()->item(0)->text(), "race_there");
  // So does Race Analysis.
  RaceAnalysisUIImpl* analysis = ui.race_analysis_ui();
  analysis->refresh_race_list();
  ASSERT_EQ(analysis->race_table()->rowCount(), 1);
  EXPECT_EQ(analysis->race_table()->item(0, 0)->text(), "race_there");
  // The inventories are the new folder's.
  const ServiceSet& now = ui.services()->services();
  // The tab must hold the very inventory object of the current service set, not one built for the
  // old folder.
  EXPECT_EQ(ui.ais_manager_ui()->get_ais_inventory(), now.ais_inventory.get());
  EXPECT_EQ(ui.ais_manager_ui()->tiles_base_dir(), (other.path() / "maps" / "tiles").string());
  // The Parameters tab writes the program's configuration file, not one inside the data folder.
  ui.parameters_ui()->mmsi_input()->setText("227006760");
  EXPECT_TRUE(ui.parameters_ui()->save_mmsi());
  // The MMSI is saved to the configuration passed at start, and no config.json appears in the new
  // data folder.
  EXPECT_EQ(read_json_file(cfg)["mmsi"], 227006760);
  EXPECT_FALSE(std::filesystem::exists(other.path() / "config.json"));
  EXPECT_EQ(ui.connection_ui()->selected_folder(), (other.path() / "logs").string());
}

// The corner switch acts however its state is toggled: click, keyboard, or the accessibility
// action, and the program's own updates of the button do not act again.
TEST_F(MainUITest, DataSavingCornerFollowsEveryWayOfToggling) {
  StorageRouterImpl::set_data_saving_enabled(false);
  MainUIImpl ui(test::make_config(root), std::nullopt);
  QPushButton* b = ui.data_saving_button();
  struct Step {
    const char* how;
    std::function<void()> act;
    bool expected;
  };
  // The steps run in order and build on each other: click gives true, a second click gives false,
  // the accessibility Toggle gives true, and a program update with false must leave the flag true.
  const std::vector<Step> steps = {
      {"click", [&] { b->click(); }, true},
      {"click again", [&] { b->click(); }, false},
      {"accessibility Toggle",
       [&] {
         // An ASSERT failure here returns only from this lambda, so the loop still checks and
         // reports this step's flag.
         QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
         ASSERT_NE(iface, nullptr);
         ASSERT_NE(iface->actionInterface(), nullptr);
         iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       },
       true},
      {"program update", [&] { ui.update_data_saving_indicator(false); }, true},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(StorageRouterImpl::is_data_saving_enabled(), s.expected) << s.how;
  }
  // A program update changes the button and label text but not the stored flag, which is reset by
  // hand below.
  ui.update_data_saving_indicator(true);
  EXPECT_EQ(b->text(), "Save Data: ON");
  EXPECT_EQ(ui.data_saving_text()->text(), "Recording");
  StorageRouterImpl::set_data_saving_enabled(false);
}

// One undecoded text in a hundred shows the status, even when it is always the same text.
TEST_F(MainUITest, ReceivingDataStatusForAboutOneUndecodedTextInAHundred) {
  MainUIImpl ui(test::make_config(root), std::nullopt);
  int shown = 0;
  for (int i = 0; i < 1000; ++i) {
    // Cleared before each call, so a shown message can only come from that call.
    ui.status_bar()->clearMessage();
    ui.on_data_received(events::DataReceived{std::string("$PXXX,same")});
    if (ui.status_bar()->currentMessage() == "Receiving data...") ++shown;
  }
  // With 1000 identical undecoded texts, exactly 10 must show the status, so the rate does not
  // depend on the text changing.
  EXPECT_EQ(shown, 10);
}

}  // namespace
}  // namespace skv::ui
