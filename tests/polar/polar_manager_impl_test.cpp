/*
 * Exercises PolarManagerImpl against real Parquet storage in a temporary tree. Recorded races are
 * written as parsed NMEA files under the boat data folder, a polar is built from them, optionally
 * split by a sail-configuration history, and the result is read back through the manager's
 * queries. The fixture owns the path manager and both storages, and each test builds its manager
 * from them, with or without the polar store and a sail manager. Later groups cover how reads
 * report a missing or broken polar file, the snapshot cache keyed on the file's identity, workbook
 * and text exchange, and the polar store's filters, appends and deletes.
 */
#include "polar/polar_manager_impl.h"
#include "polar/polar_text_exchange.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/logging_setup.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar_test_support.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using test::polar_of;
using test::PolarRow;
using test::recorded;
using test::rows_of;
using test::steady;

// The sail-state history only; nothing else of the manager is used by the polar build.
class HistoryOnlySails : public SailConfigurationManagerInterface {
 public:
  // Keeps the given history and returns it from load_sail_state_from_parquet on every call. The
  // maneuver and sail-selection calls return false, and the manager reports no active sails and
  // the configuration "none", so only the history can shape a build.
  explicit HistoryOnlySails(RecordTable history) : history_(std::move(history)) {}
  bool start_maneuver() override { return false; }
  bool end_maneuver() override { return false; }
  bool toggle_sail(const std::string&) override { return false; }
  bool set_active_sails(const std::vector<std::string>&) override { return false; }
  std::vector<SailInterface*> get_active_sails() const override { return {}; }
  std::string get_active_configuration() const override { return "none"; }
  void set_save_maneuver_times(bool) override {}
  bool save_maneuver_times() const override { return false; }
  bool in_maneuver_mode() const override { return false; }
  Record get_current_sail_data() const override { return {}; }
  bool save_state() override { return true; }
  bool load_state() override { return true; }
  bool save_active_sails_to_parquet(Timestamp) override { return true; }
  RecordTable load_sail_state_from_parquet() const override { return history_; }

 private:
  RecordTable history_;
};

class PolarManagerTest : public ::testing::Test {
 protected:
  PolarManagerTest() {
    // Messages printed while the storages are created land in this local capture, not in any
    // capture a test opens later.
    console::Capture quiet;
    paths = std::make_unique<PathManagerImpl>(test::make_config(root));
    boat = std::make_shared<ParquetBoatDataStorageImpl>(*paths);
    store = std::make_shared<ParquetPolarDataStorageImpl>(*paths);
  }

  // Tags every row with the race name, which may contain slashes to nest the race in sub-folders,
  // and writes it to <boat data dir>/<race>/nmea_data_parsed.parquet. ASSERT_TRUE in a void helper
  // only returns from the helper; the calling test goes on with the failure recorded.
  void record_race(const std::string& race, const std::vector<test::Rec>& rows) {
    std::vector<test::Rec> tagged = rows;
    for (auto& r : tagged) r.race = race;
    const fs::path file = fs::path(paths->get_boat_data_dir()) / race / "nmea_data_parsed.parquet";
    fs::create_directories(file.parent_path());
    RecordTable t = recorded(tagged);
    t.drop_column("source_file");  // the store adds it on loading
    ASSERT_TRUE(write_parquet(t, file.string()));
  }

  // With with_store false no polar store is passed, and the read tests then show only the
  // manager's own warning for a missing file, without the store's.
  PolarManagerImpl manager(std::shared_ptr<SailConfigurationManagerInterface> sails = nullptr, bool with_store = true) {
    return PolarManagerImpl(*paths, boat, with_store ? store : nullptr, std::move(sails));
  }

  void write_polar(const RecordTable& t) { ASSERT_TRUE(write_parquet(t, paths->get_polar_data_file_path())); }
  std::string polar_file() const { return paths->get_polar_data_file_path(); }

  // Declared first, so the temporary folder exists before the constructor builds the path
  // configuration in it. Members are destroyed in reverse order, so the storages and paths go
  // before the folder.
  test::TempDir root;
  std::unique_ptr<PathManagerImpl> paths;
  std::shared_ptr<ParquetBoatDataStorageImpl> boat;
  std::shared_ptr<ParquetPolarDataStorageImpl> store;
};

