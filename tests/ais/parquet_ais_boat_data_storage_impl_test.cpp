/*
 * Tests the Parquet store for decoded AIS records. Each test gets a temporary data folder and a
 * store whose write-behind appender flushes only when a read or close() asks. Tests save tables
 * under race-relative names, then check which files appear under the AIS data directory and what
 * load_data reads back. Rows go by message type to a position table, a one-row-per-vessel metadata
 * table, or a catch-all table. The tests also cover refused input, names leaving the directory,
 * deleting queued rows, unreadable files whose new rows are set aside, and journal replay after a
 * crash.
 */
#include "ais/parquet_ais_boat_data_storage_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ais/ais_parser_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/logging_setup.h"
#include "storage/parquet_io.h"
#include "storage/table_journal.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Raw single-sentence messages of the named types. decoded() turns each into a one-row table
// through the real parser, so the tests see what the listener would pass on.
const char* kType1 = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";
const char* kType18 = "!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C";
const char* kType19 = "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B";
const char* kType27 = "!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76";
const char* kType4 = "!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D";
const char* kType24A = "!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D";
const char* kType24B = "!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40";

// Decoded records, as the AIS listener hands them to the store.
RecordTable decoded(const std::string& line) {
  // Each line must decode to exactly one row. The sentence is streamed into the failure message so
  // a bad case names itself.
  AISParserImpl parser;
  RecordTable t = parser.process_data(line);
  EXPECT_EQ(t.num_rows(), 1u) << line;
  return t;
}

// A type 5 static report built directly, with fixed call sign and dimensions, so rows differ only
// by MMSI and name.
RecordTable type5(std::int64_t mmsi, const char* name) {
  return RecordTable::from_record(Record{{"datetime_log", "2025-09-15 18:41:43.000000"}, {"mmsi", mmsi},
                                         {"message_type", 5}, {"shipname", name}, {"ship_type", 70},
                                         {"length", 295}, {"width", 32}, {"callsign", "3FOF8"}});
}

// A data folder and a store on an appender of its own that writes only when a reader (or
// close) asks, so each test sees exactly what it caused.
class AisStore : public ::testing::Test {
 protected:
  // Members are built in order: root, paths from it, the appender, then the store holding a
  // pointer to the appender. Reverse destruction therefore ends the store before its appender.
  AisStore() : paths(test::make_config(root)), appender(manual()), store(paths, &appender) {}

  static WriteBehindOptions manual() {
    WriteBehindOptions o;
    // An hour's delay and a million-row batch are far beyond any test, so rows stay queued until a
    // load or close() flushes them.
    o.max_delay = std::chrono::hours(1);
    o.min_batch = 1'000'000;
    return o;
  }
  fs::path dir() const { return paths.get_ais_data_dir(); }
  // A missing table fails the expectation but yields an empty table, so the test can go on to its
  // later checks.
  RecordTable load(const std::string& name) {
    auto t = store.load_data(name);
    EXPECT_TRUE(t) << name;
    return t ? *t : RecordTable{};
  }
  static std::vector<Value> column(const RecordTable& t, const char* name) {
    // Collects one column across all rows, nulls included, as a vector to compare whole.
    std::vector<Value> out;
    for (std::size_t i = 0; i < t.num_rows(); ++i) out.push_back(t.at(i, name));
    return out;
  }

  test::TempDir root;
  console::Capture quiet;
  PathManagerImpl paths;
  WriteBehindAppender appender;
  ParquetAISBoatDataStorageImpl store;
};

