/*
 * Tests RawLogImporter end to end against fixture logs. Each test imports into a fresh temporary
 * configuration, then reads the written Parquet tables back to check row counts, timestamps and
 * codes. The cases cover an NMEA fixture and an AIS fixture filed into one race, refusing a second
 * import unless appending, and rejecting bad files or race names with nothing written. They also
 * check that the process-wide data-saving switch is restored and that the race name is derived
 * from the log file name.
 */
#include "recording/raw_log_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// Both fixture paths are built at static initialisation from the build-time data directory.
const std::string kFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt";
const std::string kAisFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture_ais.txt";

class RawLogImportTest : public ::testing::Test {
 protected:
  // paths_ is declared after root_, so the configuration is made inside this test's temporary
  // folder.
  RawLogImportTest() : paths_(test::make_config(root_)) {}

  RawLogImportResult import(const std::string& log, const std::string& race = "", bool append = false) {
    // Console output is captured during the import, and the importer's own messages are collected
    // in said_ through the callback.
    console::Capture quiet;
    RawLogImporter importer(paths_, [this](const std::string& line) { said_.push_back(line); });
    // The options are log path, race name and append flag, in that order. An empty race name lets
    // the importer take the race from the file name, which is how "race_fixture" arises below.
    return importer.import_log({log, race, append});
  }
  RecordTable table(const std::string& dir, const std::string& race, const std::string& name) {
    const auto t = read_parquet((fs::path(dir) / race / (name + ".parquet")).string());
    // A missing or unreadable table becomes an empty one, so a row count reads 0 instead of
    // aborting the test.
    return t ? *t : RecordTable();
  }
  // Counts every regular file below the Parquet folder, recursively; a result of 0 shows that a
  // refused import wrote nothing.
  std::size_t files_under_parquet() const {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(paths_.get_parquet_dir()))
      n += e.is_regular_file();
    return n;
  }
  std::vector<std::string> column_texts(const RecordTable& t, const std::string& column) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.num_rows(); ++i) out.push_back(t.at(i, column).to_string());
    return out;
  }

  test::TempDir root_;
  PathManagerImpl paths_;
  std::vector<std::string> said_;
};

TEST_F(RawLogImportTest, StoresTheNmeaLogAsALiveConnectionWithDataSavingOn) {
  const RawLogImportResult r = import(kFixture);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.race_id, "race_fixture");
  // Of the 54 stored sentences, 53 go to the boat table and 1 to the position table checked below.
  EXPECT_EQ(r.summary.nmea_received, 55u);
  EXPECT_EQ(r.summary.nmea_decoded, 54u);  // the ZDA sentence yields nothing
  EXPECT_EQ(r.summary.nmea_stored, 54u);

  const RecordTable boat = table(paths_.get_boat_data_dir(), "race_fixture", "nmea_data_parsed");
  ASSERT_EQ(boat.num_rows(), 53u);
  const auto times = column_texts(boat, "datetime_log");
  EXPECT_EQ(times.front(), "2025-09-15 23:59:58.000000");
  EXPECT_EQ(times[4], "2025-09-16 00:00:00.000000");  // the clock passed midnight
  EXPECT_EQ(times.back(), "2025-09-16 08:00:10.000000");  // second block, its own date
  for (const auto& status : column_texts(boat, "maneuver_status")) EXPECT_EQ(status, "inactive");
  // The two-sentence datagram decodes as live: its first sentence only.
  const auto codes = column_texts(boat, "code");
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "$IIHDG"), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "$IIROT"), 0);

  const RecordTable pos = table(paths_.get_pos_data_dir(), "race_fixture", "nmea_data_parsed");
  ASSERT_EQ(pos.num_rows(), 1u);
  EXPECT_EQ(pos.at(0, "datetime_log").to_string(), "2025-09-16 00:00:00.000000");
}

TEST_F(RawLogImportTest, FilesTheAisLogByMessageTypeIntoTheSameRace) {
  ASSERT_TRUE(import(kFixture).success);
  // The NMEA tables of the race do not stand in the way of its AIS log.
  const RawLogImportResult r = import(kAisFixture);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.race_id, "race_fixture");
  EXPECT_EQ(r.summary.ais_received, 9u);
  EXPECT_EQ(r.summary.ais_decoded, 7u);  // the first fragment waits, the garbled line yields nothing

  const std::string ais = paths_.get_ais_data_dir();
  const RecordTable positions = table(ais, "race_fixture", "position_boats");
  EXPECT_EQ(positions.num_rows(), 3u);
  EXPECT_EQ(column_texts(positions, "datetime_log").back(), "2025-09-16 00:00:06.000000");
  EXPECT_EQ(table(ais, "race_fixture", "metadata_boats").num_rows(), 2u);  // 5, and 24 A then B of one vessel
  EXPECT_EQ(table(ais, "race_fixture", "ais_data_parsed").num_rows(), 1u);  // 21
}

