/*
 * Tests the Parquet reader, the writer and the in-engine append by reading files back and by
 * asking the engine how it sees them. Tables written here must come back equal, and DESCRIBE,
 * parquet_metadata and parquet_schema confirm the stored types, the Snappy codec and timestamps
 * kept as wall-clock time. Files made with the engine's COPY and its options cover foreign types,
 * row groups, dictionary text and index columns. Failure cases require a non-empty reason and no
 * table on reads, and on writes an unchanged previous file with no ".tmp_" leftovers.
 */
#include "storage/parquet_io.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "storage/storage_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

using test::copy_to_parquet;
using test::query_texts;
using test::TempDir;

// Builds a Timestamp from civil fields, with microseconds defaulting to zero, so ts(2024, 5, 1,
// 12, 0, 0) is noon with no fraction.
Timestamp ts(int y, int mo, int d, int h, int mi, int s, int us = 0) {
  return from_civil(CivilTime{y, mo, d, h, mi, s, us});
}

// Two rows cover every value kind: the second row is null in boat_speed, count and stamp, and
// "empty" is null in both rows, so its stored type comes from the writer alone.
RecordTable sample_table() {
  RecordTable t;
  t.append_row(Record{{"datetime_log", "2025-09-15 18:41:43.123456"},
                      {"code", "$IIVHW"},
                      {"boat_speed", 6.25},
                      {"count", std::int64_t{7}},
                      {"stamp", ts(2025, 9, 15, 18, 41, 43, 123456)},
                      {"flag", true},
                      {"empty", nullptr}});
  t.append_row(Record{{"datetime_log", "2025-09-15 18:41:44.000001"},
                      {"code", "$IIVWT"},
                      {"boat_speed", nullptr},
                      {"count", nullptr},
                      {"stamp", nullptr},
                      {"flag", false},
                      {"empty", nullptr}});
  return t;
}

TEST(ParquetIo, OwnFilesRoundTripWithEngineTypesSnappyAndNoIndex) {
  TempDir dir;
  const std::string path = dir.file("t.parquet");
  const RecordTable t = sample_table();
  std::string err;
  ASSERT_TRUE(write_parquet(t, path, &err)) << err;

  // The round trip must give back an equal table, names, kinds, values and nulls included.
  auto back = read_parquet(path, &err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(*back, t);

  // The engine's own reading of the file: names, order and stored types.
  const auto desc = query_texts("SELECT column_name, column_type FROM (DESCRIBE SELECT * FROM read_parquet(" +
                                ddb::quote_literal(path) + "))");
  // A column holding only nulls is expected to be stored as INTEGER.
  const std::vector<std::vector<std::string>> expected = {
      {"datetime_log", "VARCHAR"}, {"code", "VARCHAR"},   {"boat_speed", "DOUBLE"}, {"count", "BIGINT"},
      {"stamp", "TIMESTAMP"},      {"flag", "BOOLEAN"},   {"empty", "INTEGER"}};
  EXPECT_EQ(desc, expected);
  const auto values = query_texts("SELECT * FROM read_parquet(" + ddb::quote_literal(path) + ")");
  ASSERT_EQ(values.size(), 2u);
  // Column 4 is "stamp", which must keep all six digits of microseconds.
  EXPECT_EQ(values[0][4], "2025-09-15 18:41:43.123456");
  // Row 1, column 2 is boat_speed, null in the second sample row, which query_texts renders as
  // "NULL".
  EXPECT_EQ(values[1][2], "NULL");
  const auto codecs =
      query_texts("SELECT DISTINCT compression FROM parquet_metadata(" + ddb::quote_literal(path) + ")");
  // DISTINCT over every column chunk gives one row only if every chunk used the same codec.
  EXPECT_EQ(codecs, (std::vector<std::vector<std::string>>{{"SNAPPY"}}));
  const auto tz = query_texts("SELECT logical_type FROM parquet_schema(" + ddb::quote_literal(path) +
                              ") WHERE name = 'stamp'");
  ASSERT_EQ(tz.size(), 1u);
  // The stamp column must be stored as wall-clock time, not adjusted to UTC.
  EXPECT_NE(tz[0][0].find("isAdjustedToUTC=0"), std::string::npos) << tz[0][0];
  // A successful write must also leave no temporary file behind.
  EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
}

TEST(ParquetIo, ColumnSubsetKeepsStoredOrderAndSkipsAbsentNames) {
  test::TempDir dir;
  const std::string path = dir.file("t.parquet");
  RecordTable t;
  t.append_row(Record{{"datetime_log", "2025-09-15 18:41:43.000001"}, {"code", "$IIVHW"}, {"boat_speed", 6.4},
                      {"flag", true}});
  ASSERT_TRUE(write_parquet(t, path));
  // The request order is boat_speed, nowhere, datetime_log, flag; the result follows the file's
  // order instead, and "nowhere" is dropped without failing.
  auto sub = read_parquet_columns(path, {"boat_speed", "nowhere", "datetime_log", "flag"});
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->column_names(), (std::vector<std::string>{"datetime_log", "boat_speed", "flag"}));
  EXPECT_EQ(sub->row(0), (Record{{"datetime_log", "2025-09-15 18:41:43.000001"}, {"boat_speed", 6.4}, {"flag", true}}));
  // Asking only for absent names still succeeds, giving a table with zero columns.
  auto none = read_parquet_columns(path, {"nowhere"});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->num_columns(), 0u);
  std::string err;
  // A missing file fails and fills err with a reason.
  EXPECT_FALSE(read_parquet_columns(dir.file("missing.parquet"), {"x"}, &err));
  EXPECT_FALSE(err.empty());
}

