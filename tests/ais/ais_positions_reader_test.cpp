/*
 * Checks load_ais_position_rows, load_latest_reports_by_text and load_mmsis_heard, the readers
 * that take a parquet file path, against build_ais_position_rows run on the same file read back
 * whole. program_rows supplies one fixed set of reports carrying the odd cases, and with_columns
 * derives tables with columns dropped or renamed from it. Each case is written to a temporary file
 * by the fixture, whose whole_table gives the reference answer. The appender is built so that
 * submitted rows stay queued, which lets a test check that queued rows are seen. Missing files
 * give empty or absent answers, and a damaged file throws.
 */
#include "ais/ais_positions_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "ais/ais_impl.h"
#include "ais/fake_ais_inventory.h"
#include "storage/duckdb_handle.h"
#include "storage/parquet_io.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"

namespace skv {
namespace {

// A delay of an hour and a batch of a million rows, far beyond anything a test here reaches, so
// the rows a test submits are still queued when it reads.
WriteBehindOptions manual() {
  WriteBehindOptions o;
  o.max_delay = std::chrono::hours(1);
  o.min_batch = 1'000'000;
  return o;
}

// One minute after the reports: 10:01:00 less 10:00:05.7 is 54.3 s, cut to 54, and with that row's
// second of 12 its age cell reads 66s.
const Timestamp kNow = *parse_iso8601("2025-09-15T10:01:00");

// The rows of the program's own tables and the ways other writers or damaged recordings differ
// from them: ties, times in other forms, unreadable times, dates the calendar does not have.
std::vector<Record> program_rows() {
  // Every row carries the same latitude, longitude and course, so rows differ only in MMSI, time,
  // speed, heading and second.
  const auto r = [](Value mmsi, Value when, double speed, Value heading, Value second) {
    return Record{{"datetime_log", std::move(when)}, {"mmsi", std::move(mmsi)}, {"message_type", 1},
                  {"latitude", 91.0},                 {"longitude", 181.0},      {"speed", speed},
                  {"course", 360.0},                  {"heading", std::move(heading)}, {"second", std::move(second)}};
  };
  // With the fixture's ids this gives five rows: a picks 10:00:05.7, b the first 10:00:03 tie, d
  // the T form (10:00:06 is later), e 09:00 (Feb 30 is unreadable), and f the first of the two
  // equal 10:00:02.5 times. c, g, h and gone give none.
  return {
      r(244000001, "2025-09-15 10:00:01.200000", 6.5, 90, 3),
      r(244000002, "2025-09-15 10:00:03.000000", 4.0, 180, 7),  // tie with the row below: this one
      r(244000002, "garbage", 9.9, 0, 0),
      r(244000001, "2025-09-15 10:00:05.700000", 7.25, 90, 12),
      r(244000002, "2025-09-15 10:00:03.000000", 5.0, 181, 8),
      r(999000999, "2025-09-15 10:00:09.000000", 1.0, 1, 1),     // not followed
      r(244000003, "2025-09-15T10:00:06", 2.0, Value(), Value()),  // readable, other form
      r(244000003, "2025-09-15 10:00:05.999999", 3.0, 5, 60),
      r(244000004, "2025-02-30 10:00:00.000000", 1.5, 5, 5),      // no such day: unreadable
      r(244000004, "2025-09-15 09:00:00.000000", 1.0, 6, 6),
      r(244000005, " 2025-09-15 10:00:01.000000 ", 8.0, 7, 7),   // surrounding blanks: readable
      r(244000005, "2025-09-15 10:00:02.5", 8.5, 8, 8),           // short fraction, readable
      r(244000005, "2025-09-15 10:00:02.500000", 8.6, 9, 9),      // same time, later in file
      r(244000006, Value(), 1.0, 1, 1),                           // null time
      r(Value(), "2025-09-15 10:00:09.000000", 1.0, 1, 1),        // null MMSI
      r(244000001, "2025-09-15 09:59:59.000000", 3.0, 10, 1),
  };
}

// Drops run before renames, so a dropped column is named as the program writes it.
RecordTable with_columns(std::vector<Record> rows, const std::map<std::string, std::string>& renames,
                         const std::vector<std::string>& drops) {
  RecordTable t = RecordTable::from_records(rows);
  for (const auto& d : drops) t.drop_column(d);
  for (const auto& [from, to] : renames) t.rename_column(from, to);
  return t;
}

// The inventory holds MMSIs as plain text, padded text, a JSON number and a text that is no
// number, and the ids below add one vessel never heard and one id the inventory lacks.
class AisPositionsReader : public ::testing::Test {
 protected:
  AisPositionsReader() : appender(manual()) {
    inv.add("244000001", "Zeta", "a");
    inv.add("244000002", "Alpha", "b");
    inv.add("abc", "Not a number", "c");
    inv.add("244000003", "Gamma", "d");
    inv.add(Json(244000004), "Delta", "e");
    inv.add(" 244000005 ", "Epsilon\nwith a line break", "f");
    inv.add("244000006", "No time", "g");
    inv.add("244000007", "Never heard", "h");
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions that return void.
  std::string write(const RecordTable& t, const std::string& name = "position_boats.parquet") {
    const std::string path = dir.file(name);
    std::string err;
    EXPECT_TRUE(write_parquet(t, path, &err)) << err;
    return path;
  }
  // The reference reads the file back instead of using the table in memory, so both sides see the
  // column types parquet gives; a failed read passes nullptr, which yields no rows.
  std::vector<AisPositionRow> whole_table(const std::string& path) {
    auto t = read_parquet(path);
    EXPECT_TRUE(t);
    return build_ais_position_rows(ids, inv, t ? &*t : nullptr, kNow);
  }

  test::TempDir dir;
  test::FakeAisInventory inv;
  WriteBehindAppender appender;
  std::vector<std::string> ids{"a", "b", "c", "d", "e", "f", "g", "h", "gone"};
};

TEST_F(AisPositionsReader, GivesWhatTheWholeTableAlgorithmGives) {
  std::vector<Record> reals = program_rows();
  // Integer MMSIs turned into reals, as other writers store them.
  for (auto& r : reals) {
    const Value* m = r.find("mmsi");
    if (m->is_int()) r.set("mmsi", static_cast<double>(m->as_int()));
  }
  // Reals that are no MMSI: a fraction next to a followed one, NaN and a value beyond 64-bit
  // range; both sides must agree on them.
  reals.push_back(Record{{"datetime_log", "2025-09-15 10:00:30.000000"}, {"mmsi", 244000001.5}, {"speed", 1.0}});
  reals.push_back(Record{{"datetime_log", "2025-09-15 10:00:30.000000"}, {"mmsi", std::nan("")}, {"speed", 1.0}});
  reals.push_back(Record{{"datetime_log", "2025-09-15 10:00:30.000000"}, {"mmsi", 1e300}, {"speed", 1.0}});
  std::vector<Record> stamps = program_rows();
  // Texts parse_iso8601 cannot read become null times.
  for (auto& r : stamps) {
    const Value* when = r.find("datetime_log");
    const auto t = when->is_text() ? parse_iso8601(when->as_text()) : std::nullopt;
    r.set("datetime_log", t ? Value(*t) : Value());
  }
  std::vector<Record> texts = program_rows();
  // MMSIs as texts: the whole table matches none of them, so both sides give zero rows.
  for (auto& r : texts) r.set("mmsi", r.find("mmsi")->to_string());
  // A time written otherwise that ties with the latest fixed-width one, earlier in the file.
  std::vector<Record> tie = program_rows();
  // Inserted before the 10:00:05.700000 row of 244000001, with a comma before the fraction.
  tie.insert(tie.begin() + 1, Record{{"datetime_log", "2025-09-15 10:00:05,7"}, {"mmsi", 244000001}, {"speed", 0.5}});
  // Fixed-width digits that are no date and time, greater as text than the real times.
  std::vector<Record> no_date = program_rows();
  // Month 13 and hour 1x have the fixed width of a real time and sort above them as text, yet are
  // no time.
  no_date.push_back(Record{{"datetime_log", "2025-13-01 10:00:00.000000"}, {"mmsi", 244000004}, {"speed", 0.25}});
  no_date.push_back(Record{{"datetime_log", "2025-09-15 1x:00:00.000000"}, {"mmsi", 244000001}, {"speed", 0.25}});
  std::vector<Record> unreadable = program_rows();
  // A time of day with no date: the case expects zero rows, so it counts as unreadable.
  for (auto& r : unreadable) r.set("datetime_log", "10:00:01");

  struct Case {
    const char* name;
    RecordTable table;
    std::size_t rows;  // what both give, so that an empty answer cannot pass by itself
  } cases[] = {
      {"as the program records", with_columns(program_rows(), {}, {}), 5},
      {"older names, no second", with_columns(program_rows(), {{"speed", "sog"}, {"course", "cog"}, {"heading", "true_heading"}}, {"second"}), 5},
      {"no position or motion columns", with_columns(program_rows(), {}, {"latitude", "longitude", "speed", "course", "heading"}), 5},
      {"MMSIs stored as reals", RecordTable::from_records(reals), 5},
      {"a tie across forms", RecordTable::from_records(tie), 5},
      {"fixed-width texts that are no time", RecordTable::from_records(no_date), 5},
      {"times stored as times", RecordTable::from_records(stamps), 5},
      {"MMSIs stored as texts", RecordTable::from_records(texts), 0},
      {"no readable time", RecordTable::from_records(unreadable), 0},
      {"no datetime_log", with_columns(program_rows(), {}, {"datetime_log"}), 0},
      {"no mmsi", with_columns(program_rows(), {}, {"mmsi"}), 0},
      {"no rows", RecordTable::from_records(program_rows()).take({}), 0},
  };
  // Every case writes the same file name, replacing the previous case's file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.table);
    const auto expected = whole_table(path);
    const auto got = load_ais_position_rows(path, ids, inv, kNow, appender);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), c.rows);
  }
}