// ---------------------------------------------------------------------------------------------
// Build

TEST_F(PolarManagerTest, BuildsFromEveryRecordedRaceAndReplacesThePolarFile) {
  // History entries open at 500 s (Main+J1, 30 to 120 degrees) and at 80000 s (no_sails). The
  // first race's 40-degree stretch from 0 s comes before any entry. Its port stretch from 1000 s
  // falls under Main+J1 and appears folded to 60 degrees. The second race, 86400 s on, is under
  // no_sails.
  record_race("race_20240601_100000", steady(25, 40, 10, 6.0) + steady(25, -60, 12, 7.0, 1000));
  record_race("race_20240602_100000", steady(25, 100, 14, 8.0, 86400));
  RecordTable history;
  history.append_row(Record{{"start_time", test::at_second(500)}, {"sails", "Main+J1"}, {"max_angle_min_deg", 30.0}, {"min_angle_max_deg", 120.0}});
  history.append_row(Record{{"start_time", test::at_second(80000)}, {"sails", "no_sails"}, {"max_angle_min_deg", Value()}, {"min_angle_max_deg", Value()}});
  // This stale row under another configuration must be gone afterwards, so the build replaces the
  // file rather than appending to it.
  write_polar(polar_of({{"old", 8, 30, 1.0}}));

  auto pm = manager(std::make_shared<HistoryOnlySails>(history));
  console::Capture out;
  const RecordTable built = pm.create_polar_data();
  // The first stretch lies before the first history entry and the second race under "no_sails":
  // both are absent.
  EXPECT_EQ(rows_of(built), (std::vector<PolarRow>{{"Main+J1", 12, 60, 7.0}}));
  // The configurations and wind bins are read from the file just written, so no_sails and the 10
  // kt stretch are absent there too.
  EXPECT_EQ(rows_of(pm.read_polar_data()), rows_of(built));
  EXPECT_EQ(pm.get_sail_configurations(), (std::vector<std::string>{"Main+J1"}));
  EXPECT_EQ(pm.get_tws_bins(), (std::vector<double>{12}));
  // The message after << is built only when the expectation fails, that is when there is a line,
  // so front() is not reached on an empty list.
  EXPECT_TRUE(out.lines().empty()) << out.lines().front();
}

TEST_F(PolarManagerTest, RecordedTimeRangeSpansEveryRaceAndSkipsTextsThatAreNotTimes) {
  EXPECT_FALSE(manager().get_recorded_time_range().has_value());  // nothing recorded yet
  // Races are written out of name order. race_b's three samples start at 7200.6 s, so its last
  // time, 7202.6 s, ends the range.
  record_race("race_b", steady(3, 40, 10, 6.0, 7200.6));
  record_race("race_a", steady(3, 40, 10, 6.0, 5));
  // A row whose time is not a time takes no part.
  const fs::path odd = fs::path(paths->get_boat_data_dir()) / "race_c" / "nmea_data_parsed.parquet";
  fs::create_directories(odd.parent_path());
  // race_c's single row would sit at 0 s, before race_a's 5 s. Because the range still opens at 5
  // s, the row with the unparsable time is skipped rather than failing the read.
  RecordTable t = recorded(steady(1, 40, 10, 6.0));
  t.drop_column("source_file");
  t.column("datetime_log")->texts()[0] = "not a time";
  ASSERT_TRUE(write_parquet(t, odd.string()));

  const auto range = manager().get_recorded_time_range();
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, test::at_second(5));
  EXPECT_EQ(range->second, test::at_second(7202.6));
  // Without boat storage the manager finds no range, even though race files exist.
  EXPECT_FALSE(PolarManagerImpl(*paths, nullptr, store).get_recorded_time_range().has_value());
}

