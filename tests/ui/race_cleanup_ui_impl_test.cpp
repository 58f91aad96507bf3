/*
 * Tests the race management tab against a real temporary data folder, driving its list, Export and
 * Delete buttons the way a user would. The fixture owns the folder and a path manager over it.
 * Each test builds race folders, parquet files and raw `.txt` logs under it, then builds a tab
 * from `services()`. Listing runs off the GUI thread, so a test calls `shown()` or
 * `refresh_race_list()` before it reads or selects rows. Dialog answers are scripted with
 * `ScriptedDialogs`, and message boxes are captured with `RecordedBoxes`. Deletion is checked
 * against the three ways a race can be in use: a recording callback, another process's lock, and
 * logs this program still holds open.
 */
#include "ui/tabs/race_cleanup_ui_impl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "config/path_manager_impl.h"
#include "forked_holder.h"
#include "qt_test_env.h"
#include "storage/storage_test_support.h"
#include "core/logging_setup.h"
#include "test_support.h"
#include "recording/race_lock.h"
#include "ui/folder_services.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"

namespace skv::ui {
namespace {

namespace fs = std::filesystem;

// A recorder in another process holding a race's lock; killed when the holder goes.
std::unique_ptr<test::ForkedHolder> race_holder(const std::string& boat_dir, const std::string& race) {
  // The acquired lock is handed back as a `shared_ptr<void>`, so the holder keeps it alive without
  // knowing its type.
  return std::make_unique<test::ForkedHolder>(
      [&] { return std::shared_ptr<void>(RaceLock::acquire(boat_dir, race).lock); });
}

class RaceCleanupUITest : public ::testing::Test {
 protected:
  // The initializer reads `root`, which is safe only because `root` is declared before `pm` and
  // members initialize in declaration order.
  RaceCleanupUITest() : pm(std::make_shared<PathManagerImpl>(test::make_config(root))) {}