TEST(ParquetIo, ZeroRowsAndLargeTablesRoundTrip) {
  TempDir dir;
  // take({}) selects no rows but keeps the columns and kinds, which the zero-row file must still
  // carry.
  RecordTable empty = sample_table().take({});
  ASSERT_TRUE(write_parquet(empty, dir.file("empty.parquet")));
  auto back = read_parquet(dir.file("empty.parquet"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->num_rows(), 0u);
  EXPECT_EQ(back->column_names(), empty.column_names());

  // Several engine chunks, with text long enough to leave the inline form.
  const std::size_t n = 5000;
  std::vector<double> d(n);
  std::vector<std::string> s(n);
  // Every seventh value (rows 0, 7, 14, ...) is marked invalid, so nulls fall throughout the
  // column.
  std::vector<std::uint8_t> valid(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = static_cast<double>(i) * 0.5;
    s[i] = "row number " + std::to_string(i) + " with a long tail";
    if (i % 7 == 0) valid[i] = 0;
  }
  RecordTable big;
  // from_doubles takes a validity vector where 0 means null; the text column has no nulls.
  big.add_column(Column::from_doubles("d", d, valid));
  big.add_column(Column::from_texts("s", s));
  ASSERT_TRUE(write_parquet(big, dir.file("big.parquet")));
  auto big_back = read_parquet(dir.file("big.parquet"));
  ASSERT_TRUE(big_back);
  EXPECT_EQ(*big_back, big);
}

// Files as other writers produce them; each case is one column read back.
struct ForeignCase {
  // Shown by SCOPED_TRACE so a failure names its case.
  const char* label;
  std::string select;  // one column named v
  // The kind the reader must give column v.
  ValueKind kind;
  // Expected values row by row, nullptr standing for null.
  std::vector<Value> values;
};

TEST(ParquetIo, ReadsColumnsOfOtherWriters) {
  const Timestamp t0 = ts(2024, 5, 1, 12, 0, 0, 123456);
  // 4000000000 exceeds the signed 32-bit range, so it must come back as a 64-bit int. The
  // nanosecond value truncates to t0, and 14:00 at +02 is 12:00 UTC, also t0. A date reads as
  // midnight. Nulls typed BIGINT or untyped give the Null kind while DOUBLE nulls keep Double.
  const std::vector<ForeignCase> cases = {
      {"int32", "SELECT * FROM (VALUES (1::INTEGER), (NULL), (-3::INTEGER)) x(v)", ValueKind::Int, {1, nullptr, -3}},
      {"int8", "SELECT -5::TINYINT AS v", ValueKind::Int, {-5}},
      {"uint32", "SELECT 4000000000::UINTEGER AS v", ValueKind::Int, {std::int64_t{4000000000}}},
      {"float", "SELECT 1.5::FLOAT AS v", ValueKind::Double, {1.5}},
      {"decimal", "SELECT 12.25::DECIMAL(6,2) AS v", ValueKind::Double, {12.25}},
      {"dictionary strings",
       "SELECT CASE WHEN i % 3 = 0 THEN 'active' WHEN i % 3 = 1 THEN 'inactive' ELSE NULL END AS v "
       "FROM range(3) r(i)",
       ValueKind::Text,
       {"active", "inactive", nullptr}},
      {"timestamp us", "SELECT TIMESTAMP '2024-05-01 12:00:00.123456' AS v", ValueKind::Timestamp, {t0}},
      {"timestamp ns", "SELECT '2024-05-01 12:00:00.123456789'::TIMESTAMP_NS AS v", ValueKind::Timestamp, {t0}},
      {"timestamp ms", "SELECT '2024-05-01 12:00:00.123'::TIMESTAMP_MS AS v", ValueKind::Timestamp,
       {ts(2024, 5, 1, 12, 0, 0, 123000)}},
      {"timestamp s", "SELECT '2024-05-01 12:00:00'::TIMESTAMP_S AS v", ValueKind::Timestamp,
       {ts(2024, 5, 1, 12, 0, 0)}},
      // Adjusted to UTC: the UTC wall-clock time, zone dropped.
      {"timestamp utc", "SELECT '2024-05-01 14:00:00.123456+02'::TIMESTAMPTZ AS v", ValueKind::Timestamp, {t0}},
      {"date", "SELECT DATE '2024-05-01' AS v", ValueKind::Timestamp, {ts(2024, 5, 1, 0, 0, 0)}},
      {"boolean", "SELECT * FROM (VALUES (true), (NULL)) x(v)", ValueKind::Bool, {true, nullptr}},
      {"only nulls, untyped", "SELECT NULL AS v FROM range(2)", ValueKind::Null, {nullptr, nullptr}},
      {"only nulls, int64", "SELECT NULL::BIGINT AS v", ValueKind::Null, {nullptr}},
      {"only nulls, double", "SELECT NULL::DOUBLE AS v", ValueKind::Double, {nullptr}},
      {"enum", "SELECT 'b'::ENUM('a', 'b') AS v", ValueKind::Text, {"b"}},
      {"list", "SELECT [1, 2] AS v", ValueKind::Text, {"[1, 2]"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("case.parquet");
    copy_to_parquet(c.select, path);
    std::string err;
    auto t = read_parquet(path, &err);
    ASSERT_TRUE(t) << err;
    ASSERT_EQ(t->column_names(), std::vector<std::string>{"v"});
    EXPECT_EQ(t->column("v")->kind(), c.kind);
    ASSERT_EQ(t->num_rows(), c.values.size());
    // Value equality is checked per row, so a null must stay null and not become a default value.
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(t->at(i, "v"), c.values[i]) << "row " << i;
  }
}

TEST(ParquetIo, PandasIndexColumnIsDroppedOtherColumnsKeepStoredOrder) {
  TempDir dir;
  const std::string path = dir.file("pandas.parquet");
  // The pandas-style index column sits between the others; zstd and one-row row groups show the
  // reader is not tied to Snappy or a single group.
  copy_to_parquet("SELECT 2.5 AS tws, 'x' AS code, 10::BIGINT AS __index_level_0__, 1::INTEGER AS a", path,
                  "FORMAT parquet, COMPRESSION zstd, ROW_GROUP_SIZE 1");
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->column_names(), (std::vector<std::string>{"tws", "code", "a"}));
  EXPECT_EQ(t->at(0, "tws"), Value(2.5));
}

TEST(ParquetIo, DictionaryEncodedTextOverManyRowGroupsReadsEveryRow) {
  TempDir dir;
  const std::string path = dir.file("dict.parquet");
  // 10000 rows in groups of 3000 give four row groups (3000, 3000, 3000, 1000), so the
  // dictionaries and nulls span group boundaries.
  copy_to_parquet("SELECT CASE WHEN i % 2 = 0 THEN 'active' ELSE 'inactive' END AS s, "
                  "CASE WHEN i % 5 = 0 THEN NULL ELSE 'a rather long repeated text value' END AS l, "
                  "'constant' AS c FROM range(10000) r(i)",
                  path, "FORMAT parquet, ROW_GROUP_SIZE 3000");
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), 10000u);
  // Sampling every 997 rows hits 11 rows spread over all groups; e.g. row 997 is odd, so
  // "inactive", and 997 % 5 = 2, so l holds the long text.
  for (std::size_t i = 0; i < 10000; i += 997) {
    EXPECT_EQ(t->at(i, "s"), Value(i % 2 == 0 ? "active" : "inactive"));
    EXPECT_EQ(t->at(i, "l"), i % 5 == 0 ? Value() : Value("a rather long repeated text value"));
    EXPECT_EQ(t->at(i, "c"), Value("constant"));
  }
}