// The build reads only the columns it needs, with times parsed and statuses compared as they are
// read, and races as runs of rows; the polar must be the one built from read_sailing_data's
// whole table: races out of name order, a race name met again in another folder, rows out of
// time order, gaps, a time that does not parse, every kind of status, with and without a window.
TEST_F(PolarManagerTest, TheBuildFromStoredRacesEqualsTheBuildFromTheWholeTable) {
  using test::Rec;
  // race_b holds 30 samples at 40 degrees from 0 s, then 30 at port 50 degrees from 100 s in
  // reversed order. Four more rows follow: one has no angle, one has neither wind nor speed and
  // the status "active", one has no status, and one has "Inactive".
  auto race_b = steady(30, 40, 10, 6.0) + steady(30, -50, 12, 7.0, 100);
  std::reverse(race_b.begin() + 30, race_b.end());
  race_b.push_back(Rec{30.5, std::nullopt, 10, 6.4});
  race_b.push_back(Rec{31.5, 44, std::nullopt, std::nullopt, std::string("active")});
  race_b.push_back(Rec{32.5, 46, 11, 6.8, std::nullopt});
  race_b.push_back(Rec{33.5, 48, 11, 6.9, std::string("Inactive")});
  // Folders x and y each hold a race of their own and a race_b: whatever order the folders are
  // listed in, the two halves of race_b are read apart. The second half's rows, between the
  // first's in time, have no speed of their own and take it from their neighbours only when both
  // halves make one race.
  record_race("x/race_b", race_b);
  {
    // One time that is no time.
    const fs::path file = fs::path(paths->get_boat_data_dir()) / "x/race_b/nmea_data_parsed.parquet";
    RecordTable t = *read_parquet(file.string());
    // Row 5 lies in the time-ordered first half, so one 40-degree sample loses its time.
    t.column("datetime_log")->texts()[5] = "garbage";
    ASSERT_TRUE(write_parquet(t, file.string()));
  }
  std::vector<Rec> more_b;
  // Rows at 0.25, 1.25 … 24.25 s fall between the first half's whole-second samples. They carry 60
  // degrees and 12 kt but no speed.
  for (int i = 0; i < 25; ++i) more_b.push_back(Rec{0.25 + i, 60, 12, std::nullopt});
  record_race("y/race_b", more_b);
  // These races are named after the folders themselves and lie two days earlier, so the bounded
  // window below leaves them out.
  record_race("x", steady(40, 120, 20, 9.0, -2 * 86400));
  record_race("y", steady(25, 150, 20, 9.5, -2 * 86400 + 60));

  auto pm = manager();
  console::Capture quiet;
  const RecordTable whole = pm.read_sailing_data();
  // 64 rows of x/race_b (60 plus the four odd ones), 40 + 25 of the races x and y, and 25 of
  // y/race_b. The row with the garbage time still counts as a row of the whole table.
  ASSERT_EQ(whole.num_rows(), 64u + 65 + 25);
  // One build has no bounds. The other runs from 5 s, given as text, to 6000 s, given as a
  // timestamp, so both kinds of bound are taken.
  const struct {
    Value start, end;
  } windows[] = {{Value(), Value()}, {Value(test::time_text(5)), Value(test::at_second(6000))}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.start.to_string());
    const RecordTable from_store = pm.create_polar_data(nullptr, std::nullopt, false, w.start, w.end);
    const RecordTable from_table = pm.create_polar_data(&whole, std::nullopt, false, w.start, w.end);
    EXPECT_EQ(rows_of(from_store), rows_of(from_table));
    const auto rows = rows_of(from_store);
    // A 60-degree, 12 kt cell at 6.0 can only come from y/race_b's rows taking the speed of
    // x/race_b's 6.0 samples around them in time.
    EXPECT_NE(std::find(rows.begin(), rows.end(), PolarRow{"default", 12, 60, 6.0}), rows.end());  // both halves
  }
}