// Ages as traced from kNow: Alpha 57 s plus second 7 gives 64s; Gamma has no second, so 54s ago.
// Headings stored as integers show as "180", not "180.0".
TEST_F(AisPositionsReader, ShowsTheChosenRowsInTheirNaturalForm) {
  const std::string path = write(with_columns(program_rows(), {}, {}));
  const auto rows = load_ais_position_rows(path, ids, inv, kNow, appender);
  ASSERT_EQ(rows.size(), 5u);
  // Ordered by name; a tie keeps the first row in the file; unreadable times are passed over.
  EXPECT_EQ(rows[0].ais_manager_cells(), (std::vector<std::string>{"Alpha", "244000002", "4.0", "360.0", "180", "91.0",
                                                                     "181.0", "2025-09-15 10:00:03.000000", "64s"}));
  // The Feb 30 row is passed over although its text is later than 09:00.
  EXPECT_EQ(rows[1].vessel_name, "Delta");
  EXPECT_EQ(rows[1].datetime_log, "2025-09-15 09:00:00.000000");
  EXPECT_EQ(rows[2].vessel_name, "Epsilon\nwith a line break");
  EXPECT_EQ(rows[2].speed, "8.5");
  EXPECT_EQ(rows[3].vessel_name, "Gamma");
  EXPECT_EQ(rows[3].datetime_log, "2025-09-15T10:00:06");
  EXPECT_EQ(rows[3].last_update, "54s ago");
  EXPECT_EQ(rows[4].ais_manager_cells()[7], "2025-09-15 10:00:05.700000");
  EXPECT_EQ(rows[4].last_update, "66s");
}