  // Each subfolder of the boat data folder is one race, and its folder name is the text the tab
  // lists.
  fs::path boat(const std::string& race) const { return fs::path(pm->get_boat_data_dir()) / race; }
  // Export and delete look for raw logs here, matching them by race name.
  fs::path logs() const { return fs::path(pm->get_data_dir()) / "nmea_logs"; }
  // The target's folder is created first, since a race folder may not exist yet when its parquet
  // file is written.
  static void parquet(const fs::path& file, const std::string& select) {
    fs::create_directories(file.parent_path());
    test::copy_to_parquet(select, file.string());
  }
  // The tab shown: its races listed (off the GUI thread) and on screen.
  static void shown(RaceCleanupUIImpl& tab) {
    // `refresh_race_list()` only starts the listing, so the wait is needed before rows can be read
    // or selected.
    tab.refresh_race_list();
    ASSERT_TRUE(tab.wait_until_listed());
  }
  void select(RaceCleanupUIImpl& tab, const QString& race) {
    ASSERT_TRUE(tab.wait_until_listed());
    // `Qt::MatchExactly` keeps a name from matching a longer race name. Requiring exactly one item
    // turns a missing or doubled row into a failure that names the race.
    const auto items = tab.race_list()->findItems(race, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << race.toStdString();
    // Setting the current item fires the tab's selection handling, which enables the buttons and
    // fills the info label.
    tab.race_list()->setCurrentItem(items[0]);
  }
  QStringList names(RaceCleanupUIImpl& tab) {
    QStringList out;
    // This uses `EXPECT` rather than `ASSERT` because gtest's fatal assertions can only be used in
    // functions returning `void`.
    EXPECT_TRUE(tab.wait_until_listed());
    for (int i = 0; i < tab.race_list()->count(); ++i) out << tab.race_list()->item(i)->text();
    return out;
  }

  // The program's path manager and race cleanup on the folder.
  ServiceSet services() const {
    ServiceSet s;
    s.paths = pm;
    // The cleanup service is built on the same path manager as the tab, so both see the same
    // folders.
    s.race_cleanup = std::make_shared<RaceCleanup>(pm, get_logger("ui.implementations.race_cleanup_ui_impl"));
    return s;
  }

  test::TempDir root;
  std::shared_ptr<PathManagerImpl> pm;
};

TEST_F(RaceCleanupUITest, EmptyDataFolderListsNothingButtonsDisabled) {
  // The boat data folder is removed outright, so the tab must cope with a folder that is missing,
  // not just one that is empty.
  fs::remove_all(pm->get_boat_data_dir());
  RaceCleanupUIImpl tab(nullptr, services());
  shown(tab);
  EXPECT_EQ(tab.race_list()->count(), 0);
  EXPECT_FALSE(tab.export_button()->isEnabled());
  EXPECT_FALSE(tab.delete_button()->isEnabled());
  EXPECT_EQ(tab.info_label()->text(), "Select a race to inspect its time window and delete.");
  // A tab given an empty `ServiceSet` must still construct, and it lists nothing.
  RaceCleanupUIImpl without(nullptr, ServiceSet{});
  EXPECT_EQ(without.race_list()->count(), 0);
}

// The window comes from the first and last `datetime_log`. The start `10:00:00.000000` is shown as
// `10:00:00`, while the end keeps `.250000`. `sans heure` has no parquet file, so its window
// cannot be determined.
TEST_F(RaceCleanupUITest, SelectionTextsAndRefreshOnDemand) {
  parquet(boat("race_20250915_100000") / "nmea_data_parsed.parquet",
          "SELECT * FROM (VALUES ('2025-09-15 10:00:00.000000'), ('2025-09-15 11:30:00.250000')) t(datetime_log)");
  fs::create_directories(boat("sans heure"));
  RaceCleanupUIImpl tab(nullptr, services());
  shown(tab);
  // The expected order is `race_20250915_100000` then `sans heure`. In the later listing the
  // non-ASCII name `Ärö` comes last.
  EXPECT_EQ(names(tab), (QStringList{"race_20250915_100000", "sans heure"}));

  select(tab, "race_20250915_100000");
  EXPECT_TRUE(tab.export_button()->isEnabled());
  EXPECT_TRUE(tab.delete_button()->isEnabled());
  EXPECT_EQ(tab.info_label()->text(),
            "Race 'race_20250915_100000' time window:\n- Start: 2025-09-15 10:00:00\n- End:   2025-09-15 11:30:00.250000\n\n"
            "Actions:\n- Export: copies the NMEA .txt log for this race from nmea_logs to a folder you choose.\n"
            "- Delete: removes data and logs inside this race window.");
  select(tab, "sans heure");
  EXPECT_EQ(tab.info_label()->text(),
            "Race 'sans heure': unable to determine time window from boat data. You can still try to export matching "
            "NMEA logs by name.");
  // Clearing the selection disables both buttons again. The prompt then includes "export logs",
  // which the first prompt before any selection did not.
  tab.race_list()->clearSelection();
  EXPECT_FALSE(tab.export_button()->isEnabled());
  EXPECT_FALSE(tab.delete_button()->isEnabled());
  EXPECT_EQ(tab.info_label()->text(), "Select a race to inspect its time window, export logs, or delete.");

  // A race recorded after the tab was built appears at the next refresh.
  fs::create_directories(boat("Ärö"));
  // The tab reads the folder only when asked, so a refresh is needed to see the new race.
  tab.refresh_race_list();
  EXPECT_EQ(names(tab), (QStringList{"race_20250915_100000", "sans heure", QString::fromUtf8("Ärö")}));
}

TEST_F(RaceCleanupUITest, ExportBoxes) {
  fs::create_directories(boat("race_1"));
  fs::create_directories(boat("race_2"));
  test::write_file(logs() / "race_1.txt", "log\n");
  // `Race_1.txt` differs from `race_1.txt` only by case. The export copies one file, so the match
  // is case-sensitive.
  test::write_file(logs() / "Race_1.txt", "another race's log\n");  // not race_1's
  RaceCleanupUIImpl tab(nullptr, services());
  shown(tab);
  select(tab, "race_1");
  const fs::path dest = root.path() / "export";
  {
    test::ScriptedDialogs dialogs;
    // Cancelling the folder dialog ends the export without any message box.
    dialogs.then_cancel();
    test::RecordedBoxes boxes;
    tab.export_button()->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::Directory);
    EXPECT_EQ(dialogs.requests[0].title, "Select destination folder for export");
    EXPECT_TRUE(boxes.boxes.empty());
  }
  {
    test::ScriptedDialogs dialogs;
    dialogs.then_accept(QString::fromStdString(dest.string()));
    test::RecordedBoxes boxes;
    tab.export_button()->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Export Complete");
    // The report names each copied file at its new place in the chosen folder.
    EXPECT_EQ(boxes.boxes[0].text, QString::fromStdString("Copied 1 file(s) to:\n" + (dest / "race_1.txt").string()));
  }
  // `race_2` has no log, so the export reports the folder it searched and the race name instead.
  select(tab, "race_2");
  test::ScriptedDialogs dialogs;
  dialogs.then_accept(QString::fromStdString(dest.string()));
  test::RecordedBoxes boxes;
  tab.export_button()->click();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "No Logs Found");
  EXPECT_EQ(boxes.boxes[0].text, QString::fromStdString("No NMEA .txt logs were found in '" + logs().string() +
                                                        "' with name matching the race 'race_2'."));
}

// The race window is 10:00–11:00. Sail state row `B` starts at 10:00, which is inside the window,
// so it goes. Row `A` at 09:00 stays. The window's start is therefore inclusive.
TEST_F(RaceCleanupUITest, DeleteAsksThenRemovesAndRefreshes) {
  parquet(boat("race_1") / "nmea_data_parsed.parquet",
          "SELECT * FROM (VALUES ('2025-09-15 10:00:00'), ('2025-09-15 11:00:00')) t(datetime_log)");
  fs::create_directories(boat("race_2"));
  test::write_file(logs() / "race_1.txt", "log\n");
  parquet(pm->get_sail_state_file_path(),
          "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 09:00:00', 'A'), (TIMESTAMP '2025-09-15 10:00:00', 'B'))"
          " t(start_time, sails)");
  RaceCleanupUIImpl tab(nullptr, services());
  shown(tab);
  select(tab, "race_1");
  {
    // Answering No must leave the race untouched, which the following `exists` check confirms.
    test::RecordedBoxes no(QMessageBox::No);
    tab.delete_button()->click();
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(no.boxes[0].title, "Confirm Race Deletion");
    EXPECT_EQ(no.boxes[0].text,
              "Are you sure you want to delete race 'race_1' and all associated data?\n\nThis will:\n"
              "- Remove subfolders in data_ais and data_boat for this race,\n"
              "- Remove rows in data_maneuver and sail_state within the race time window,\n"
              "- Delete raw NMEA .txt logs that fall within the race time window.\n\nThis action cannot be undone.");
  }
  EXPECT_TRUE(fs::exists(boat("race_1")));

  test::RecordedBoxes yes(QMessageBox::Yes);
  tab.delete_button()->click();
  // Yes yields two boxes: the confirmation question, then the success notice.
  ASSERT_EQ(yes.boxes.size(), 2u);
  EXPECT_EQ(yes.boxes[1].title, "Race Deleted");
  EXPECT_EQ(yes.boxes[1].text, "Race 'race_1' was deleted successfully.");
  EXPECT_FALSE(fs::exists(boat("race_1")));
  EXPECT_FALSE(fs::exists(logs() / "race_1.txt"));
  EXPECT_EQ(test::query_texts("SELECT sails FROM read_parquet('" + pm->get_sail_state_file_path() + "')"),
            (std::vector<std::vector<std::string>>{{"A"}}));
  EXPECT_EQ(names(tab), (QStringList{"race_2"}));
  // After the refresh no race is selected, so Delete is disabled again.
  EXPECT_FALSE(tab.delete_button()->isEnabled());
}

TEST_F(RaceCleanupUITest, TheRaceBeingRecordedIsNotDeleted) {
  fs::create_directories(boat("race_live"));
  test::write_file(logs() / "race_live.txt", "log\n");
  std::string recording = "race_live";
  // The callback reads `recording` by reference, so clearing that string later changes the answer
  // without rebuilding the tab.
  RaceCleanupUIImpl tab(nullptr, services(), [&] { return recording; });
  shown(tab);
  select(tab, "race_live");
  {
    test::RecordedBoxes boxes(QMessageBox::Yes);
    tab.delete_button()->click();
    // Only the warning appears, even though the boxes would answer Yes. The in-use check runs
    // before the confirmation question is asked.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].title, "Race In Use");
    EXPECT_EQ(boxes.boxes[0].text,
              "Race 'race_live' is being recorded. Disconnect on the Connection tab first, then delete it.");
  }
  EXPECT_TRUE(fs::exists(boat("race_live")));
  EXPECT_TRUE(fs::exists(logs() / "race_live.txt"));

  recording.clear();  // disconnected
  test::RecordedBoxes boxes(QMessageBox::Yes);
  tab.delete_button()->click();
  EXPECT_FALSE(fs::exists(boat("race_live")));
}

// A race that another recorder holds is refused before the question, naming that process.
TEST_F(RaceCleanupUITest, ARaceAnotherRecorderHoldsIsInUse) {
  fs::create_directories(boat("race_other"));
  test::write_file(logs() / "race_other.txt", "log\n");
  // The lock is held by a separate process, so the tab sees a holder that is not itself, and the
  // message names that process's pid.
  auto holder = race_holder(pm->get_boat_data_dir(), "race_other");
  ASSERT_TRUE(holder->holds());
  RaceCleanupUIImpl tab(nullptr, services());
  shown(tab);
  select(tab, "race_other");
  {
    test::RecordedBoxes boxes(QMessageBox::Yes);
    tab.delete_button()->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].title, "Race In Use");
    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
              "Race 'race_other' is in use by another program (pid " + std::to_string(holder->pid()) +
                  "): it is being recorded. Stop that recording first, then delete it.");
  }
  EXPECT_TRUE(fs::exists(boat("race_other")));
  EXPECT_TRUE(fs::exists(logs() / "race_other.txt"));
  holder.reset();  // the recorder ends abruptly: the kernel frees its lock
  test::RecordedBoxes boxes(QMessageBox::Yes);
  tab.delete_button()->click();
  EXPECT_FALSE(fs::exists(boat("race_other")));
}