TEST_F(PolarManagerTest, TheSailManagersHistoryNamesTheConfigurations) {
  console::Capture out;
  auto inventory = std::make_shared<JsonSailInventoryImpl>(*paths);
  // Adds a sail with the given angle limits to the inventory. What add_sail returns is used below
  // as the sail's identifier for set_active_sails.
  auto sail = [&](const std::string& name, int min, int max) {
    auto s = std::make_unique<SailImpl>(name, "foc");
    s->metadata()["angle_min_deg"] = min;
    s->metadata()["angle_max_deg"] = max;
    return inventory->add_sail(std::move(s));
  };
  const std::string main = sail("Main", 60, 180), jib = sail("J1", 30, 120);
  Timestamp now = test::at_second(0);
  // The clock reads now by reference, so moving now forward moves the times the manager stamps on
  // its history.
  auto sails = std::make_shared<SailConfigurationManagerImpl>(inventory, *paths, [&] { return now; });  // "no_sails" at 0 s
  now = test::at_second(100);
  ASSERT_TRUE(sails->start_maneuver());
  ASSERT_TRUE(sails->set_active_sails({main, jib}));
  ASSERT_TRUE(sails->end_maneuver());  // "J1+Main", 60 to 120 degrees, from 100 s

  // Stretches at 40, 90 and 130 degrees start at 0, 200 and 300 s. The first lies under no_sails.
  // 40 and 130 are also outside J1+Main's 60 to 120 degrees, so only the 90-degree stretch
  // remains.
  record_race("race_a", steady(25, 40, 10, 6.0) + steady(25, 90, 12, 7.0, 200) + steady(25, 130, 14, 8.0, 300));
  auto pm = manager(sails);
  EXPECT_EQ(rows_of(pm.create_polar_data()), (std::vector<PolarRow>{{"J1+Main", 12, 90, 7.0}}));
  // -90 is looked up as 90, under the configuration the live sail manager reports.
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(-90, 12, sails->get_active_configuration()), 7.0);
}

TEST_F(PolarManagerTest, NoRecordedDataLeavesThePolarFileUntouched) {
  write_polar(polar_of({{"old", 8, 30, 1.0}}));
  const std::string before = test::read_file(polar_file());
  // Logging goes to a file inside the test tree so the warning can be checked. It is set back to
  // silent before that file is read.
  setup_logging("file", "INFO", root.file("app.log"));
  auto pm = manager();
  console::Capture out;
  EXPECT_EQ(pm.create_polar_data(), polar::empty_polar_table());
  setup_logging("silent");
  EXPECT_TRUE(out.contains("Error: Sailing data is empty"));
  EXPECT_NE(test::read_file(root.path() / "app.log").find("WARNING src.utils.implementations.polar_manager_impl - Fail reading boat data. Polar empty."),
            std::string::npos);
  // The bytes are unchanged, so an empty build does not rewrite the file.
  EXPECT_EQ(test::read_file(polar_file()), before);
}

TEST_F(PolarManagerTest, ARebuildWithAnotherWindowHoldsOnlyThatWindowsCells) {
  // One race at 40 degrees: 10 kt from 0 s and 16 kt from 3600 s.
  record_race("race_a", steady(25, 40, 10, 6.0) + steady(25, 40, 16, 9.0, 3600));
  auto pm = manager();
  console::Capture out;
  // The window 0 to 100 s, given as texts, covers only the 10 kt stretch.
  pm.create_polar_data(nullptr, std::nullopt, true, Value(test::time_text(0)), Value(test::time_text(100)));
  EXPECT_EQ(rows_of(pm.read_polar_data()), (std::vector<PolarRow>{{"default", 10, 40, 6.0}}));
  // Bounds given end-first, 4000 then 3000 s, still select the 16 kt stretch from 3600 s. The
  // saved polar no longer holds the 10 kt cell.
  pm.create_polar_data(nullptr, std::nullopt, true, Value(test::at_second(4000)), Value(test::at_second(3000)));
  EXPECT_EQ(rows_of(pm.read_polar_data()), (std::vector<PolarRow>{{"default", 16, 40, 9.0}}));
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 16), 9.0);
}