TEST_F(RawLogImportTest, RefusesAgainUnlessAppending) {
  ASSERT_TRUE(import(kFixture, "twice").success);
  const RawLogImportResult again = import(kFixture, "twice");
  EXPECT_FALSE(again.success);
  EXPECT_TRUE(again.tables_exist);
  EXPECT_NE(again.error.find("already has"), std::string::npos) << again.error;
  // The refused second import leaves the first import's 53 rows untouched.
  EXPECT_EQ(table(paths_.get_boat_data_dir(), "twice", "nmea_data_parsed").num_rows(), 53u);

  const RawLogImportResult appended = import(kFixture, "twice", true);
  ASSERT_TRUE(appended.success) << appended.error;
  // Appending the same log doubles both tables: 53 × 2 = 106 boat rows and 1 × 2 = 2 position
  // rows.
  EXPECT_EQ(table(paths_.get_boat_data_dir(), "twice", "nmea_data_parsed").num_rows(), 106u);
  EXPECT_EQ(table(paths_.get_pos_data_dir(), "twice", "nmea_data_parsed").num_rows(), 2u);
}

TEST_F(RawLogImportTest, RefusesBadInputWithoutWritingAnything) {
  const std::string sep(51, '-');
  test::write_file(root_.file("notes.txt"), "shopping list\nmilk\n");
  // This file has a proper header and separator, but its one entry, "hello", is not a sentence of
  // either kind.
  test::write_file(root_.file("other.txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n" + sep + "\n10:00:01 - hello\n");
  test::write_file(root_.file("undated.txt"), "10:00:01 - $IIHDG,123.4,,,,\n");
  // The file name ".txt" has an empty stem, so no race name can be derived from it.
  test::write_file(root_.file(".txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n10:00:01 - $IIHDG,123.4,,,,\n");
  struct Case {
    std::string log, race, expected;
  };
  const std::vector<Case> cases = {
      {root_.file("missing.txt"), "", "no such file"},
      {root_.str(), "", "is a folder"},
      {root_.file("notes.txt"), "", "not a raw log"},
      {root_.file("other.txt"), "", "neither an NMEA nor an AIS log"},
      {root_.file("undated.txt"), "", "cannot be dated"},
      {kFixture, "../elsewhere", "invalid race name"},
      {kFixture, "a\\b", "invalid race name"},
      {kFixture, "x_ais", "must not end in \"_ais\""},
      {kFixture, "two\nlines", "control characters"},
      {kFixture, std::string(201, 'r'), "at most 200 bytes"},
      {kFixture, "   ", "blank"},
      {root_.file(".txt"), "", "cannot tell the race"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log + " / " + c.race);
    const RawLogImportResult r = import(c.log, c.race);
    EXPECT_FALSE(r.success);
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    // Every error message must fit on a single line.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(files_under_parquet(), 0u);
  // "../elsewhere" must not create a folder outside the data tree.
  EXPECT_FALSE(fs::exists(root_.path() / "elsewhere"));
}

// The switch is process-wide: an import turns it on for its own rows and leaves it as it found
// it, whether the import worked or the store refused its rows.
TEST_F(RawLogImportTest, PutsTheDataSavingSwitchBackAsItWas) {
  const bool initial = StorageRouterImpl::is_data_saving_enabled();
  for (const bool before : {false, true}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(before ? "on" : "off") + (fails ? ", failing store" : ""));
      const std::string race = std::string("sw_") + (before ? "on" : "off") + (fails ? "_fail" : "");
      // A plain file placed where the race folder would go makes the store refuse the rows.
      if (fails) test::write_file(fs::path(paths_.get_boat_data_dir()) / race, "a file where the race folder goes");
      {
        // Changing the switch is done under a capture so that any console output stays quiet.
        console::Capture quiet;
        StorageRouterImpl::set_data_saving_enabled(before);
      }
      const RawLogImportResult r = import(kFixture, race);
      EXPECT_EQ(r.success, !fails) << r.error;
      EXPECT_EQ(StorageRouterImpl::is_data_saving_enabled(), before);
    }
  }
  console::Capture quiet;
  // The switch is process-wide, so its state at the start is restored for the tests that follow.
  StorageRouterImpl::set_data_saving_enabled(initial);
}

TEST(RawLogImportNames, TakesTheRaceFromTheLogFileName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"race_A.txt", "race_A"}, {"race_A_ais.txt", "race_A"}, {"logs/race_B_ais", "race_B"},
      {"race_C", "race_C"},     {"race.TXT", "race.TXT"},     {"my_ais_race.txt", "my_ais_race"},
  };
  // Only a final "_ais" after the extension is removed is stripped, and only a lower-case ".txt"
  // counts as an extension, so "race.TXT" stays whole and "my_ais_race" keeps its inner "_ais".
  for (const auto& [file, race] : cases) EXPECT_EQ(RawLogImporter::race_name_from_log(file), race) << file;
}

}  // namespace
}  // namespace skv
