/*
 * Exercises the Parquet boat data store on a temporary data folder. Rows whose latitude holds a
 * value go to the position directory, and all other rows go to the boat directory. Appends merge
 * columns in order of first appearance, and "overwrite" replaces a table. Readers flush rows
 * queued before them, and a table name must stay inside the data directory. The directory reader
 * tags each row with its folder, and the sourced-rows read converts times and statuses. Every test
 * shares a fixture whose appender never writes on its own, so files appear only through a read, a
 * delete or close().
 */
#include "storage/parquet_boat_data_storage_impl.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/local_time.h"
#include "storage/parquet_io.h"
#include "storage/storage_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Heading and speed row with a text time and an inactive status; the speed argument tells rows
// apart in the results.
Record vhw(double speed) {
  return Record{{"datetime_log", "2025-09-15 18:41:43.000001"},
                {"heading_deg_true", 12.0},
                {"boat_speed", speed},
                {"code", "$IIVHW"},
                {"maneuver_status", "inactive"}};
}
// Wind row with a different column set from vhw, used to check column merging. Its boat_speed is
// null and its status is active.
Record vwt(double twa) {
  return Record{{"datetime_log", "2025-09-15 18:41:44.000002"},
                {"twa", twa},
                {"tws", 14.5},
                {"code", "$IIVWT"},
                {"maneuver_status", "active"}};
}
// Position row whose latitude is a Value, so a null latitude can test routing to the boat
// directory.
Record gll(Value lat) {
  return Record{{"datetime_log", "2025-09-15 18:41:45.000003"},
                {"latitude", std::move(lat)},
                {"longitude", -4.5},
                {"code", "$GPGLL"},
                {"maneuver_status", "inactive"}};
}

// A data folder with its path manager, and a store on an appender of its own that writes only
// when asked (or when a reader or close() asks), so each test sees exactly what it caused.
class BoatStoreTest : public ::testing::Test {
 protected:
  // Members build in declaration order: the config comes from root_, pm_ from the config, and
  // store_ from pm_ and appender_. store_ is destroyed first, so it can still hand its queued rows
  // to appender_.
  BoatStoreTest() : config_(test::make_config(root_)), pm_(config_), appender_(manual()), store_(pm_, &appender_) {}

  // A one-hour delay and a million-row batch minimum keep the appender from writing by itself
  // during a test.
  static WriteBehindOptions manual() {
    WriteBehindOptions o;
    o.max_delay = std::chrono::hours(1);
    o.min_batch = 1'000'000;
    return o;
  }
  fs::path boat() const { return pm_.get_boat_data_dir(); }
  fs::path pos() const { return pm_.get_pos_data_dir(); }
  // A table that cannot be read fails the test and yields an empty table, so later checks do not
  // crash.
  RecordTable read(const fs::path& p) {
    auto t = read_parquet(p.string());
    EXPECT_TRUE(t) << p;
    return t ? *t : RecordTable{};
  }

  test::TempDir root_;
  std::string config_;
  PathManagerImpl pm_;
  WriteBehindAppender appender_;
  ParquetBoatDataStorageImpl store_;
};

TEST_F(BoatStoreTest, PositionsGoToThePositionDirectoryEverythingElseToTheBoatDirectory) {
  ASSERT_TRUE(store_.save_data(gll(47.1), "R/nmea_data_parsed"));
  ASSERT_TRUE(store_.save_data(vhw(6.5), "R/nmea_data_parsed"));
  ASSERT_TRUE(store_.save_data(gll(nullptr), "R/nmea_data_parsed"));  // no position: boat data
  store_.close();
  // Only the GLL row with latitude 47.1 has a position.
  EXPECT_EQ(read(pos() / "R/nmea_data_parsed.parquet").num_rows(), 1u);
  const RecordTable b = read(boat() / "R/nmea_data_parsed.parquet");
  ASSERT_EQ(b.num_rows(), 2u);
  // Row 1 is the GLL row with a null latitude, which follows the VHW row into the boat table.
  EXPECT_EQ(b.at(1, "code"), Value("$GPGLL"));

  // A table whose latitude column holds only nulls has no position either.
  RecordTable t = RecordTable::from_records({gll(nullptr), gll(nullptr)});
  ASSERT_TRUE(store_.save_data(t, "R2/x"));
  store_.close();
  // The position directory gets no R2 folder at all, because no row had a latitude.
  EXPECT_TRUE(fs::exists(boat() / "R2/x.parquet"));
  EXPECT_FALSE(fs::exists(pos() / "R2"));
}