TEST_F(PolarManagerTest, AFailedSaveIsReportedAndTheTableStillReturned) {
  // A plain file where the polar folder should be makes the save fail.
  fs::remove_all(paths->get_polar_data_dir());
  test::write_file(paths->get_polar_data_dir(), "a file where the folder should be");
  auto pm = manager();
  console::Capture out;
  // Binding the temporary table to a const reference lets its address be passed. The table lives
  // until the end of the full statement, which covers the whole build.
  const RecordTable built = pm.create_polar_data(&static_cast<const RecordTable&>(recorded(steady(25, 40, 10, 6.0))));
  EXPECT_EQ(rows_of(built), (std::vector<PolarRow>{{"default", 10, 40, 6.0}}));
  ASSERT_FALSE(out.lines().empty());
  // rfind(prefix, 0) == 0 checks that the first line starts with the prefix.
  EXPECT_EQ(out.lines().front().rfind("Error saving polar data: ", 0), 0u) << out.lines().front();
}

// ---------------------------------------------------------------------------------------------
// Reading the polar

TEST_F(PolarManagerTest, ReadPolarDataReportsWhyItHasNothing) {
  // A polar lacking its TWA_bin column, used for the missing-columns case.
  RecordTable three = polar_of({{"A", 10, 40, 6.0}});
  three.drop_column("TWA_bin");
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool with_store;
    std::vector<std::string> lines;
    std::string title;
  };
  const std::string path = polar_file();
  // The cases run in order over one file, each setup leaving it in the state named. With the
  // store, a missing file prints the store's warning before the manager's.
  const std::vector<Case> cases = {
      {"missing, store", [&] { fs::remove(path); }, true,
       {"Warning: File not found: " + path, "Warning: Polar data file not found: " + path}, "Polar Diagram - No Data File Available"},
      {"missing", [&] { fs::remove(path); }, false, {"Warning: Polar data file not found: " + path}, "Polar Diagram - No Data File Available"},
      {"no rows", [&] { write_polar(polar::empty_polar_table()); }, false, {"Warning: Polar data file is empty: " + path},
       "Polar Diagram - No Data Available"},
      {"three columns", [&] { write_polar(three); }, true, {"Warning: Missing required columns in polar data: TWA_bin"},
       "Polar Diagram - Missing Columns: TWA_bin"},
      {"not parquet", [&] { test::write_file(path, "garbage"); }, false, {}, "Polar Diagram - No Data Available"},
  };
  for (const auto& c : cases) {
    c.setup();
    auto pm = manager(nullptr, c.with_store);
    console::Capture out;
    EXPECT_EQ(pm.read_polar_data(), polar::empty_polar_table()) << c.name;
    // An unreadable file gives a single reader error, and only its prefix is compared.
    if (c.lines.empty()) {
      ASSERT_EQ(out.lines().size(), 1u) << c.name;
      EXPECT_EQ(out.lines()[0].rfind("Error reading parquet file: ", 0), 0u) << out.lines()[0];
    } else {
      EXPECT_EQ(out.lines(), c.lines) << c.name;
    }
    EXPECT_EQ(pm.create_polar_plot_figure().title, c.title) << c.name;
    // Even with no polar, the configuration list holds "default".
    EXPECT_EQ(pm.get_sail_configurations(), (std::vector<std::string>{"default"})) << c.name;
    // Cleared so the next two messages are looked for only in what the following calls print.
    out.clear();
    EXPECT_TRUE(pm.get_tws_bins().empty());
    EXPECT_TRUE(out.contains("No TWS_bin column found in polar data or data is empty")) << c.name;
    EXPECT_EQ(pm.get_max_bsp_by_tws_twa(), polar::empty_polar_table());
    EXPECT_TRUE(out.contains("Polar data is empty or missing required columns")) << c.name;
    EXPECT_EQ(pm.calculate_target_speed(40, 10), 0.0) << c.name;
  }
}

