// The readers of position_boats through the per-file cache: what they return always equals the
// whole-table answer on the file followed by the rows still queued for it, however the file
// changes between two refreshes (grows, is rewritten, trimmed, gains a column), and a file that
// only grew is read from where the summary ended.

#include "ais/ais_positions_cache.h"

#include <gtest/gtest.h>

#include <random>

#include "ais/ais_positions_reader.h"
#include "ais/fake_ais_inventory.h"
#include "storage/duckdb_handle.h"
#include "storage/parquet_io.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"

namespace skv {

// Readable failures: the cells as the tab shows them.
void PrintTo(const AisPositionRow& r, std::ostream* os) {
  for (const auto& c : r.ais_manager_cells()) *os << c << " | ";
}

namespace {

const Timestamp kNow = *parse_iso8601("2025-09-15T11:00:00");
const std::vector<std::int64_t> kMmsis = {244000001, 244000002, 244000003, 244000004, 244000005};

WriteBehindOptions manual() {
  WriteBehindOptions o;
  o.max_delay = std::chrono::hours(1);
  o.min_batch = 1'000'000;
  return o;
}

// The whole-table answers, computed here from first principles on a whole table.
std::map<std::int64_t, Record> latest_by_text(const RecordTable& t, const std::vector<std::int64_t>& mmsis) {
  std::map<std::int64_t, Record> out;
  const Column* m = t.column("mmsi");
  const Column* when = t.column("datetime_log");
  std::map<std::int64_t, std::pair<std::string, std::size_t>> best;
  for (std::size_t i = 0; m && when && i < t.num_rows(); ++i) {
    if (m->is_null(i) || when->is_null(i)) continue;
    const std::int64_t mmsi = m->get(i).as_int();
    if (std::find(mmsis.begin(), mmsis.end(), mmsi) == mmsis.end()) continue;
    const std::string& text = when->texts()[i];
    auto it = best.find(mmsi);
    if (it == best.end() || text > it->second.first) best[mmsi] = {text, i};
  }
  for (const auto& [mmsi, b] : best) {
    Record r;
    for (const char* c : {"datetime_log", "second", "timestamp"})
      if (t.has_column(c)) r.push_back(c, t.at(b.second, c));
    out.emplace(mmsi, r);
  }
  return out;
}

std::vector<std::string> heard(const RecordTable& t) {
  std::vector<std::string> out;
  const Column* m = t.column("mmsi");
  for (std::size_t i = 0; m && i < t.num_rows(); ++i) {
    if (m->is_null(i)) continue;
    const std::string text = std::to_string(m->get(i).as_int());
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

// Report times as the program writes them, with the odd ones other writers and damaged
// recordings leave: ties, other forms, unreadable texts, times out of order.
class Rows {
 public:
  explicit Rows(unsigned seed) : rng_(seed) {}
  RecordTable make(std::size_t n, bool with_name = false) {
    RecordTable t;
    for (std::size_t i = 0; i < n; ++i) {
      clock_us_ += std::uniform_int_distribution<std::int64_t>(0, 3'000'000)(rng_);
      Value when = format_datetime_us(Timestamp{clock_us_});
      switch (std::uniform_int_distribution<int>(0, 19)(rng_)) {
        case 0: when = "garbage"; break;
        case 1: when = format_iso(Timestamp{clock_us_ - 30'000'000}); break;  // other form, earlier
        case 2: when = " " + format_datetime_us(Timestamp{clock_us_}) + " "; break;
        case 3: when = Value(); break;
        case 4: when = format_datetime_us(Timestamp{clock_us_ - 600'000'000}); break;  // late arrival
        default: break;
      }
      const std::int64_t mmsi = kMmsis[std::uniform_int_distribution<std::size_t>(0, kMmsis.size() - 1)(rng_)];
      Record r{{"datetime_log", when},
               {"mmsi", mmsi},
               {"message_type", std::int64_t{1}},
               {"latitude", 47.0 + static_cast<double>(i) / 1000},
               {"longitude", -3.0},
               {"speed", static_cast<double>(clock_us_ % 150) / 10},
               {"course", 90.0},
               {"heading", std::int64_t{90}},
               {"second", clock_us_ % 7 == 0 ? Value() : Value(std::int64_t{clock_us_ % 60})}};
      if (with_name) r.set("shipname", "VESSEL");
      t.append_row(r);
    }
    return t;
  }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::int64_t clock_us_ = parse_iso8601("2025-09-15T10:00:00")->us;
};

class AisPositionsCacheTest : public ::testing::Test {
 protected:
  AisPositionsCacheTest() : appender(manual()), path(dir.file("position_boats.parquet")) {
    for (std::size_t i = 0; i < kMmsis.size(); ++i) {
      const std::string id = "id" + std::to_string(i);
      inv.add(std::to_string(kMmsis[i]), "Vessel " + std::to_string(i), id);
      ids.push_back(id);
    }
  }
  void write(const RecordTable& t) {
    std::string err;
    ASSERT_TRUE(write_parquet(t, path, &err)) << err;
  }
  RecordTable file() { return *read_parquet(path); }

  // Every reader against the whole-table answer on the file followed by the queued rows.
  void expect_whole_table_answers(const RecordTable& queued, const char* step) {
    SCOPED_TRACE(step);
    const RecordTable stored = file();
    const RecordTable whole = RecordTable::concat({&stored, &queued});
    const auto rows = load_ais_position_rows(path, ids, inv, kNow, appender);
    EXPECT_EQ(rows, build_ais_position_rows(ids, inv, &whole, kNow));
    EXPECT_FALSE(rows.empty());
    const auto latest = load_latest_reports_by_text(path, kMmsis, &appender);
    ASSERT_TRUE(latest);
    const auto expected = latest_by_text(whole, kMmsis);
    ASSERT_EQ(latest->size(), expected.size());
    for (const auto& [mmsi, r] : expected) {
      for (const auto& [column, value] : r) EXPECT_EQ(latest->at(mmsi).get(column), value) << mmsi << " " << column;
    }
    EXPECT_EQ(*load_mmsis_heard(path, &appender), heard(whole));
  }

  test::TempDir dir;
  test::FakeAisInventory inv;
  std::vector<std::string> ids;
  WriteBehindAppender appender;
  std::string path;
};

// A long sequence of the changes a race's file goes through, checked after each one.
TEST_F(AisPositionsCacheTest, AnswersAsTheWholeTableWhateverHappensToTheFile) {
  Rows gen(7);
  write(gen.make(200));
  RecordTable queued;
  expect_whole_table_answers(queued, "first read");
  for (int step = 0; step < 40; ++step) {
    const std::string name = "step " + std::to_string(step);
    switch (std::uniform_int_distribution<int>(0, 5)(gen.rng())) {
      case 0:
      case 1: {  // reports queued, not yet in the file
        const RecordTable more = gen.make(std::uniform_int_distribution<std::size_t>(1, 30)(gen.rng()));
        ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, more));
        queued.append(more);
        break;
      }
      case 2:  // the writer appends them
        appender.flush_file(path);
        queued = RecordTable();
        break;
      case 3: {  // a time window deleted (rows queued meanwhile stay queued)
        RecordTable t = file();
        const std::size_t n = t.num_rows();
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, n - 1)(gen.rng());
        const std::size_t to = std::min(n, from + std::uniform_int_distribution<std::size_t>(1, 40)(gen.rng()));
        std::vector<std::size_t> keep;
        for (std::size_t i = 0; i < n; ++i)
          if (i < from || i >= to) keep.push_back(i);
        write(t.take(keep));
        break;
      }
      case 4: {  // rewritten with as many rows, one of them changed
        RecordTable t = file();
        const std::size_t i = std::uniform_int_distribution<std::size_t>(0, t.num_rows() - 1)(gen.rng());
        t.column("datetime_log")->texts()[i] = "2025-09-16 00:00:00.000000";
        t.column("datetime_log")->validity()[i] = 1;
        write(t);
        break;
      }
      case 5: {  // trimmed, then grown past its former length
        RecordTable t = file();
        RecordTable shorter = t.take({0});
        RecordTable grown = gen.make(t.num_rows() + 5);
        shorter.append(grown);
        write(shorter);
        break;
      }
    }
    expect_whole_table_answers(queued, name.c_str());
  }
}

TEST_F(AisPositionsCacheTest, AFileThatOnlyGrewIsReadFromWhereItsSummaryEnded) {
  Rows gen(11);
  write(gen.make(300));
  expect_whole_table_answers(RecordTable(), "first");
  auto& cache = AisPositionsCache::instance();
  const auto before = cache.stats();

  // Unchanged: answered from memory.
  expect_whole_table_answers(RecordTable(), "unchanged");
  EXPECT_EQ(cache.stats().rebuilds, before.rebuilds);
  EXPECT_GT(cache.stats().hits, before.hits);

  // Queued rows are seen while the file stays as it is; then written, the file only grew.
  const RecordTable more = gen.make(20);
  ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, more));
  expect_whole_table_answers(more, "queued");
  EXPECT_EQ(*parquet_row_count(path), 300u);
  appender.flush_file(path);
  expect_whole_table_answers(RecordTable(), "appended");
  // Reports of a new kind add columns at the end: the summary still holds.
  ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, gen.make(5, true)));
  appender.flush_file(path);
  expect_whole_table_answers(RecordTable(), "a column more");
  EXPECT_EQ(cache.stats().rebuilds, before.rebuilds);
  EXPECT_GE(cache.stats().extensions, before.extensions + 2);

  // Rewritten as it was, one time changed: summarised anew.
  RecordTable t = file();
  t.column("datetime_log")->texts()[10] = "2025-09-17 00:00:00.000000";
  write(t);
  expect_whole_table_answers(RecordTable(), "rewritten");
  EXPECT_EQ(cache.stats().rebuilds, before.rebuilds + 1);
}

