// The main window's wiring of the Sail Manager and Ballast Manager tabs.

#include <gtest/gtest.h>

#include <QListView>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>

#include "core/console.h"
#include "qt_test_env.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/ballast_manager_ui_impl.h"
#include "ui/tabs/sail_manager_ui_impl.h"

namespace skv::ui {
namespace {

// Fixture giving each test its own temporary root for the config and data folders, with console
// output captured so the window's messages stay out of the test log.
class SailBallastWiring : public ::testing::Test {
 protected:
  // The pack variable is cleared before each test so the run does not depend on a pack set in the
  // environment; the tests choose the profile through the constructor instead.
  void SetUp() override { unsetenv("SKV_PACK"); }
  test::TempDir root;
  console::Capture quiet;
};

// Returns the first page whose tab text equals the title, or nullptr when no tab has that title;
// the pack1 check relies on that null.
QWidget* page(MainUIImpl& ui, const QString& title) {
  for (int i = 0; i < ui.tab_widget()->count(); ++i)
    if (ui.tab_widget()->tabText(i) == title) return ui.tab_widget()->widget(i);
  return nullptr;
}

TEST_F(SailBallastWiring, PagesByProfile) {
  const std::string cfg = test::make_config(root);
  MainUIImpl pack3(cfg, std::string("pack3"));
  ASSERT_NE(pack3.sail_manager_ui(), nullptr);
  ASSERT_NE(pack3.ballast_manager_ui(), nullptr);
  // The page itself must be the tab object's widget, so the window adds the tab's own widget
  // rather than a copy or wrapper.
  EXPECT_EQ(page(pack3, "Sail Manager"), pack3.sail_manager_ui()->get_widget());
  EXPECT_EQ(page(pack3, "Ballast Manager"), pack3.ballast_manager_ui()->get_widget());
  const auto titles = pack3.page_titles();
  // A title missing from page_titles gives titles.size() here, so a missing page fails the
  // ordering checks below instead of reading out of range.
  const auto at = [&](const char* t) { return std::find(titles.begin(), titles.end(), t) - titles.begin(); };
  EXPECT_LT(at("Sail Manager"), at("Ballast Manager"));
  EXPECT_LT(at("Ballast Manager"), at("Connection"));

  // The pack1 profile keeps the Sail Manager but builds no Ballast Manager, neither as an object
  // nor as a page.
  MainUIImpl pack1(cfg, std::string("pack1"));
  EXPECT_NE(pack1.sail_manager_ui(), nullptr);
  EXPECT_EQ(pack1.ballast_manager_ui(), nullptr);
  EXPECT_EQ(page(pack1, "Ballast Manager"), nullptr);
}

TEST_F(SailBallastWiring, ManeuverEndedShowsTheCountInTheStatusBar) {
  MainUIImpl ui(test::make_config(root), std::nullopt);
  const std::string id = ui.services()->sail_inventory()->add_sail(std::make_unique<SailImpl>("Genoa", "genois"));
  SailManagerUIImpl& tab = *ui.sail_manager_ui();
  // update_ui lets the tab pick up the sail just added to the inventory before it is toggled.
  tab.update_ui();
  // A maneuver ended with no sail toggled still reports to the status bar, here with a count of 0.
  tab.start_maneuver();
  tab.end_maneuver();
  EXPECT_EQ(ui.status_bar()->currentMessage(), "Maneuver ended with 0 active sails");
  tab.start_maneuver();
  tab.toggle_sail(id);
  tab.end_maneuver();
  EXPECT_EQ(ui.status_bar()->currentMessage(), "Maneuver ended with 1 active sails");
  // The sail's name "Genoa" becomes the active configuration, and its id is written into the
  // window's config under sail_manager_ui.
  EXPECT_EQ(ui.sail_config_manager()->get_active_configuration(), "Genoa");
  EXPECT_EQ(ui.get_config()["sail_manager_ui"]["active_sail_ids"], Json::array({id}));
}

TEST_F(SailBallastWiring, StoredSettingsAndDataFolderChangeReachTheSailTab) {
  const std::string cfg =
      test::make_config(root, R"({"ui_config": {"sail_manager_ui": {"save_maneuver_times": true}}})");
  MainUIImpl ui(cfg, std::nullopt);
  // The stored save_maneuver_times value reaches both the tab's toggle button and the manager
  // behind it.
  auto* toggle = ui.sail_manager_ui()->get_widget()->findChild<QPushButton*>("save_maneuver_times_toggle");
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(ui.sail_config_manager()->save_maneuver_times());

  const std::string other = (root.path() / "other_data").string();
  // Any message box shown while the data folder changes is turned into a test failure carrying its
  // title and text.
  test::RecordedBoxes boxes;
  ui.set_config(Json{{"data_dir", other}});
  for (const auto& b : boxes.boxes) ADD_FAILURE() << b.title.toStdString() << ": " << b.text.toStdString();
  ASSERT_EQ(ui.data_dir(), other);
  // The new folder's manager gets the toggle and the tab acts on the new services.
  EXPECT_TRUE(ui.sail_config_manager()->save_maneuver_times());
  ui.services()->sail_inventory()->add_sail(std::make_unique<SailImpl>("Storm", "tourmentin"));
  ui.sail_manager_ui()->update_ui();
  auto* list = ui.sail_manager_ui()->get_widget()->findChild<QListView*>("sail_list");
  // Only the sail added to the new folder's inventory is listed, with a zero usage time.
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Storm (tourmentin) - 0j 0h 0m");
  ui.sail_manager_ui()->start_maneuver();
  EXPECT_TRUE(ui.sail_config_manager()->in_maneuver_mode());
}

}  // namespace
}  // namespace skv::ui