TEST_F(PolarManagerTest, EveryQuerySeesTheFileAsItIsNow) {
  write_polar(polar_of({{"default", 10, 40, 6.0}, {"Main", 10, 40, 7.0}}));
  auto pm = manager();
  // With no configuration named, the lookup uses the "default" rows: 6.0, not Main's 7.0.
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 10), 6.0);
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(-40, 10, "Main"), 7.0);
  // The fastest cell at 10 kt and 40 degrees is Main's 7.0.
  EXPECT_EQ(pm.get_max_bsp_by_tws_twa().at(0, "sail_configuration").to_string(), "Main");

  // Same shape and size, another speed: a replacement by rename is a new file.
  ASSERT_TRUE(store->save_data(polar_of({{"default", 10, 40, 6.5}, {"Main", 10, 40, 7.0}}), "polar_data", "overwrite"));
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 10), 6.5);

  // An unchanged file is not read again: bytes replaced in place under the same identity (inode,
  // size, modification time) are not seen.
  struct stat st {};
  // The file's times are kept so they can be put back after its bytes are changed.
  ASSERT_EQ(::stat(polar_file().c_str(), &st), 0);
  {
    std::fstream f(polar_file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-4, std::ios::end);  // the closing magic of the file
    f.write("XXXX", 4);
  }
  // Restoring the access and modification times leaves inode, size and mtime as before, so the
  // manager keeps its cached 6.5.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, polar_file().c_str(), times, 0), 0);
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 10), 6.5);

  // Another manager on the same file (or this one after a touch) reads it and finds it broken.
  console::Capture out;
  // A fresh manager has no cache, reads the damaged file and gets 0.
  EXPECT_EQ(manager().calculate_target_speed(40, 10), 0.0);
}

// The parsed polar handed to the live engine: null without a word while there is no polar file
// (it is asked for every second), the same snapshot while the file is unchanged, the new one
// after a replacement.
TEST_F(PolarManagerTest, CurrentPolarIsTheCachedSnapshot) {
  // Each pass removes the file first, so it starts with no polar.
  for (const bool with_store : {true, false}) {
    SCOPED_TRACE(with_store ? "polar store" : "file only");
    fs::remove(polar_file());
    auto pm = manager(nullptr, with_store);
    {
      console::Capture out;
      EXPECT_EQ(pm.current_polar(), nullptr);
      EXPECT_TRUE(out.lines().empty());
    }
    write_polar(polar_of({{"Main", 10, 40, 7.0}, {"Main", 10, 60, 7.5}}));
    const auto first = pm.current_polar();
    ASSERT_NE(first, nullptr);
    // Pointer equality: an unchanged file yields the same snapshot object.
    EXPECT_EQ(pm.current_polar(), first);
    EXPECT_EQ(first->index().twa_range("Main"), std::make_pair(40.0, 60.0));
    // twa_range gives an empty result for a configuration the polar does not hold.
    EXPECT_FALSE(first->index().twa_range("default"));
    // A save through the store replaces the file, so the next call parses a new snapshot.
    ASSERT_TRUE(store->save_data(polar_of({{"Main", 10, 40, 6.5}}), "polar_data", "overwrite"));
    const auto second = pm.current_polar();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_DOUBLE_EQ(second->index().target_speed(40, 10, "Main"), 6.5);
  }
}

// ---------------------------------------------------------------------------------------------
// Exchange through the manager

TEST_F(PolarManagerTest, WorkbookRoundTripAndAFailedImportLeavesThePolarAlone) {
  // 19.0 / 3 checks that a speed with no short decimal form comes back from the workbook as it
  // went in.
  write_polar(polar_of({{"Code0", 10, 50, 6.4}, {"Main+J1", 10, 40, 19.0 / 3}, {"Main+J1", 12, 40, 6.7}}));
  auto pm = manager();
  console::Capture out;
  ASSERT_TRUE(pm.export_polar_to_excel({"Main+J1"}));
  // The workbook's name is derived from the configuration: polar_Main_J1.xlsx for Main+J1.
  const std::string book = (fs::path(pm.polar_export_dir()) / "polar_Main_J1.xlsx").string();
  ASSERT_TRUE(fs::exists(book));

  // Main+J1's rows are changed before the import. Afterwards the workbook's rows have replaced
  // them, and Code0 is kept.
  write_polar(polar_of({{"Code0", 10, 50, 6.4}, {"Main+J1", 20, 90, 9.9}}));
  // The map ties the workbook sheet "Polar Main+J1" to the configuration it is loaded into.
  ASSERT_TRUE(pm.import_polar_from_excel(book, {{"Polar Main+J1", "Main+J1"}}));
  EXPECT_TRUE(out.contains("Successfully imported polar data from Excel."));
  EXPECT_EQ(rows_of(pm.read_polar_data()),
            (std::vector<PolarRow>{{"Code0", 10, 50, 6.4}, {"Main+J1", 10, 40, 19.0 / 3}, {"Main+J1", 12, 40, 6.7}}));
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 12, "Main+J1"), 6.7);

  const std::string before = test::read_file(polar_file());
  // A file that is not a workbook makes the import fail, and the polar file keeps its bytes.
  test::write_file(root.path() / "not.xlsx", "plain text");
  EXPECT_FALSE(pm.import_polar_from_excel(root.file("not.xlsx"), {{"Polar Main+J1", "Main+J1"}}));
  EXPECT_EQ(test::read_file(polar_file()), before);
}