TEST_F(AisStore, FilesEachMessageTypeIntoItsTable) {
  // The AIS data directory is the data_ais folder inside the Parquet directory.
  EXPECT_EQ(dir(), fs::path(paths.get_parquet_dir()) / "data_ais");
  // The name's folders become the race folder. Position types go to position_boats, type 24 to
  // metadata_boats, and type 4 to a file named after the table, or to other_ais_data when there is
  // no folder. A backslash also separates folders, and nested folders are kept.
  struct Case {
    std::string line, table_name, file;
  } cases[] = {
      {kType1, "race_A/ais_data_parsed", "race_A/position_boats.parquet"},
      {kType27, "race_A/ais_data_parsed", "race_A/position_boats.parquet"},
      {kType19, "race_A/ais_data_parsed", "race_A/position_boats.parquet"},
      {kType24A, "race_A/ais_data_parsed", "race_A/metadata_boats.parquet"},
      {kType4, "race_A/ais_data_parsed", "race_A/ais_data_parsed.parquet"},
      {kType18, "", "position_boats.parquet"},
      {kType4, "", "other_ais_data.parquet"},
      {kType24B, "", "metadata_boats.parquet"},
      {kType1, "race_B\\ais_data_parsed", "race_B/position_boats.parquet"},
      {kType1, "2025/09/race_C/ais_data_parsed", "2025/09/race_C/position_boats.parquet"},
  };
  for (const auto& c : cases) EXPECT_TRUE(store.save_data(decoded(c.line), c.table_name)) << c.line;
  store.close();
  for (const auto& c : cases) EXPECT_TRUE(fs::exists(dir() / c.file)) << c.file;
  // Three of the position messages were filed under race_A.
  EXPECT_EQ(load("race_A/position_boats").num_rows(), 3u);
  Names tables = store.list_tables();
  // Sorted first, so the order list_tables returns is not relied on.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (Names{"metadata_boats", "other_ais_data", "position_boats"}));
  // After close() has flushed, no file starting with .tmp_ remains anywhere below the directory.
  for (const auto& p : fs::recursive_directory_iterator(dir()))
    EXPECT_NE(p.path().filename().string().rfind(".tmp_", 0), 0u) << p.path();
}

TEST_F(AisStore, MetadataKeepsTheLatestRowPerVessel) {
  ASSERT_TRUE(store.save_data(type5(351759000, "EVER DIADEM"), "race_A/ais_data_parsed"));
  ASSERT_TRUE(store.save_data(type5(244000001, "OTHER"), "race_A/ais_data_parsed"));
  ASSERT_TRUE(store.save_data(type5(351759000, "EVER DIADEM II"), "race_A/ais_data_parsed"));
  ASSERT_TRUE(store.save_data(decoded(kType24A), "race_A/ais_data_parsed"));
  ASSERT_TRUE(store.save_data(decoded(kType24B), "race_A/ais_data_parsed"));

  const RecordTable t = load("race_A/metadata_boats");
  // A vessel's row moves to where its latest report arrived. 351759000 reported again after
  // 244000001, and the class B vessel, saved last, comes last.
  EXPECT_EQ(column(t, "mmsi"), (std::vector<Value>{244000001, 351759000, 271041815}));
  // The class B vessel keeps the name of its part A beside the call sign of its part B.
  EXPECT_EQ(column(t, "shipname"), (std::vector<Value>{"OTHER", "EVER DIADEM II", "PROGUY"}));
  EXPECT_EQ(t.at(2, "callsign"), Value("TC6163"));
  EXPECT_EQ(t.at(2, "message_type"), Value(24));
  // The MMSI column stays an integer column even with rows from both a hand-built table and the
  // parser.
  EXPECT_EQ(t.column("mmsi")->kind(), ValueKind::Int);
}