TEST_F(BoatStoreTest, AppendsUniteColumnsInOrderOfFirstAppearanceAndOverwriteReplaces) {
  ASSERT_TRUE(store_.save_data(vhw(6.5), "R/nmea_data_parsed"));
  ASSERT_TRUE(store_.save_data(vwt(-40.0), "R/nmea_data_parsed"));
  auto t = store_.load_data("R/nmea_data_parsed");  // readers see rows queued before them
  ASSERT_TRUE(t);
  // The VWT row adds twa and tws after the VHW columns, and each row is null in the columns it
  // lacks.
  EXPECT_EQ(t->column_names(), (std::vector<std::string>{"datetime_log", "heading_deg_true", "boat_speed", "code",
                                                         "maneuver_status", "twa", "tws"}));
  EXPECT_EQ(t->at(0, "twa"), Value());
  EXPECT_EQ(t->at(1, "boat_speed"), Value());
  EXPECT_EQ(t->at(1, "twa"), Value(-40.0));

  ASSERT_TRUE(store_.save_data(vhw(1.0), "R/nmea_data_parsed"));
  // The overwrite drops both the 6.5/-40 rows already written and the queued 1.0 row, leaving only
  // the 7.0 row.
  ASSERT_TRUE(store_.save_data(vhw(7.0), "R/nmea_data_parsed", "overwrite"));
  t = store_.load_data("R/nmea_data_parsed");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), 1u);
  EXPECT_EQ(t->at(0, "boat_speed"), Value(7.0));
}

TEST_F(BoatStoreTest, ReadersAndDeletionNeverLookInThePositionDirectory) {
  ASSERT_TRUE(store_.save_data(gll(47.0), "R/nmea_data_parsed"));
  console::Capture cap;
  // load_data and delete_data look only in the boat directory, so a table holding nothing but
  // positions counts as missing there.
  EXPECT_FALSE(store_.load_data("R/nmea_data_parsed"));
  EXPECT_FALSE(store_.delete_data("R/nmea_data_parsed"));
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Table R/nmea_data_parsed does not exist.",
                                                   "Table R/nmea_data_parsed does not exist."}));
  store_.close();
  EXPECT_TRUE(fs::exists(pos() / "R/nmea_data_parsed.parquet"));

  ASSERT_TRUE(store_.save_data(vhw(1.0), "R/nmea_data_parsed"));
  EXPECT_TRUE(store_.delete_data("R/nmea_data_parsed"));
  EXPECT_FALSE(fs::exists(boat() / "R/nmea_data_parsed.parquet"));
  // Deleting removes the table file but leaves its race folder in place.
  EXPECT_TRUE(fs::is_directory(boat() / "R"));
}

TEST_F(BoatStoreTest, UnreadableTableRefusesEveryAppendAndStaysUntouched) {
  const fs::path file = boat() / "R/nmea_data_parsed.parquet";
  // The file begins with the Parquet magic bytes but cannot be read as a table.
  test::write_file(file, "PAR1 this is not a table");
  console::Capture cap;
  EXPECT_FALSE(store_.save_data(vhw(1.0), "R/nmea_data_parsed"));
  EXPECT_FALSE(store_.save_data(vhw(2.0), "R/nmea_data_parsed"));
  store_.close();
  EXPECT_EQ(test::read_file(file), "PAR1 this is not a table");
  // Each refused append logs one error line, two in all.
  ASSERT_EQ(cap.lines().size(), 2u);
  EXPECT_EQ(cap.lines()[0].rfind("Error reading existing Parquet file: ", 0), 0u) << cap.lines()[0];
  // A refused append leaves no temporary file behind in the folder.
  EXPECT_TRUE(test::temp_files_in(boat() / "R").empty());
}