TEST_F(PolarManagerTest, TextRoundTripWithReplaceSemantics) {
  write_polar(polar_of({{"A", 10, 40, 6.0}, {"A", 12, 40, 6.5}, {"B", 10, 40, 5.0}}));
  auto pm = manager(nullptr, false);
  const std::string file = root.file("exchange/a.pol");
  console::Capture out;
  ASSERT_TRUE(pm.export_polar_to_text("A", file));
  // The text form is a 'twa/tws' header cell followed by the wind bins, then one line per angle;
  // 6.0 is written as 6.
  EXPECT_EQ(test::read_file(file), "twa/tws;10;12\n40;6;6.5\n");
  // As CSV for spreadsheets, and read back the same.
  const std::string csv = root.file("exchange/a.csv");
  ASSERT_TRUE(pm.export_polar_to_text("A", csv, ','));
  EXPECT_EQ(test::read_file(csv), "twa/tws,10,12\n40,6,6.5\n");
  // parse_polar_text is given no separator, yet reads the comma file to the same rows.
  EXPECT_EQ(rows_of(polar::parse_polar_text(test::read_file(csv), "A")),
            (std::vector<PolarRow>{{"A", 10, 40, 6.0}, {"A", 12, 40, 6.5}}));
  // A one-cell table: 40 degrees at 10 kt, 6.2.
  test::write_file(file, "twa/tws;10\n40;6.2\n");
  // With replace false, the new row is appended after all existing rows and the old A cell stays.
  ASSERT_TRUE(pm.import_polar_from_text(file, "A", false));
  EXPECT_EQ(rows_of(pm.read_polar_data()),
            (std::vector<PolarRow>{{"A", 10, 40, 6.0}, {"A", 12, 40, 6.5}, {"B", 10, 40, 5.0}, {"A", 10, 40, 6.2}}));
  EXPECT_DOUBLE_EQ(pm.calculate_target_speed(40, 10, "A"), 6.0);  // first stored row of the cell
  // With replace true, every A row is dropped before the new cell is added, leaving B and the new
  // cell.
  ASSERT_TRUE(pm.import_polar_from_text(file, "A", true));
  EXPECT_EQ(rows_of(pm.read_polar_data()), (std::vector<PolarRow>{{"B", 10, 40, 5.0}, {"A", 10, 40, 6.2}}));

  out.clear();
  // Three failures follow: an unknown configuration, a missing file, and a file whose first cell
  // is not 'twa/tws'.
  EXPECT_FALSE(pm.export_polar_to_text("Genoa", file));
  EXPECT_FALSE(pm.import_polar_from_text(root.file("none.pol"), "A"));
  test::write_file(file, "speed;10\n40;6\n");
  EXPECT_FALSE(pm.import_polar_from_text(file, "A"));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "Error: Sail configuration 'Genoa' not found in polar data",
                             "Error: Polar text file not found: " + root.file("none.pol"),
                             "Error importing polar text: not a twa/tws polar table (its first cell must be 'twa/tws')"}));
}

// ---------------------------------------------------------------------------------------------
// Polar store