// Connected as A1 and renamed B1: A1's raw log is still open for writing, so A1 is in use.
TEST_F(RaceCleanupUITest, TheRaceWhoseLogsAreOpenIsInUseAfterARename) {
  // The connection tab opens raw logs named after its file name input. `A1` is the name while
  // connecting.
  ConnectionUIImpl connection(nullptr, test::folder_services(pm->get_config_file_path()));
  connection.server_input()->setText("127.0.0.1:0");
  connection.server_ais_input()->setText("127.0.0.1:0");
  connection.file_name_input()->setText("A1");
  connection.toggle_connection();
  ASSERT_TRUE(connection.is_connected());
  connection.file_name_input()->setText("B1");
  // `setText` does not emit `editingFinished`, so the signal is emitted by hand to make the tab
  // take the rename.
  emit connection.file_name_input()->editingFinished();
  ASSERT_EQ(connection.get_race_id(), "B1");
  parquet(boat("A1") / "nmea_data_parsed.parquet", "SELECT '2025-09-15 10:00:00' AS datetime_log");

  // The callback answers `B1`, so the refusal for `A1` has to come from its open log, not from the
  // recording name.
  RaceCleanupUIImpl tab(nullptr, services(), [&] { return connection.get_race_id(); });
  shown(tab);
  select(tab, "A1");
  {
    test::RecordedBoxes boxes(QMessageBox::Yes);
    tab.delete_button()->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Race In Use");
    // `rfind` with position 0 checks that the text starts with this prefix; the rest of the
    // message is left free.
    EXPECT_EQ(boxes.boxes[0].text.toStdString().rfind("Race 'A1' is in use by this program (pid " +
                                                          std::to_string(::getpid()) + "): ", 0),
              0u)
        << boxes.boxes[0].text.toStdString();
  }
  EXPECT_TRUE(fs::exists(logs() / "A1.txt"));
  EXPECT_TRUE(fs::exists(boat("A1") / "nmea_data_parsed.parquet"));
  // Disconnecting releases `A1`. The list is refreshed and `A1` reselected before the retry.
  connection.toggle_connection();
  tab.refresh_race_list();
  select(tab, "A1");
  test::RecordedBoxes boxes(QMessageBox::Yes);
  tab.delete_button()->click();
  EXPECT_FALSE(fs::exists(logs() / "A1.txt"));
  EXPECT_FALSE(fs::exists(boat("A1")));
}