TEST(ParquetIo, ZeroRowForeignFileKeepsItsColumns) {
  TempDir dir;
  const std::string path = dir.file("zero.parquet");
  // WHERE false yields no rows, so the kinds must come from the file's schema alone.
  copy_to_parquet("SELECT 1.0::DOUBLE AS a, 'x' AS b WHERE false", path);
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_rows(), 0u);
  EXPECT_EQ(t->column_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t->column("a")->kind(), ValueKind::Double);
}

TEST(ParquetIo, PathsWithQuotesBlanksAndPatternCharactersNameExactlyOneFile) {
  TempDir dir;
  // The folder name holds a single quote, blanks, brackets and wildcard characters, all of which
  // must pass through quoting unchanged.
  const fs::path folder = dir.path() / "it's a [race] *?";
  fs::create_directories(folder);
  // A sibling that the pattern "a[1]" would match if the name were taken as a pattern.
  RecordTable decoy = RecordTable::from_record(Record{{"decoy", 1}});
  // Taken as a pattern, "[1]" matches the single character "1", so a misread path would pick up
  // this decoy file.
  ASSERT_TRUE(write_parquet(decoy, (folder / "a1.parquet").string()));
  const std::string path = (folder / "a[1].parquet").string();
  // Column names with double quotes and differing case, and a text value with a single quote, test
  // quoting inside the file as well.
  RecordTable t = RecordTable::from_record(Record{{"col \"quoted\"", "it's"}, {"Col", 1}});
  std::string err;
  ASSERT_TRUE(write_parquet(t, path, &err)) << err;
  auto back = read_parquet(path, &err);
  ASSERT_TRUE(back) << err;
  // Equality with t, not the decoy, shows that the exact named file was written and read.
  EXPECT_EQ(*back, t);
}