// Class B static data comes in two halves; each half fills what the vessel's row lacks, and a
// newer value of a field replaces the stored one. Whether the halves reach the file in one
// batch or in two must not matter.
TEST_F(AisStore, ClassBHalvesMergeIntoOneRowPerVessel) {
  // Builds one type 24 half from the shared keys, then sets the given fields on top.
  const auto half = [](std::int64_t mmsi, const char* when, Record fields) {
    Record r{{"datetime_log", when}, {"mmsi", mmsi}, {"message_type", 24}};
    for (const auto& [k, v] : fields) r.set(k, v);
    return RecordTable::from_record(r);
  };
  const RecordTable part_a = half(227000001, "2025-09-15 10:00:00.000000", {{"shipname", "SEA BREEZE"}});
  const RecordTable part_b = half(227000001, "2025-09-15 10:00:01.000000",
                                  {{"ship_type", 36}, {"callsign", "FAB123"}, {"length", 12}, {"width", 4}});
  const RecordTable renamed = half(227000001, "2025-09-15 10:05:00.000000", {{"shipname", "SEA BREEZE II"}});
  const RecordTable other = half(227000002, "2025-09-15 10:00:02.000000", {{"shipname", "WINDFALL"}});

  // The merged row takes the datetime_log of the half saved last, so in "B then A" it carries part
  // A's earlier timestamp.
  struct Case {
    const char* name;
    std::vector<const RecordTable*> saves;
    bool flush_each;
    Record expected;  // the row of 227000001
  } cases[] = {
      {"A then B, one batch", {&part_a, &other, &part_b}, false,
       {{"shipname", "SEA BREEZE"}, {"callsign", "FAB123"}, {"length", 12}, {"datetime_log", "2025-09-15 10:00:01.000000"}}},
      {"A then B, two batches", {&part_a, &other, &part_b}, true,
       {{"shipname", "SEA BREEZE"}, {"callsign", "FAB123"}, {"length", 12}, {"datetime_log", "2025-09-15 10:00:01.000000"}}},
      {"B then A", {&part_b, &other, &part_a}, true,
       {{"shipname", "SEA BREEZE"}, {"callsign", "FAB123"}, {"ship_type", 36}, {"datetime_log", "2025-09-15 10:00:00.000000"}}},
      {"a newer name wins", {&part_a, &part_b, &other, &renamed}, false,
       {{"shipname", "SEA BREEZE II"}, {"callsign", "FAB123"}, {"width", 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a race folder with no files, so earlier cases' rows cannot show up.
    fs::remove_all(dir() / "race_B");
    for (const RecordTable* t : c.saves) {
      ASSERT_TRUE(store.save_data(*t, "race_B/ais_data_parsed"));
      // close() flushes the queue, and the store keeps accepting saves after it, so each save
      // lands in a batch of its own.
      if (c.flush_each) store.close();
    }
    const RecordTable t = load("race_B/metadata_boats");
    ASSERT_EQ(column(t, "mmsi"), (std::vector<Value>{227000002, 227000001}));
    EXPECT_EQ(t.at(0, "shipname"), Value("WINDFALL"));
    EXPECT_EQ(t.at(0, "callsign"), Value());  // nothing of another vessel leaks in
    for (const auto& [k, v] : c.expected) EXPECT_EQ(t.at(1, k), v) << k;
  }
  // A type 5 report carries every field and replaces the row as before.
  ASSERT_TRUE(store.save_data(type5(227000001, "BIG SHIP"), "race_B/ais_data_parsed"));
  // After the type 5 save the vessel stays at index 1, behind 227000002.
  const RecordTable t = load("race_B/metadata_boats");
  EXPECT_EQ(t.at(1, "shipname"), Value("BIG SHIP"));
  EXPECT_EQ(t.at(1, "callsign"), Value("3FOF8"));
  EXPECT_EQ(t.at(1, "message_type"), Value(5));
}

TEST_F(AisStore, PositionsAppendInArrivalOrderWithColumnUnion) {
  for (const char* line : {kType1, kType18, kType27, kType1, kType19})
    ASSERT_TRUE(store.save_data(decoded(line), "race_A/ais_data_parsed"));
  const RecordTable t = load("race_A/position_boats");
  // Columns are the union over all saved rows in first-seen order. The last four arrive with the
  // type 19 report, whose row carries a name.
  EXPECT_EQ(t.column_names(), (Names{"datetime_log", "mmsi", "message_type", "latitude", "longitude", "speed", "course",
                                     "heading", "second", "shipname", "ship_type", "length", "width"}));
  // Rows keep arrival order, and the repeated type 1 is stored twice, not merged.
  EXPECT_EQ(column(t, "mmsi"), (std::vector<Value>{477553000, 338087471, 206914217, 477553000, 367059850}));
  // A type 27 has no heading and no second: nulls, and the integer columns stay integers.
  EXPECT_EQ(column(t, "heading"), (std::vector<Value>{181, 511, Value(), 181, 511}));
  EXPECT_EQ(column(t, "second"), (std::vector<Value>{15, 49, Value(), 15, 46}));
  for (const char* c : {"mmsi", "message_type", "heading", "second", "ship_type", "length", "width"})
    EXPECT_EQ(t.column(c)->kind(), ValueKind::Int) << c;
  EXPECT_EQ(t.column("datetime_log")->kind(), ValueKind::Text);
  EXPECT_EQ(t.at(4, "shipname"), Value("CAPT.J.RIMES"));
}

TEST_F(AisStore, CatchAllAppendsOrReplaces) {
  ASSERT_TRUE(store.save_data(decoded(kType4), "race_A/ais_data_parsed"));
  // Both the default mode and "append" add a row to the catch-all file. "overwrite" leaves only
  // the new row.
  ASSERT_TRUE(store.save_data(decoded(kType4), "race_A/ais_data_parsed", "append"));
  EXPECT_EQ(load("race_A/ais_data_parsed").num_rows(), 2u);
  ASSERT_TRUE(store.save_data(decoded(kType4), "race_A/ais_data_parsed", "overwrite"));
  EXPECT_EQ(load("race_A/ais_data_parsed").num_rows(), 1u);
  // The mode does not apply to the two fixed tables.
  ASSERT_TRUE(store.save_data(decoded(kType1), "race_A/x"));
  ASSERT_TRUE(store.save_data(decoded(kType1), "race_A/x", "overwrite"));
  // Under the name "race_A/x", type 1 still goes to race_A/position_boats, and both saves' rows
  // are kept.
  EXPECT_EQ(load("race_A/position_boats").num_rows(), 2u);
}

TEST_F(AisStore, RefusedDataWritesNothing) {
  const std::string log = (root.path() / "ais.log").string();
  // Logging goes to a file at DEBUG so each refusal's message can be found there. Logging is set
  // to silent again before the file is read.
  setup_logging("file", "DEBUG", log);
  RecordTable no_type = decoded(kType1);
  no_type.drop_column("message_type");
  RecordTable metadata_no_mmsi = type5(1, "X");
  metadata_no_mmsi.drop_column("mmsi");
  struct Case {
    RecordTable data;
    const char* logged;
  } cases[] = {
      {no_type, "'message_type' column not found in data"},
      {RecordTable::from_record(Record{{"mmsi", 1}, {"message_type", Value()}}), "Invalid message_type: None"},
      {RecordTable::from_record(Record{{"mmsi", 1}, {"message_type", "abc"}}), "Invalid message_type: abc"},
      {metadata_no_mmsi, "'mmsi' column not found in metadata"},
  };
  // Each of these tables is refused with false and leaves its message in the log.
  for (const auto& c : cases) EXPECT_FALSE(store.save_data(c.data, "race_A/ais_data_parsed")) << c.logged;
  // Table names that would leave the AIS data directory.
  const std::string absolute = (root.path() / "elsewhere" / "ais_data_parsed").string();
  // A leading parent step, an absolute path, and a path that climbs out after going down are each
  // refused, for catch-all and position data alike.
  for (const std::string& name : {std::string("../outside/ais_data_parsed"), absolute, std::string("race/../../x")})
    EXPECT_FALSE(store.save_data(decoded(kType4), name)) << name;
  EXPECT_FALSE(store.save_data(decoded(kType1), "../outside/ais_data_parsed"));
  // An empty table is accepted and creates nothing.
  EXPECT_TRUE(store.save_data(RecordTable{}, "race_E/ais_data_parsed"));
  // An empty record is a row without a message type.
  EXPECT_FALSE(store.save_data(Record{}, "race_E/ais_data_parsed"));
  store.close();
  setup_logging("silent");

  // Nothing was written: the data directory stays empty, and no folder appeared outside it.
  EXPECT_TRUE(fs::is_empty(dir()));
  EXPECT_FALSE(fs::exists(root.path() / "data" / "parquet" / "outside"));
  EXPECT_FALSE(fs::exists(root.path() / "elsewhere"));
  const std::string text = test::read_file(log);
  for (const auto& c : cases) EXPECT_NE(text.find(c.logged), std::string::npos) << c.logged;
}

TEST_F(AisStore, ReadingAndDeleting) {
  // A table never written can be neither loaded nor deleted, and with no files there are no tables
  // to list.
  EXPECT_FALSE(store.load_data("race_missing/position_boats"));
  EXPECT_FALSE(store.delete_data("race_missing/position_boats"));
  EXPECT_TRUE(store.list_tables().empty());

  ASSERT_TRUE(store.save_data(decoded(kType1), "race_A/ais_data_parsed"));
  // Queued rows are read back before the writer thread would have written them.
  const auto t = store.load_data("race_A/position_boats", RecordFilters({{"mmsi", "==", Value(477553000)}}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_rows(), 1u);
  // A filter that matches no row still yields a table, with zero rows.
  EXPECT_EQ(store.load_data("race_A/position_boats", RecordFilters({{"mmsi", "==", Value(1)}}))->num_rows(), 0u);

  ASSERT_TRUE(store.save_data(decoded(kType1), "race_A/ais_data_parsed"));
  // Deleting removes the table's file but leaves the race folder in place.
  EXPECT_TRUE(store.delete_data("race_A/position_boats"));
  EXPECT_FALSE(fs::exists(dir() / "race_A" / "position_boats.parquet"));
  EXPECT_TRUE(fs::is_directory(dir() / "race_A"));
  store.close();
  EXPECT_FALSE(fs::exists(dir() / "race_A" / "position_boats.parquet"));  // the queued row died with it
}

TEST_F(AisStore, UnreadableFileKeepsItsBytesAndNewRowsAreSetAside) {
  ASSERT_TRUE(store.save_data(decoded(kType1), "race_A/ais_data_parsed"));
  store.close();
  const fs::path file = dir() / "race_A" / "position_boats.parquet";
  ASSERT_TRUE(fs::exists(file));

  // Rows queued, then the file turns unreadable before they are merged.
  ASSERT_TRUE(store.save_data(decoded(kType18), "race_A/ais_data_parsed"));
  test::write_file(file, "not parquet");
  // The failed read leaves the damaged bytes as they were. The queued row goes to the file at
  // aside_path instead.
  EXPECT_FALSE(store.load_data("race_A/position_boats"));
  EXPECT_EQ(test::read_file(file), "not parquet");
  const auto aside = read_parquet(WriteBehindAppender::aside_path(file.string()));
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->at(0, "mmsi"), Value(338087471));
  // Later reports for that file are refused (until the appender finds it readable again).
  EXPECT_FALSE(store.save_data(decoded(kType1), "race_A/ais_data_parsed"));
  EXPECT_EQ(test::read_file(file), "not parquet");
}

TEST_F(AisStore, JournalsLeftByACrashAreReplayedWithEachTablesRules) {
  // A recorder killed before its first merge: only the journals of the race's tables exist.
  const auto leave = [&](const std::string& table, const std::vector<RecordTable>& entries) {
    const fs::path file = dir() / "race_C" / (table + ".parquet");
    fs::create_directories(file.parent_path());
    // A journal is created beside the table's file and reset to sequence 0, and its entries are
    // numbered from 1.
    auto j = TableJournal::open(TableJournal::path_for(file.string()), TableJournal::Mode::Create).journal;
    ASSERT_TRUE(j);
    std::string err;
    ASSERT_TRUE(j->reset(0, &err));
    std::uint64_t seq = 0;
    for (const auto& e : entries) ASSERT_TRUE(j->append(++seq, e, &err)) << err;
  };
  // Three entries per table, as a crash before any merge would leave them.
  leave("metadata_boats", {type5(244660000, "FIRST NAME"), type5(211000000, "OTHER"), type5(244660000, "RENAMED")});
  leave("position_boats", {decoded(kType1), decoded(kType18), decoded(kType1)});

  console::Capture out;
  // Constructing a store on the same paths replays the journals through the rules of live saves
  // and reports the recovered rows.
  ParquetAISBoatDataStorageImpl reopened(paths, &appender);  // what the next program start does
  EXPECT_TRUE(out.contains("Recovered 3 rows of"));
  const RecordTable meta = load("race_C/metadata_boats");
  // The metadata replay keeps one row per MMSI with the latest name. 244660000 comes last because
  // its final report came last, while all three position rows are kept.
  EXPECT_EQ(column(meta, "mmsi"), (std::vector<Value>{Value(std::int64_t{211000000}), Value(std::int64_t{244660000})}));
  EXPECT_EQ(column(meta, "shipname"), (std::vector<Value>{Value("OTHER"), Value("RENAMED")}));
  EXPECT_EQ(load("race_C/position_boats").num_rows(), 3u);
}

}  // namespace
}  // namespace skv