// Listing runs off the GUI thread: meanwhile the list says so and offers nothing to select, and
// a refresh asked meanwhile (another data folder) is the one shown.
TEST_F(RaceCleanupUITest, TheListIsBuiltOffTheGuiThreadAndTheLastRefreshWins) {
  fs::create_directories(boat("race_here"));
  RaceCleanupUIImpl tab(nullptr, services());
  // Constructing the tab reads nothing. Listing starts only with a refresh.
  EXPECT_EQ(tab.race_list()->count(), 0);  // nothing is read before the tab is shown
  tab.refresh_race_list();
  ASSERT_EQ(tab.race_list()->count(), 1);
  // While listing runs, the list holds one placeholder row. Its `Qt::NoItemFlags` make it
  // impossible to select.
  EXPECT_EQ(tab.race_list()->item(0)->text(), QString::fromUtf8("Loading races…"));
  EXPECT_EQ(tab.race_list()->item(0)->flags(), Qt::NoItemFlags);

  test::TempDir other;
  auto other_pm = std::make_shared<PathManagerImpl>(test::make_config(other));
  fs::create_directories(fs::path(other_pm->get_boat_data_dir()) / "race_there");
  ServiceSet there;
  there.paths = other_pm;
  there.race_cleanup = std::make_shared<RaceCleanup>(other_pm, get_logger("ui.implementations.race_cleanup_ui_impl"));
  // Services for another folder are set while the first listing may still run. The list must end
  // up with the second folder's races only.
  tab.set_services(there);
  EXPECT_EQ(names(tab), QStringList{"race_there"});
}