// Rows accepted before the file was found damaged are kept aside where the directory reader
// finds them; the damaged table itself is reported and skipped.
TEST_F(BoatStoreTest, RowsOfADamagedTableStayReadableThroughTheDirectoryReader) {
  ASSERT_TRUE(store_.save_data(vhw(1.0), "R/nmea_data_parsed"));
  store_.close();
  const fs::path file = boat() / "R/nmea_data_parsed.parquet";
  std::string bytes = test::read_file(file);
  // Keeps the leading 4 bytes and the trailing 8 bytes, which are the footer length and the magic.
  // The file still looks like Parquet, but its contents are damaged.
  for (std::size_t i = 4; i + 8 < bytes.size(); ++i) bytes[i] = 'x';
  test::write_file(file, bytes);

  console::Capture cap;
  ASSERT_TRUE(store_.save_data(vhw(2.0), "R/nmea_data_parsed"));  // queued before the damage is seen
  auto all = store_.load_all_data_from_directory(boat().string());
  ASSERT_TRUE(all);
  // The damaged file is skipped, so only the queued 2.0 row survives, read back from the unmerged
  // file named in the log.
  ASSERT_EQ(all->num_rows(), 1u);
  EXPECT_EQ(all->at(0, "boat_speed"), Value(2.0));
  // source_file holds the folder name "R", not the file name.
  EXPECT_EQ(all->at(0, "source_file"), Value("R"));
  EXPECT_TRUE(cap.contains("Error reading existing Parquet file: "));
  EXPECT_TRUE(cap.contains("kept in " + (boat() / "R/nmea_data_parsed.unmerged.parquet").string()));
  EXPECT_TRUE(cap.contains("Error reading file " + file.string()));
  // Once the damage is known, further appends are refused and the damaged bytes stay as they were.
  EXPECT_FALSE(store_.save_data(vhw(3.0), "R/nmea_data_parsed"));
  EXPECT_EQ(test::read_file(file), bytes);
}

TEST_F(BoatStoreTest, UnsafeTableNamesAreRefused) {
  console::Capture cap;
  // Covers a climb out by "..", a climb out from inside a race folder, an absolute path and an
  // empty name.
  for (const char* name : {"../outside", "R/../../outside", "/abs/table", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store_.save_data(vhw(1.0), name));
    EXPECT_FALSE(store_.load_data(name));
    EXPECT_FALSE(store_.delete_data(name));
  }
  store_.close();
  // The climb-out name must not have written a table next to the data folders.
  EXPECT_FALSE(fs::exists(pos().parent_path() / "outside.parquet"));
  EXPECT_TRUE(cap.contains("Error saving boat data to Parquet: the table name ../outside leaves the data directory"));
}

TEST_F(BoatStoreTest, RaceNamesWithQuotesBlanksAndBracketsWork) {
  // Quotes, blanks, brackets and glob characters in the race folder name must be handled as plain
  // characters.
  const std::string table = "race 'O''Neil' [2] *?/nmea_data_parsed";
  ASSERT_TRUE(store_.save_data(vhw(3.0), table));
  ASSERT_TRUE(store_.save_data(vhw(4.0), table));
  auto t = store_.load_data(table);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_rows(), 2u);
  auto all = store_.load_all_data_from_directory(boat().string());
  ASSERT_TRUE(all);
  // The tag is the folder part before the slash, kept as it is.
  EXPECT_EQ(all->at(0, "source_file"), Value("race 'O''Neil' [2] *?"));
}

TEST_F(BoatStoreTest, LoadAllWalksTheTreeAndTagsEachRowWithItsFolder) {
  // Written directly, so their order on disk is known: top folder first, then race folders.
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vhw(1.0)), (boat() / "top.parquet").string()));
  ASSERT_TRUE(write_parquet(RecordTable::from_records({vhw(2.0), vhw(3.0)}), (boat() / "R1/nmea_data_parsed.parquet").string()));
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vwt(5.0)), (boat() / "R2/nmea_data_parsed.parquet").string()));
  // A leading ".tmp_" marks an abandoned temporary file, which the reader skips.
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vhw(99.0)), (boat() / "R1/.tmp_abandoned.parquet").string()));
  // take({}) keeps no rows, so this file has columns but no data.
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vhw(1.0)).take({}), (boat() / "R2/empty.parquet").string()));
  test::write_file(boat() / "R2/broken.parquet", "garbage");
  // A directory ending in .parquet and a non-Parquet file must both be ignored.
  fs::create_directories(boat() / "R3/folder.parquet");
  test::write_file(boat() / "R3/notes.txt", "x");
  ASSERT_TRUE(store_.save_data(vhw(4.0), "R1/nmea_data_parsed"));  // queued: must be seen

  console::Capture cap;
  auto all = store_.load_all_data_from_directory(boat().string());
  ASSERT_TRUE(all);
  // Five rows: 1 from top, 2 on disk plus 1 queued from R1, and 1 from R2. The temporary, empty,
  // broken, folder and text entries add none.
  ASSERT_EQ(all->num_rows(), 5u);
  // Columns in order of first appearance: source_file came with the first file, twa later.
  EXPECT_LT(all->column_index("source_file"), all->column_index("twa"));
  std::map<std::string, int> per_folder;
  for (std::size_t i = 0; i < all->num_rows(); ++i) per_folder[all->at(i, "source_file").as_text()]++;
  // Files directly in the boat directory are tagged with that directory's own name, here
  // "data_boat".
  EXPECT_EQ(per_folder, (std::map<std::string, int>{{"data_boat", 1}, {"R1", 3}, {"R2", 1}}));
  EXPECT_EQ(all->at(0, "source_file"), Value("data_boat"));  // the top folder's files come first
  // Only the broken file is reported; the skipped entries are passed over silently.
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0].rfind("Error reading file " + (boat() / "R2/broken.parquet").string() + ": ", 0), 0u)
      << cap.lines()[0];
}

