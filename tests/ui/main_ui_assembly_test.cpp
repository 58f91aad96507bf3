// The whole program assembled: every tab of each profile, the page order and the wiring.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "core/console.h"
#include "polar/polar_manager_interface.h"
#include "qt_test_env.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/ais_manager_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "ui/tabs/navigation_ui_impl.h"
#include "ui/tabs/parameters_ui_impl.h"
#include "ui/tabs/polar_manager_ui_impl.h"
#include "ui/tabs/race_analysis_ui_impl.h"
#include "ui/tabs/race_cleanup_ui_impl.h"

namespace skv::ui {
namespace {

// Fixture for the whole-window tests: root is a fresh temporary folder for the configuration and
// data, and quiet holds a console::Capture for each test's lifetime.
class Assembly : public ::testing::Test {
 protected:
  // SKV_PACK picks the profile when no argument is given (see ProfileFromArgumentThenEnvironment),
  // so it is cleared to make the argument or the pack3 default decide.
  void SetUp() override { unsetenv("SKV_PACK"); }
  test::TempDir root;
  console::Capture quiet;
};

TEST_F(Assembly, EachProfileBuildsItsTabsInPageOrder) {
  const std::string cfg = test::make_config(root);
  // Each MainUIImpl lives in one loop pass, so the previous profile's window is destroyed before
  // the next is built.
  for (const char* profile : {"pack1", "pack2", "pack3"}) {
    MainUIImpl ui(cfg, std::string(profile));
    // The built tabs are checked against the same table that ProfilePageTables pins for each
    // profile.
    EXPECT_EQ(ui.page_titles(), page_titles_for_profile(profile)) << profile;
    EXPECT_EQ(ui.tab_widget()->tabText(ui.delete_race_tab_index()), "Manage Races") << profile;
    // Every profile analyses its recorded races, on the page just before Manage Races.
    ASSERT_NE(ui.race_analysis_ui(), nullptr) << profile;
    // For pack1 the table has six pages, so Manage Races sits at index 5 and Race Analysis at
    // index 4.
    EXPECT_EQ(ui.tab_widget()->indexOf(ui.race_analysis_ui()->get_widget()), ui.delete_race_tab_index() - 1) << profile;
    EXPECT_EQ(ui.tab_widget()->tabText(ui.delete_race_tab_index() - 1), "Race Analysis") << profile;
    // AIS-dependent pages exist for pack2 and pack3 only, and Ballast Manager for pack3 only,
    // matching the page tables.
    const bool ais = std::string(profile) != "pack1";
    EXPECT_EQ(ui.navigation_ui() != nullptr, ais) << profile;
    EXPECT_EQ(ui.ais_manager_ui() != nullptr, ais) << profile;
    EXPECT_EQ(ui.traffic_ui() != nullptr, ais) << profile;
    EXPECT_EQ(ui.ballast_manager_ui() != nullptr, std::string(profile) == "pack3") << profile;
    // The layout editor is shown only where a Navigation tab reads the layout, the alert limits
    // only where a Traffic page alerts.
    for (const char* section : {"layout_section", "traffic_alerts_section"})
      EXPECT_EQ(ui.parameters_ui()->get_widget()->findChild<QWidget*>(section)->isVisibleTo(
                    ui.parameters_ui()->get_widget()),
                ais)
          << profile << " " << section;
  }
}

TEST_F(Assembly, ConnectionServersFromDefaultsThenStoredTabSettingsWin) {
  {
    MainUIImpl ui(test::make_config(root), std::nullopt);
    // With no udp defaults and no stored tab settings, both server fields get the same built-in
    // default.
    EXPECT_EQ(ui.connection_ui()->server_input()->text(), "255.255.255.255:1024");
    EXPECT_EQ(ui.connection_ui()->server_ais_input()->text(), "255.255.255.255:1024");
  }
  {
    MainUIImpl ui(test::make_config(root, R"({"udp": {"defaultHost": "10.0.0.5", "defaultPort": 10110},
        "ui_config": {"connection_ui": {"server": "192.168.1.2:2000"}}})"),
                  std::nullopt);
    EXPECT_EQ(ui.connection_ui()->server_input()->text(), "192.168.1.2:2000");
    EXPECT_EQ(ui.connection_ui()->server_ais_input()->text(), "10.0.0.5:10110");  // AIS falls back to NMEA
  }
}

TEST_F(Assembly, ParametersServersReachTheConnectionTab) {
  MainUIImpl ui(test::make_config(root), std::nullopt);
  QWidget* params = ui.parameters_ui()->get_widget();
  params->findChild<QLineEdit*>("server_input")->setText(" 10.1.1.1:5000 ");
  params->findChild<QLineEdit*>("server_ais_input")->setText("10.1.1.2:5001");
  // Created before save_all so that any message box it shows is recorded.
  test::RecordedBoxes boxes;
  ui.parameters_ui()->save_all();
  EXPECT_EQ(ui.connection_ui()->server_input()->text(), "10.1.1.1:5000");
  EXPECT_EQ(ui.connection_ui()->server_ais_input()->text(), "10.1.1.2:5001");
}

TEST_F(Assembly, NavigationSwitchTurnsTheCornerAndManageRacesRefreshesWhenShown) {
  // The data saving flag is static on StorageRouterImpl and outlives the test, so it is set off
  // before and after.
  StorageRouterImpl::set_data_saving_enabled(false);
  MainUIImpl ui(test::make_config(root), std::nullopt);
  // A toggle made on the Navigation tab must update the window's corner text and button.
  ui.navigation_ui()->toggle_data_saving();
  EXPECT_EQ(ui.data_saving_text()->text(), "Recording");
  EXPECT_EQ(ui.data_saving_button()->text(), "Save Data: ON");
  StorageRouterImpl::set_data_saving_enabled(false);

  // A race recorded after start-up is listed as soon as the page is shown.
  std::filesystem::create_directories(root.path() / "data" / "parquet" / "data_boat" / "late_race");
  // Qt emits no change signal when the index is already current, so moving to page 0 first makes
  // the switch to Manage Races a real page change.
  ui.tab_widget()->setCurrentIndex(0);
  ui.tab_widget()->setCurrentIndex(ui.delete_race_tab_index());
  // The list is read only after the cleanup tab reports that listing has finished.
  ASSERT_TRUE(ui.race_cleanup_ui()->wait_until_listed());
  const QListWidget* list = ui.race_cleanup_ui()->race_list();
  ASSERT_NE(list, nullptr);
  bool found = false;
  for (int i = 0; i < list->count(); ++i) found |= list->item(i)->text().contains("late_race");
  EXPECT_TRUE(found);
}

// A filter unchecked on the Polar Manager tab raises its event, which the window's wiring turns
// into the status line.
TEST_F(Assembly, PolarFiltersReachTheStatusLine) {
  MainUIImpl ui(test::make_config(root), std::nullopt);
  const std::string text = root.file("polar.txt");
  test::write_file(text, "twa/tws;10;12\n40;6.0;6.4\n50;6.6;7.0\n");
  // The file has TWS columns 10 and 12, and is imported under two sail configurations, A and B.
  ASSERT_TRUE(ui.polar_manager()->import_polar_from_text(text, "A", true));
  ASSERT_TRUE(ui.polar_manager()->import_polar_from_text(text, "B", false));
  // The filter check boxes are searched for only after update_ui has run on the imported polars.
  ui.polar_manager_ui()->update_ui();
  QCheckBox* twelve = nullptr;
  for (QCheckBox* box : ui.polar_manager_ui()->get_widget()->findChildren<QCheckBox*>())
    if (box->text() == "12.0 kt") twelve = box;
  ASSERT_NE(twelve, nullptr);
  twelve->setChecked(false);
  // There are two configurations, A and B, and of the two TWS columns only 10 stays checked, hence
  // "2 sail configs, 1 TWS filters".
  EXPECT_EQ(ui.status_bar()->currentMessage(), "Polar filters updated: 2 sail configs, 1 TWS filters");
}

}  // namespace
}  // namespace skv::ui
