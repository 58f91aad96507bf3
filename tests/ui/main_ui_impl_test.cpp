#include "ui/main_ui_impl.h"

#include <gtest/gtest.h>

#include <QMenuBar>

#include <cstdlib>

#include "core/console.h"
#include "qt_test_env.h"
#include "test_support.h"

namespace skv::ui {
namespace {

TEST(MainUI, ProfilePageTables) {
  using V = std::vector<std::string>;
  EXPECT_EQ(page_titles_for_profile("pack3"), (V{"Navigation", "Polar Manager", "Sail Manager", "Ballast Manager",
                                                 "AIS Manager", "Connection", "Parameters", "Manage Races"}));
  EXPECT_EQ(page_titles_for_profile("pack2"),
            (V{"Navigation", "Polar Manager", "Sail Manager", "AIS Manager", "Connection", "Parameters", "Manage Races"}));
  EXPECT_EQ(page_titles_for_profile("pack1"), (V{"Polar Manager", "Sail Manager", "Connection", "Parameters", "Manage Races"}));
  struct Case {
    const char* in;
    const char* out;
  };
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
  for (QAction* a : w->menuBar()->actions()) {
    menus << a->text();
    for (QAction* sub : a->menu()->actions()) menus << "  " + sub->text();
  }
  EXPECT_EQ(menus, (QStringList{"File", "  Exit", "Help", "  About"}));
  EXPECT_EQ(ui.data_dir(), (root.path() / "data").string());

  test::RecordedBoxes boxes;
  w->menuBar()->actions()[1]->menu()->actions()[0]->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "About Skelvane");
  EXPECT_EQ(boxes.boxes[0].text, "Skelvane\n\nA performance analysis tool for sailing.\n\nVersion: 1.0.0");
}

TEST_F(MainUITest, ProfileFromArgumentThenEnvironment) {
  const std::string cfg = test::make_config(root);
  setenv("SKV_PACK", "PACK2", 1);
  EXPECT_EQ(MainUIImpl(cfg, std::nullopt).pack_profile(), "pack2");
  EXPECT_EQ(MainUIImpl(cfg, std::string("pack1")).pack_profile(), "pack1");
  setenv("SKV_PACK", "anything", 1);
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
  ui.main_window()->menuBar()->actions()[0]->menu()->actions()[0]->trigger();
  EXPECT_FALSE(ui.main_window()->isVisible());
  EXPECT_EQ(test::read_file(cfg), before);
}

TEST_F(MainUITest, StoredDataDirThatDiffersIsWrittenBackAtStartUp) {
  test::TempDir other;
  const std::string cfg = test::make_config(root, R"({"ui_config": {"data_dir": ")" + other.str() + R"("}})");
  MainUIImpl ui(cfg, std::nullopt);
  EXPECT_EQ(ui.data_dir(), other.str());
  EXPECT_EQ(read_json_file(cfg)["paths"]["data"], other.str());
  EXPECT_TRUE(std::filesystem::is_directory(other.path() / "parquet" / "data_boat"));
}

TEST_F(MainUITest, UnreadableConfigurationAtLoadIsReportedNotFatal) {
  const std::string cfg = test::make_config(root);
  MainUIImpl ui(cfg, std::nullopt);
  test::write_file(cfg, "{broken");
  test::RecordedBoxes boxes;
  ui.load_config();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Configuration Load Error");
  EXPECT_TRUE(boxes.boxes[0].text.startsWith("Failed to load configuration: "));
}

}  // namespace
}  // namespace skv::ui