// A link inside a race folder is not that race's data: following it would count another
// race's rows (or any file's) twice and under the wrong race.
TEST_F(BoatStoreTest, LoadAllDoesNotFollowLinks) {
  ASSERT_TRUE(write_parquet(RecordTable::from_records({vhw(2.0), vhw(3.0)}), (boat() / "R1/nmea_data_parsed.parquet").string()));
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vwt(5.0)), (root_.path() / "elsewhere.parquet").string()));
  fs::create_directories(boat() / "R2");
  // The R2 file link points at R1's table, and R1/outside links to a file outside the tree.
  fs::create_symlink(boat() / "R1/nmea_data_parsed.parquet", boat() / "R2/nmea_data_parsed.parquet");
  fs::create_symlink(root_.path() / "elsewhere.parquet", boat() / "R1/outside.parquet");
  // R3 is a directory link to R1, so following it would count R1's rows under R3.
  fs::create_directory_symlink(boat() / "R1", boat() / "R3");

  console::Capture cap;
  auto all = store_.load_all_data_from_directory(boat().string());
  ASSERT_TRUE(all);
  std::map<std::string, int> per_folder;
  for (std::size_t i = 0; i < all->num_rows(); ++i) per_folder[all->at(i, "source_file").as_text()]++;
  // Only R1's two real rows remain; neither file link nor the directory link adds any rows.
  EXPECT_EQ(per_folder, (std::map<std::string, int>{{"R1", 2}}));
}