// The queued row is later than any stored one for 244000001, so it is the row shown, with only its
// own cells: no latitude, so that cell is empty.
TEST_F(AisPositionsReader, SeesRowsStillQueuedAndNothingOfMissingFiles) {
  const std::string path = write(with_columns(program_rows(), {}, {}));
  const Record newer{{"datetime_log", "2025-09-15 10:00:50.000000"}, {"mmsi", 244000001}, {"message_type", 1},
                     {"speed", 9.75}};
  ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, RecordTable::from_record(newer)));
  const auto rows = load_ais_position_rows(path, {"a"}, inv, kNow, appender);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].speed, "9.75");
  EXPECT_EQ(rows[0].latitude, "");

  // Missing file or no ids: no rows; the other two readers return no value at all rather than an
  // empty one.
  EXPECT_TRUE(load_ais_position_rows(dir.file("missing.parquet"), ids, inv, kNow, appender).empty());
  EXPECT_TRUE(load_ais_position_rows(path, {}, inv, kNow, appender).empty());
  EXPECT_FALSE(load_latest_reports_by_text(dir.file("missing.parquet"), {244000001}, &appender));
  EXPECT_FALSE(load_mmsis_heard(dir.file("missing.parquet"), &appender));

  // Starts and ends with the parquet marker "PAR1", so it looks like parquet until read, and every
  // reader must throw.
  test::write_file(dir.file("broken.parquet"), "PAR1 not really PAR1");
  EXPECT_THROW(load_ais_position_rows(dir.file("broken.parquet"), ids, inv, kNow, appender), std::runtime_error);
  EXPECT_THROW(load_mmsis_heard(dir.file("broken.parquet"), &appender), std::runtime_error);
}