TEST_F(PolarManagerTest, PolarStoreFiltersAppendsAndDeletes) {
  // The dataset name does not choose the file. Saves, loads and deletes here all touch the one
  // polar file, as the delete messages show.
  ASSERT_TRUE(store->save_data(polar_of({{"A", 10, 40, 6.0}, {"Main+J1", 12, 50, 7.0}}), "anything", "overwrite"));
  // A single record saved without a mode lands after the two rows, so the stored order is A,
  // Main+J1, B.
  ASSERT_TRUE(store->save_data(Record{{"sail_configuration", "B"}, {"TWS_bin", 14.0}, {"TWA_bin", 60.0}, {"boat_speed", 8.0}}, "x"));
  using F = FilterCondition;
  struct Case {
    RecordFilters filters;
    std::vector<std::string> configurations;
  };
  // Conditions in one list must all hold, and results keep the stored order. The case with '~', an
  // empty column name and a null value leaves A and B, the same rows the != condition alone
  // leaves. A disjunction keeps the rows that match either group.
  const std::vector<Case> cases = {
      {std::vector<F>{F("TWS_bin", ">=", Value(12.0))}, {"Main+J1", "B"}},
      {std::vector<F>{F("TWS_bin", "between", std::vector<Value>{Value(10), Value(12)})}, {"A", "Main+J1"}},
      {std::vector<F>{F("TWS_bin", "between", std::vector<Value>{Value(10)})}, {"A", "Main+J1", "B"}},  // not two: ignored
      {std::vector<F>{F("sail_configuration", "contains", Value("+"))}, {"Main+J1"}},
      {std::vector<F>{F("sail_configuration", "not in", std::vector<Value>{Value("A"), Value("B")})}, {"Main+J1"}},
      {std::vector<F>{F("sail_configuration", "in", std::vector<Value>{Value("A")}), F("boat_speed", "<", Value(5))}, {}},
      {std::vector<F>{F("boat_speed", "!=", Value(7.0)), F("boat_speed", "~", Value(1)), F("", "==", Value(1)),
                      F("TWA_bin", "==", Value())},
       {"A", "B"}},
      {RecordFilters::disjunction({{F("TWS_bin", "==", Value(10))}, {F("TWS_bin", "==", Value(14))}}), {"A", "B"}},
  };
  for (const auto& c : cases) {
    const auto t = store->load_data("polar_data", c.filters);
    ASSERT_TRUE(t.has_value());
    std::vector<std::string> got;
    for (std::size_t i = 0; i < t->num_rows(); ++i) got.push_back(t->at(i, "sail_configuration").to_string());
    EXPECT_EQ(got, c.configurations) << describe_filters(c.filters);
  }
  console::Capture out;
  // An unknown column, or a text column compared with an int, makes the load return nothing with a
  // message.
  EXPECT_FALSE(store->load_data("p", RecordFilters(std::vector<F>{F("nope", "==", Value(1))})).has_value());
  EXPECT_FALSE(store->load_data("p", RecordFilters(std::vector<F>{F("sail_configuration", ">", Value(1))})).has_value());
  // The first delete removes the file. The second finds none and returns false, and a later load
  // finds nothing.
  EXPECT_TRUE(store->delete_data("whatever"));
  EXPECT_FALSE(store->delete_data("whatever"));
  EXPECT_FALSE(store->load_data("whatever").has_value());
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"Error loading data: column 'nope' not found",
                                                   "Error loading data: cannot compare text values of column 'sail_configuration' with int '1'",
                                                   "Successfully deleted " + polar_file(), "Warning: File not found: " + polar_file(),
                                                   "Warning: File not found: " + polar_file()}));
}

TEST_F(PolarManagerTest, PolarStoreAppendOverAnUnreadableFileStartsAgain) {
  test::write_file(polar_file(), "garbage");
  console::Capture out;
  // Appending over a file that cannot be read prints one message and writes the new rows alone.
  ASSERT_TRUE(store->save_data(polar_of({{"A", 10, 40, 6.0}}), "polar_data", "append"));
  ASSERT_EQ(out.lines().size(), 1u);
  EXPECT_EQ(out.lines()[0].rfind("Error appending to existing file, overwriting instead: ", 0), 0u);
  EXPECT_EQ(rows_of(*store->load_data("polar_data")), (std::vector<PolarRow>{{"A", 10, 40, 6.0}}));
}

}  // namespace
}  // namespace skv