// The bulk read returns what the directory reader returns, with folders as runs, times parsed and
// the status compared; the cells it cannot convert become null or false, never an error.
TEST_F(BoatStoreTest, SourcedRowsAreTheDirectoryReadWithRunsAndConversions) {
  Record stamped = vwt(7.0);
  stamped.set("datetime_log", Timestamp{1'000'000});  // a time stored as a time
  Record odd = vhw(2.0);
  odd.set("datetime_log", "not a time");
  Record no_status = vhw(3.0);
  no_status.set("maneuver_status", Value());
  Record numeric_status = vhw(4.0);
  numeric_status.set("maneuver_status", 1);
  ASSERT_TRUE(write_parquet(RecordTable::from_records({vhw(1.0), odd, vwt(5.0), no_status}), (boat() / "R1/a.parquet").string()));
  ASSERT_TRUE(write_parquet(RecordTable::from_record(stamped), (boat() / "R2/a.parquet").string()));
  // A deeper folder that ends in a name also used at the top level.
  ASSERT_TRUE(write_parquet(RecordTable::from_record(numeric_status), (boat() / "R2/sub/R1/a.parquet").string()));

  ColumnSelection selection;
  selection.columns = {"maneuver_status", "datetime_log", "boat_speed"};
  selection.text_times = {"datetime_log"};
  selection.text_matches = {{"maneuver_status", "inactive"}};
  console::Capture cap;
  // The directory reader, limited to the same columns, serves as the reference for the sourced
  // read.
  const auto whole = store_.load_all_data_from_directory(boat().string(), std::nullopt, selection.columns);
  const auto sourced = store_.load_sourced_rows(boat().string(), selection);
  ASSERT_TRUE(whole && sourced);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_TRUE(sourced->converted);
  const RecordTable& t = sourced->table;
  // Six rows: four from R1/a, one from R2/a and one from R2/sub/R1/a.
  ASSERT_EQ(t.num_rows(), 6u);
  std::vector<std::string> names = whole->column_names();
  names.erase(std::find(names.begin(), names.end(), "source_file"));
  // The sourced table has the reference's columns minus source_file, since folders are carried in
  // runs instead.
  EXPECT_EQ(t.column_names(), names);

  std::vector<std::string> folders;
  // Each run stands for rows consecutive rows from one folder; expanding them gives one folder
  // name per table row.
  for (const auto& run : sourced->runs) folders.insert(folders.end(), run.rows, run.source);
  ASSERT_EQ(folders.size(), t.num_rows());
  for (std::size_t i = 0; i < t.num_rows(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(folders[i]), whole->at(i, "source_file"));
    EXPECT_EQ(t.at(i, "boat_speed"), whole->at(i, "boat_speed"));
    const Value text_time = whole->at(i, "datetime_log");
    // Text times are parsed; "not a time" fails to parse and must come out null, while a stored
    // timestamp passes through unchanged.
    const auto expected_time = text_time.is_text() ? parse_iso8601(text_time.as_text()) : std::optional<Timestamp>();
    if (text_time.is_timestamp()) {
      EXPECT_EQ(t.at(i, "datetime_log"), text_time);
    } else if (expected_time) {
      EXPECT_EQ(t.at(i, "datetime_log"), Value(*expected_time));
    } else {
      EXPECT_TRUE(t.at(i, "datetime_log").is_null());
    }
    const Value status = whole->at(i, "maneuver_status");
    // The status becomes a boolean match against "inactive": "active" and the numeric 1 give
    // false, and null stays null.
    EXPECT_EQ(t.at(i, "maneuver_status"), status.is_null() ? Value() : Value(status == Value("inactive")));
  }
  // Adjacent runs never share a folder, so each run is as long as it can be.
  for (std::size_t i = 1; i < sourced->runs.size(); ++i) EXPECT_NE(sourced->runs[i].source, sourced->runs[i - 1].source);
}

// A file that stores a source_file column of its own is tagged with its folder like the others,
// and the column keeps the place it has in that file.
TEST_F(BoatStoreTest, AStoredSourceFileColumnIsReplacedByTheFolder) {
  RecordTable own;
  own.add_column(Column::from_texts("source_file", {"elsewhere"}));
  own.add_column(Column::from_doubles("boat_speed", {6.0}));
  ASSERT_TRUE(write_parquet(own, (boat() / "t.parquet").string()));  // the top folder is read first
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vwt(5.0)), (boat() / "B/t.parquet").string()));
  console::Capture quiet;
  const auto whole = store_.load_all_data_from_directory(boat().string());
  const auto sourced = store_.load_sourced_rows(boat().string(), ColumnSelection{});
  ASSERT_TRUE(whole && sourced);
  // The stored source_file column keeps its first position while its values are replaced by the
  // folder.
  EXPECT_EQ(whole->column_index("source_file"), 0);
  // When a file stores its own source_file column, the folders are left in the table and no runs
  // are returned.
  EXPECT_TRUE(sourced->runs.empty());
  for (const RecordTable* t : {&*whole, &sourced->table}) {
    std::multiset<std::string> folders;
    for (std::size_t i = 0; i < t->num_rows(); ++i) folders.insert(t->at(i, "source_file").as_text());
    EXPECT_EQ(folders, (std::multiset<std::string>{boat().filename().string(), "B"}));
  }
  // In that case the sourced read equals the directory read exactly.
  EXPECT_EQ(sourced->table, *whole);
}