TEST_F(AisPositionsReader, LatestReportsByTextAndVesselsHeard) {
  const std::string path = write(with_columns(program_rows(), {}, {}));
  // Compared as text, "garbage" is the latest row of 244000002; the recorded list shows it as
  // such ("Last data: garbage").
  const auto latest = load_latest_reports_by_text(path, {244000001, 244000002, 244000003, 244000007}, &appender);
  ASSERT_TRUE(latest);
  ASSERT_EQ(latest->size(), 3u);
  EXPECT_EQ(latest->at(244000001).get("datetime_log"), Value("2025-09-15 10:00:05.700000"));
  // The second comes back with its integer kind.
  EXPECT_EQ(latest->at(244000001).get("second"), Value(12));
  EXPECT_EQ(recorded_list_suffix(latest->at(244000001), kNow), " - last refresh: 66s");
  // The garbage row has second 0 and no readable time, so its age is the second alone, 0s.
  EXPECT_EQ(recorded_list_suffix(latest->at(244000002), kNow), " - last refresh: 0s");
  EXPECT_EQ(latest->at(244000002).get("datetime_log"), Value("garbage"));
  EXPECT_EQ(recorded_list_suffix(latest->at(244000003), kNow), " - Last data: 54s ago");
  // No readable time and no second: the suffix shows the text as it is.
  EXPECT_EQ(recorded_list_suffix(Record{{"datetime_log", "garbage"}, {"second", Value()}}, kNow),
            " - Last data: garbage");

  const auto heard = load_mmsis_heard(path, &appender);
  ASSERT_TRUE(heard);
  // Order of first appearance in the file; 999000999 is listed though not followed, 244000006
  // though its time is null, and the null MMSI is skipped.
  EXPECT_EQ(*heard, (std::vector<std::string>{"244000001", "244000002", "999000999", "244000003", "244000004",
                                              "244000005", "244000006"}));
  std::vector<Record> reals = program_rows();
  for (auto& r : reals)
    if (r.find("mmsi")->is_int()) r.set("mmsi", static_cast<double>(r.find("mmsi")->as_int()));
  // MMSIs stored as reals read as their integer text, with no ".0".
  EXPECT_EQ(load_mmsis_heard(write(RecordTable::from_records(reals), "reals.parquet"), &appender)->front(), "244000001");
  // An empty table gives no value, not an empty list.
  EXPECT_FALSE(load_mmsis_heard(write(RecordTable::from_records(program_rows()).take({}), "empty.parquet"), &appender));
}

// Another writer may store MMSIs as unsigned 64-bit integers: every road reads them as the
// integers they are, as the whole-table algorithm does, not as values that hold no MMSI.
TEST_F(AisPositionsReader, UnsignedMmsisAreIntegersOnEveryRoad) {
  const std::string signed_path = write(with_columns(program_rows(), {}, {}));
  const std::string unsigned_path = dir.file("unsigned.parquet");
  {
    ddb::DuckConnection con;
    // Rewrites the same rows with mmsi cast to UBIGINT through DuckDB, leaving every other column
    // as it was.
    con.execute("COPY (SELECT * REPLACE (CAST(mmsi AS UBIGINT) AS mmsi) FROM read_parquet(" +
                ddb::quote_literal(signed_path) + ")) TO " + ddb::quote_literal(unsigned_path) + " (FORMAT parquet)");
  }
  const std::vector<std::int64_t> mmsis{244000001, 244000002, 244000003, 244000007};
  const auto expected = load_latest_reports_by_text(signed_path, mmsis, &appender);
  ASSERT_TRUE(expected);
  ASSERT_EQ(expected->size(), 3u);
  EXPECT_EQ(load_latest_reports_by_text(unsigned_path, mmsis, &appender), expected);
  const auto rows = load_ais_position_rows(unsigned_path, ids, inv, kNow, appender);
  EXPECT_EQ(rows, whole_table(unsigned_path));
  // Same rows as the signed file, so unsigned MMSIs match the inventory as the signed ones do.
  EXPECT_EQ(rows, whole_table(signed_path));
  EXPECT_EQ(load_mmsis_heard(unsigned_path, &appender), load_mmsis_heard(signed_path, &appender));
}

}  // namespace
}  // namespace skv