TEST(ParquetIo, BadInputGivesAReasonAndNoTable) {
  TempDir dir;
  ASSERT_TRUE(write_parquet(sample_table(), dir.file("good.parquet")));
  const std::string good = test::read_file(dir.file("good.parquet"));
  // Half of a valid file, CSV text, a zero-byte file and a directory each give a distinct way for
  // reading to fail.
  test::write_file(dir.file("truncated.parquet"), good.substr(0, good.size() / 2));
  test::write_file(dir.file("text.parquet"), "datetime_log,code\n2025,$IIVHW\n");
  test::write_file(dir.file("empty_file.parquet"), "");
  fs::create_directories(dir.path() / "folder.parquet");
  // An empty reason matches any message, since find("") returns 0, so those cases only require
  // some reason.
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing.parquet", "No such file"},
      {"truncated.parquet", ""},
      {"text.parquet", ""},
      {"empty_file.parquet", ""},
      {"folder.parquet", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_FALSE(read_parquet(dir.file(c.name), &err));
    EXPECT_FALSE(err.empty());
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
}

TEST(ParquetIo, FailedWriteKeepsPreviousFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("t.parquet");
  const RecordTable t = sample_table();
  ASSERT_TRUE(write_parquet(t, path));
  const std::string before = test::read_file(path);

  std::string err;
  // A default RecordTable has no columns, which the writer must refuse.
  EXPECT_FALSE(write_parquet(RecordTable{}, path, &err));  // no columns at all
  EXPECT_FALSE(err.empty());
  // The engine would store the second name as "col_1".
  EXPECT_FALSE(write_parquet(RecordTable::from_record(Record{{"Col", 1}, {"col", 2}}), path, &err));
  // The error must name the case clash rather than let the engine rename a column.
  EXPECT_NE(err.find("differ only in case"), std::string::npos) << err;
  test::write_file(dir.file("plain_file"), "x");
  // A path component that is a regular file makes the target impossible to create.
  EXPECT_FALSE(write_parquet(t, dir.file("plain_file") + "/t.parquet", &err));  // parent is a file
  fs::create_directories(dir.path() / "folder.parquet");
  // The target itself is an existing directory.
  EXPECT_FALSE(write_parquet(t, dir.file("folder.parquet"), &err));

  // After all four failed writes the earlier file is still byte-for-byte the same.
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
}

// A full disk, simulated by a file-size limit: the write fails with EFBIG part-way through.
TEST(ParquetIo, FullDiskKeepsPreviousFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("t.parquet");
  ASSERT_TRUE(write_parquet(sample_table(), path));
  const std::string before = test::read_file(path);

  // 200000 doubles are 1.6 MB before encoding, far beyond the 64 KiB limit set below.
  const std::size_t n = 200000;
  std::vector<double> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<double>(i) * 1.1;
  RecordTable big;
  big.add_column(Column::from_doubles("d", d));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process once the limit is passed; ignoring it makes the write fail
  // with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit shrinks, so the hard limit stays high enough for the old limit to be
  // restored.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string err;
  const bool ok = write_parquet(big, path, &err);
  // The limit and the handler are restored before any assertion, so no ASSERT can return while
  // they are still in force.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
}

// Appending inside the engine must give what reading, appending in memory and writing gives.
TEST(ParquetIo, AppendInsideTheEngineEqualsTheInMemoryMerge) {
  // Each case holds the stored rows, the rows to add, and the result append_parquet must report.
  const struct {
    const char* label;
    std::vector<Record> stored;
    std::vector<Record> added;
    AppendResult way;
  } cases[] = {
      {"new columns at the end, missing ones null",
       {Record{{"a", 1.5}, {"b", "x"}}},
       {Record{{"c", true}, {"a", 2.5}}},
       AppendResult::Appended},
      {"a column of nulls keeps the stored type",
       {Record{{"a", 1.5}, {"t", Timestamp{5}}}},
       {Record{{"a", nullptr}, {"t", nullptr}, {"n", nullptr}}},
       AppendResult::Appended},
      {"values into a stored column of nulls take the long way",
       {Record{{"a", 1.5}, {"n", nullptr}}},
       {Record{{"n", "text now"}}},
       AppendResult::Unsupported},
      {"a kind change takes the long way",
       {Record{{"a", std::int64_t{1}}}},
       {Record{{"a", 2.5}}},
       AppendResult::Unsupported},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("t.parquet");
    const RecordTable stored = RecordTable::from_records(c.stored);
    ASSERT_TRUE(write_parquet(stored, path));
    const RecordTable added = RecordTable::from_records(c.added);
    std::string err;
    std::size_t total = 0;
    // Unsupported cases end at this check, since the file is expected to be left for the
    // read-merge-write path.
    ASSERT_EQ(append_parquet(path, added, &total, &err), c.way) << err;
    if (c.way != AppendResult::Appended) continue;
    // total reports the row count of the file after the append.
    EXPECT_EQ(total, stored.num_rows() + added.num_rows());
    const RecordTable appended = *read_parquet(path);
    // The reference is stored plus added merged in memory, written and read back; tables and the
    // engine's DESCRIBE output must both match, so stored types agree too.
    RecordTable merged = stored;
    merged.append(added);
    ASSERT_TRUE(write_parquet(merged, dir.file("expected.parquet")));
    EXPECT_EQ(appended, *read_parquet(dir.file("expected.parquet")));
    EXPECT_EQ(query_texts("DESCRIBE SELECT * FROM read_parquet(" + ddb::quote_literal(path) + ")"),
              query_texts("DESCRIBE SELECT * FROM read_parquet(" + ddb::quote_literal(dir.file("expected.parquet")) + ")"));
  }
  EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
}

TEST(ParquetIo, AppendInsideTheEngineKeepsRowOrderOverManyRowGroups) {
  test::TempDir dir;
  const std::string path = dir.file("t.parquet");
  // 300000 rows in groups of 10000 give 30 row groups ahead of the appended rows.
  copy_to_parquet("SELECT i::BIGINT AS i, (i * 0.5)::DOUBLE AS v FROM range(300000) r(i)", path,
                  "FORMAT parquet, ROW_GROUP_SIZE 10000");
  RecordTable added;
  // The added table has only column i, so v must be null in both new rows.
  added.add_column(Column::from_ints("i", {300000, 300001}));
  ASSERT_EQ(append_parquet(path, added), AppendResult::Appended);
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), 300002u);
  const auto& ints = t->column("i")->ints();
  // Position k holds value k for all 300002 rows, so row groups kept their order and the new rows
  // landed at the end.
  for (std::size_t k = 0; k < ints.size(); ++k) ASSERT_EQ(ints[k], static_cast<std::int64_t>(k));
  // Row 300001 is the last appended row.
  EXPECT_TRUE(t->column("v")->is_null(300001));
}