TEST_F(BoatStoreTest, LoadAllSaysWhyItReturnsNothing) {
  test::write_file(root_.path() / "plain.txt", "x");
  fs::create_directories(root_.path() / "no_tables/R1");
  fs::create_directories(root_.path() / "only_empty");
  // A file with columns but no rows counts as found but gives no valid data.
  ASSERT_TRUE(write_parquet(RecordTable::from_record(vhw(1.0)).take({}), (root_.path() / "only_empty/e.parquet").string()));
  const struct {
    std::string path;
    std::string line;
  } cases[] = {
      {(root_.path() / "missing").string(), "Directory " + (root_.path() / "missing").string() + " does not exist."},
      {(root_.path() / "plain.txt").string(), "Path " + (root_.path() / "plain.txt").string() + " is not a directory."},
      {(root_.path() / "no_tables").string(),
       "No parquet files found in directory (including subfolders): " + (root_.path() / "no_tables").string()},
      {(root_.path() / "only_empty").string(), "No valid data found in any parquet files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    console::Capture cap;
    EXPECT_FALSE(store_.load_all_data_from_directory(c.path));
    // Each kind of failure prints exactly one explaining line.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(BoatStoreTest, ListTablesNamesOnlyTheFilesDirectlyInTheBoatDirectory) {
  ASSERT_TRUE(store_.save_data(vhw(1.0), "summary"));
  ASSERT_TRUE(store_.save_data(vhw(1.0), "R/nmea_data_parsed"));
  store_.close();
  // A ".tmp_" file in the boat directory must not be listed as a table.
  test::write_file(boat() / ".tmp_x.parquet", "partial");
  // The table in folder R is not listed, because only files directly in the boat directory count.
  EXPECT_EQ(store_.list_tables(), std::vector<std::string>{"summary"});
}

// Filters in the list-of-conditions notation; each case gives the speeds kept.
TEST_F(BoatStoreTest, LoadDataAppliesFilters) {
  // Speeds are 5, 6, null (the VWT row) and 7, with twa present only on the VWT row.
  RecordTable t = RecordTable::from_records({vhw(5.0), vhw(6.0), vwt(30.0), vhw(7.0)});
  ASSERT_TRUE(store_.save_data(t, "R/f"));
  using FC = FilterCondition;
  const struct {
    const char* label;
    RecordFilters filters;
    std::size_t rows;
  } cases[] = {
      {"greater than", RecordFilters({FC("boat_speed", ">", 5.5)}), 2},
      {"equal text", RecordFilters({FC("code", "==", "$IIVWT")}), 1},
      {"null never matches !=", RecordFilters({FC("boat_speed", "!=", 6.0)}), 2},
      {"in", RecordFilters({FC("boat_speed", "in", std::vector<Value>{5.0, 7.0})}), 2},
      {"not in skips nulls", RecordFilters({FC("boat_speed", "not in", std::vector<Value>{5.0})}), 2},
      {"and", RecordFilters({FC("boat_speed", ">=", 5.0), FC("boat_speed", "<", 7.0)}), 2},
      {"or of ands", RecordFilters::disjunction({{FC("boat_speed", "==", 5.0)}, {FC("twa", ">", 0)}}), 2},
      {"empty list", RecordFilters(), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = store_.load_data("R/f", c.filters);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->num_rows(), c.rows);
  }
  console::Capture cap;
  // Three invalid filters: an unknown column, an unknown operator and a text column compared with
  // a number. Each one logs an error line followed by a line echoing the filters, giving six
  // lines.
  EXPECT_FALSE(store_.load_data("R/f", RecordFilters({FC("nope", ">", 1)})));
  EXPECT_FALSE(store_.load_data("R/f", RecordFilters({FC("code", "~", "x")})));
  EXPECT_FALSE(store_.load_data("R/f", RecordFilters({FC("code", ">", 1)})));
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("Error loading boat data from Parquet: ", 0), 0u);
  EXPECT_EQ(lines[1], "Filters: [('nope', '>', 1)]");
  EXPECT_EQ(lines[3], "Filters: [('code', '~', 'x')]");
}

TEST_F(BoatStoreTest, ClosingTheStoreWritesItsQueuedRows) {
  {
    // A second store on the shared appender: its rows stay queued until it is destroyed at the end
    // of this block.
    ParquetBoatDataStorageImpl connection_store(pm_, &appender_);
    ASSERT_TRUE(connection_store.save_data(vhw(1.0), "R/nmea_data_parsed"));
    ASSERT_TRUE(connection_store.save_data(gll(47.0), "R/nmea_data_parsed"));
    EXPECT_FALSE(fs::exists(boat() / "R/nmea_data_parsed.parquet"));
  }
  // Destroying that store wrote both the boat table and the position table.
  EXPECT_TRUE(fs::exists(boat() / "R/nmea_data_parsed.parquet"));
  EXPECT_TRUE(fs::exists(pos() / "R/nmea_data_parsed.parquet"));
}

}  // namespace
}  // namespace skv