// Files of other writers: MMSIs as unsigned 64-bit integers, speeds as decimals. The whole-table
// read takes those as integers and doubles, so rows queued with those kinds are answered from
// the summary, as for the program's own files, without being written first.
TEST_F(AisPositionsCacheTest, QueuedRowsExtendColumnsOfOtherWritersTypes) {
  struct Case {
    const char* name;
    const char* stored_as;
  } cases[] = {
      {"unsigned MMSIs", "CAST(mmsi AS UBIGINT) AS mmsi"},
      {"decimal speeds", "CAST(speed AS DECIMAL(6, 2)) AS speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows gen(5);
    const std::string plain = dir.file("plain.parquet");
    std::string err;
    ASSERT_TRUE(write_parquet(gen.make(100), plain, &err)) << err;
    {
      ddb::DuckConnection con;
      con.execute("COPY (SELECT * REPLACE (" + std::string(c.stored_as) + ") FROM read_parquet(" +
                  ddb::quote_literal(plain) + ")) TO " + ddb::quote_literal(path) + " (FORMAT parquet)");
    }
    const RecordTable more = gen.make(10);
    ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, more));
    expect_whole_table_answers(more, c.name);
    EXPECT_EQ(*parquet_row_count(path), 100u);
    appender.flush_file(path);
  }
}

// Rows queued with another kind than the file's column would change how the file's rows show
// once written (integers becoming reals): those are written first and read the whole-table way.
TEST_F(AisPositionsCacheTest, QueuedRowsOfAnotherKindAreWrittenFirst) {
  Rows gen(3);
  write(gen.make(50));
  RecordTable odd = gen.make(3);
  Column& heading = *odd.column("heading");
  heading.promote_to(ValueKind::Double);
  ASSERT_TRUE(appender.submit(WriteBehindTarget{path}, odd));
  const RecordTable stored = file();
  const RecordTable whole = RecordTable::concat({&stored, &odd});
  EXPECT_EQ(load_ais_position_rows(path, ids, inv, kNow, appender), build_ais_position_rows(ids, inv, &whole, kNow));
  EXPECT_EQ(*parquet_row_count(path), 53u);
  EXPECT_EQ(file().column("heading")->kind(), ValueKind::Double);
}

}  // namespace
}  // namespace skv