TEST_F(RaceCleanupUITest, MainWindowRefreshesTheListEachTimeThePageIsShown) {
  // The second argument is a plain string passed through to the main window.
  MainUIImpl ui(pm->get_config_file_path(), std::string("pack1"));
  RaceCleanupUIImpl* tab = ui.race_cleanup_ui();
  ASSERT_NE(tab, nullptr);
  QTabWidget* tabs = ui.tab_widget();
  // The Manage Races page is the last tab, and its list stays empty until that page is shown.
  EXPECT_EQ(ui.delete_race_tab_index(), tabs->count() - 1);
  EXPECT_EQ(tabs->tabText(ui.delete_race_tab_index()), "Manage Races");
  EXPECT_EQ(tab->race_list()->count(), 0);

  fs::create_directories(boat("race_1"));
  tabs->setCurrentIndex(ui.delete_race_tab_index());
  EXPECT_EQ(names(*tab), (QStringList{"race_1"}));
  fs::create_directories(boat("race_2"));
  // Moving to another page must not refresh, so `race_2` stays unseen until the page is shown
  // again.
  tabs->setCurrentIndex(0);
  EXPECT_EQ(tab->race_list()->count(), 1);  // not refreshed while another page is shown
  tabs->setCurrentIndex(ui.delete_race_tab_index());
  EXPECT_EQ(names(*tab), (QStringList{"race_1", "race_2"}));
}

}  // namespace
}  // namespace skv::ui