TEST(ParquetIo, AppendInsideTheEngineTellsAnUnreadableFileFromAFailedWrite) {
  test::TempDir dir;
  const std::string path = dir.file("t.parquet");
  ASSERT_TRUE(write_parquet(sample_table(), path));
  std::string bytes = test::read_file(path);
  // Bytes from offset 4 up to the last 8 are overwritten, so the file still starts and ends as
  // Parquet does while its contents are unreadable.
  for (std::size_t i = 4; i + 8 < bytes.size(); ++i) bytes[i] = 'x';
  test::write_file(path, bytes);
  std::string err;
  // A file that cannot be read must give ReadFailed and stay untouched, with no temporary left.
  EXPECT_EQ(append_parquet(path, sample_table(), nullptr, &err), AppendResult::ReadFailed);
  EXPECT_EQ(test::read_file(path), bytes);
  EXPECT_TRUE(test::temp_files_in(dir.path()).empty());
}

TEST(ParquetIo, ReadOnlyFolderFailsCleanly) {
  // The superuser ignores folder permissions, so the write would succeed and the check would mean
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  const fs::path folder = dir.path() / "ro";
  fs::create_directories(folder);
  const std::string path = (folder / "t.parquet").string();
  ASSERT_TRUE(write_parquet(sample_table(), path));
  const std::string before = test::read_file(path);
  // Read and execute only: the existing file stays readable, but nothing can be created or renamed
  // inside the folder.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  std::string err;
  EXPECT_FALSE(write_parquet(sample_table().take({0}), path, &err));
  // Permissions return before comparing, so the file can be read and TempDir can remove the
  // folder.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(test::read_file(path), before);
}

}  // namespace
}  // namespace skv
