/*
 * Tests for the write-behind appender, which queues the rows submitted for each Parquet file and
 * writes them later, either from its writer thread or through flush_file, flush_under, flush_all,
 * shutdown and the process exit. manual_options keeps the writer thread idle, so each test chooses
 * when rows reach the file; eventually polls for results that the writer thread produces on its
 * own. The cases cover merging by append and by upsert, the uniting of columns, the order of
 * concurrent submitters, and how failures end: an unreadable file is refused, an unmergeable batch
 * goes aside, and an unwritable batch stays queued until it can be written.
 */
#include "storage/write_behind_appender.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/console.h"
#include "storage/parquet_io.h"
#include "storage/storage_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

using test::TempDir;

// Nothing is flushed by the writer thread on its own unless a test asks for it.
WriteBehindOptions manual_options() {
  // The hour-long delay and the million-row batch cannot be reached within a test, so the age and
  // size triggers never fire.
  WriteBehindOptions o;
  o.max_delay = std::chrono::hours(1);
  o.min_batch = 1'000'000;
  return o;
}

// Two columns that can be checked in a file, e.g. row(3) gives i = 3 and v = 1.5.
RecordTable row(std::int64_t i) { return RecordTable::from_record(Record{{"i", i}, {"v", static_cast<double>(i) / 2}}); }

// Polls a condition that another thread makes true; the bound only stops a broken run.
template <typename F>
bool eventually(F f) {
  // 2000 tries at 5 ms each wait about ten seconds; the call after the loop gives the condition
  // one last check.
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

std::vector<std::int64_t> ints_of(const RecordTable& t, const std::string& col) {
  std::vector<std::int64_t> out;
  const Column* c = t.column(col);
  // Nulls show as -1 so they can be compared in a vector; a missing column gives an empty vector
  // because c is null.
  for (std::size_t i = 0; c && i < c->size(); ++i) out.push_back(c->is_null(i) ? -1 : c->get(i).as_int());
  return out;
}

TEST(WriteBehindAppender, QueuedRowsReachTheFileInOrderWhenFlushedAndColumnsUnite) {
  TempDir dir;
  const std::string path = dir.file("race/t.parquet");
  WriteBehindAppender app(manual_options());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(app.submit({path}, row(i)));
  ASSERT_TRUE(app.submit({path}, RecordTable::from_record(Record{{"extra", "x"}, {"i", 10}})));
  // Eleven rows fall far short of min_batch, so only the explicit flush below writes them.
  EXPECT_FALSE(fs::exists(path));  // nothing written yet: the writer waits for a bigger batch
  EXPECT_EQ(app.stats().pending_rows, 11u);

  app.flush_file(path);
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  // Columns are united in the order they first appear, so "extra" from the last submission comes
  // after i and v, and row 10 gets a null v.
  EXPECT_EQ(t->column_names(), (std::vector<std::string>{"i", "v", "extra"}));
  EXPECT_EQ(ints_of(*t, "i"), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(t->at(10, "v"), Value());
  EXPECT_EQ(t->at(10, "extra"), Value("x"));

  // A second batch is merged after the rows already in the file.
  ASSERT_TRUE(app.submit({path}, row(11)));
  app.flush_file(path);
  EXPECT_EQ(read_parquet(path)->num_rows(), 12u);
  // The count runs across flushes: 11 rows in the first batch plus 1 in the second.
  EXPECT_EQ(app.stats().rows_written, 12u);
  // A flush must not leave its temporary files behind.
  EXPECT_TRUE(test::temp_files_in(dir.path() / "race").empty());
}

TEST(WriteBehindAppender, WriterThreadFlushesOnBatchSizeAndOnAge) {
  TempDir dir;
  {
    WriteBehindOptions by_size = manual_options();
    by_size.min_batch = 5;
    WriteBehindAppender app(by_size);
    const std::string path = dir.file("size.parquet");
    for (int i = 0; i < 4; ++i) app.submit({path}, row(i));
    app.submit({path}, row(4));
    // The fifth row reaches min_batch 5, so the writer thread flushes without any flush call.
    EXPECT_TRUE(eventually([&] { return app.stats().rows_written == 5; }));
  }
  {
    WriteBehindOptions by_age = manual_options();
    // A single row never fills a batch, so it is written only once it is 20 ms old.
    by_age.max_delay = std::chrono::milliseconds(20);
    WriteBehindAppender app(by_age);
    const std::string path = dir.file("age.parquet");
    app.submit({path}, row(0));
    EXPECT_TRUE(eventually([&] { return app.stats().rows_written == 1; }));
    EXPECT_EQ(read_parquet(path)->num_rows(), 1u);
  }
}

TEST(WriteBehindAppender, ConcurrentSubmittersLoseNothingAndKeepTheirOwnOrder) {
  TempDir dir;
  WriteBehindOptions o = manual_options();
  o.min_batch = 50;  // the writer flushes while the submitters run
  WriteBehindAppender app(o);
  const std::string path = dir.file("t.parquet");
  constexpr int kPerThread = 400;
  auto producer = [&](std::int64_t base) {
    for (int i = 0; i < kPerThread; ++i) app.submit({path}, row(base + i));
  };
  // The bases 0 and 100000 keep the two threads' ids apart, so each thread's order can be checked
  // separately below.
  std::thread a(producer, 0), b(producer, 100000);
  a.join();
  b.join();
  app.flush_file(path);
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), 2u * kPerThread);
  // Ids from the two threads may interleave, but each thread's ids must keep rising.
  std::int64_t last_a = -1, last_b = -1;
  for (auto v : ints_of(*t, "i")) {
    auto& last = v < 100000 ? last_a : last_b;
    EXPECT_GT(v, last);
    last = v;
  }
}

// Upsert by key, each case a list of submissions; the file starts with the rows of "existing".
struct UpsertCase {
  const char* label;
  std::vector<Record> existing;
  std::vector<std::vector<Record>> submissions;
  std::vector<Record> expected;
};

TEST(WriteBehindAppender, UpsertKeepsTheLatestRowsPerKeyAsSequentialWritesWould) {
  const std::vector<UpsertCase> cases = {
      {"same key twice: the second stays",
       {},
       {{Record{{"mmsi", 1}, {"shipname", "A"}}}, {Record{{"mmsi", 1}, {"shipname", "B"}}}},
       {Record{{"mmsi", 1}, {"shipname", "B"}}}},
      {"part B after part A: only part B's columns hold values",
       {},
       {{Record{{"mmsi", 7}, {"shipname", "NAME"}}}, {Record{{"mmsi", 7}, {"callsign", "CS"}}}},
       {Record{{"mmsi", 7}, {"shipname", nullptr}, {"callsign", "CS"}}}},
      {"order of the last writes is kept",
       {Record{{"mmsi", 1}, {"n", 0}}, Record{{"mmsi", 2}, {"n", 0}}},
       {{Record{{"mmsi", 3}, {"n", 1}}}, {Record{{"mmsi", 1}, {"n", 2}}}},
       {Record{{"mmsi", 2}, {"n", 0}}, Record{{"mmsi", 3}, {"n", 1}}, Record{{"mmsi", 1}, {"n", 2}}}},
      {"rows of one submission are not merged with each other",
       {},
       {{Record{{"mmsi", 5}, {"n", 1}}, Record{{"mmsi", 5}, {"n", 2}}}},
       {Record{{"mmsi", 5}, {"n", 1}}, Record{{"mmsi", 5}, {"n", 2}}}},
      {"null keys never match",
       {Record{{"mmsi", nullptr}, {"n", 0}}},
       {{Record{{"mmsi", nullptr}, {"n", 1}}}},
       {Record{{"mmsi", nullptr}, {"n", 0}}, Record{{"mmsi", nullptr}, {"n", 1}}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("metadata_boats.parquet");
    // The same path is reused, so it is cleared before each case to start with only that case's
    // existing rows.
    fs::remove(path);
    if (!c.existing.empty()) {
      ASSERT_TRUE(write_parquet(RecordTable::from_records(c.existing), path));
    }
    WriteBehindAppender app(manual_options());
    for (const auto& s : c.submissions)
      ASSERT_TRUE(app.submit({path, MergePolicy::upsert("mmsi")}, RecordTable::from_records(s)));
    app.flush_file(path);
    auto t = read_parquet(path);
    ASSERT_TRUE(t);
    // Names are compared first because in the part B case the shipname column stays in the file
    // with only nulls.
    EXPECT_EQ(t->column_names(), RecordTable::from_records(c.expected).column_names());
    ASSERT_EQ(t->num_rows(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(t->row(i), c.expected[i]) << "row " << i;
  }
}

TEST(WriteBehindAppender, UnreadableFileIsRefusedAtOnceAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.file("t.parquet");
  // Plain text with no Parquet framing, so the file can be seen as unreadable before anything is
  // queued.
  test::write_file(path, "not parquet at all");
  WriteBehindAppender app(manual_options());
  std::string err;
  // The file is checked at submission, so the refusal comes at once with its reason in err.
  EXPECT_FALSE(app.submit({path}, row(1), &err));
  EXPECT_NE(err.find("not a Parquet file"), std::string::npos) << err;
  EXPECT_FALSE(app.submit({path}, row(2), &err));  // every later append too
  app.flush_all();
  EXPECT_EQ(test::read_file(path), "not parquet at all");
  // Nothing was ever queued, so there is nothing to set aside.
  EXPECT_FALSE(fs::exists(WriteBehindAppender::aside_path(path)));
}

TEST(WriteBehindAppender, BatchThatCannotBeMergedGoesAsideAndTheFileRecovers) {
  TempDir dir;
  const std::string path = dir.file("race/t.parquet");
  WriteBehindOptions o = manual_options();
  o.max_delay = std::chrono::milliseconds(20);  // quick recheck of the failing file
  o.min_batch = 1'000'000;
  WriteBehindAppender app(o);
  std::vector<FlushFailure> failures;
  std::mutex m;
  WriteBehindTarget target{path, MergePolicy::append(), [&](const FlushFailure& f) {
                             std::lock_guard lk(m);
                             failures.push_back(f);
                           }};
  ASSERT_TRUE(app.submit(target, row(1)));
  app.flush_file(path);

  // Damaged between two flushes, with its framing intact: found when merging.
  std::string bytes = test::read_file(path);
  // The first four and last eight bytes are kept, which hold Parquet's leading magic and its
  // footer length with the trailing magic, so only reading the contents shows the damage.
  for (std::size_t i = 4; i + 8 < bytes.size(); ++i) bytes[i] = 'x';
  test::write_file(path, bytes);
  ASSERT_TRUE(app.submit(target, row(2)));
  ASSERT_TRUE(app.submit(target, row(3)));
  app.flush_file(path);

  EXPECT_EQ(test::read_file(path), bytes);  // left untouched
  const std::string aside = WriteBehindAppender::aside_path(path);
  // The aside name is the file's stem with ".unmerged" inserted before the extension.
  EXPECT_EQ(fs::path(aside).filename(), "t.unmerged.parquet");
  auto kept = read_parquet(aside);
  ASSERT_TRUE(kept);
  EXPECT_EQ(ints_of(*kept, "i"), (std::vector<std::int64_t>{2, 3}));
  {
    std::lock_guard lk(m);
    // The merge failure is reported first, then the aside write of the two rows it carried, 2 and
    // 3.
    ASSERT_GE(failures.size(), 2u);
    EXPECT_EQ(failures[0].kind, FlushFailure::Kind::MergeFailed);
    EXPECT_EQ(failures[1].kind, FlushFailure::Kind::AsideWritten);
    EXPECT_EQ(failures[1].rows, 2u);
  }
  std::string err;
  // While the file is marked failing, new submissions are refused.
  EXPECT_FALSE(app.submit(target, row(4), &err));
  EXPECT_TRUE(app.failing_reason(path));

  // Removed by the crew: appends resume into a new file.
  fs::remove(path);
  // With max_delay at 20 ms the writer thread rechecks the failing file soon and clears the mark
  // once the file is gone.
  EXPECT_TRUE(eventually([&] { return !app.failing_reason(path); }));
  EXPECT_TRUE(app.submit(target, row(5)));
  app.flush_file(path);
  std::string read_err;
  auto fresh = read_parquet(path, &read_err);
  ASSERT_TRUE(fresh) << read_err;
  EXPECT_EQ(ints_of(*fresh, "i"), (std::vector<std::int64_t>{5}));
}

TEST(WriteBehindAppender, BatchThatCannotBeWrittenStaysQueuedUntilItCan) {
  TempDir dir;
  const fs::path folder = dir.path() / "race";
  const std::string path = (folder / "t.parquet").string();
  WriteBehindAppender app(manual_options());
  console::Capture capture;
  ASSERT_TRUE(app.submit({path}, row(1)));
  app.flush_file(path);
  ASSERT_TRUE(app.submit({path}, row(2)));

  // The folder is replaced by a plain file: nothing can be written there.
  const std::string saved = test::read_file(path);
  fs::remove_all(folder);
  // A plain file where the folder was makes creating race/t.parquet fail.
  test::write_file(dir.path() / "race", "blocking");
  app.flush_file(path);
  EXPECT_TRUE(capture.contains("Error writing queued rows to"));
  // Row 2 stays queued after the failed write, ready for the next flush.
  EXPECT_EQ(app.stats().pending_rows, 1u);
  ASSERT_TRUE(app.submit({path}, row(3)));

  // This removes the blocking plain file; the saved copy holding row 1 is then put back, so rows 2
  // and 3 are merged after it.
  fs::remove(folder);
  test::write_file(folder / "t.parquet", saved);
  app.flush_file(path);
  EXPECT_EQ(ints_of(*read_parquet(path), "i"), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(WriteBehindAppender, FlushUnderWritesOnlyThatTreeAndShutdownWritesTheRest) {
  TempDir dir;
  // race_a2 shares the text prefix race_a, so flush_under must match whole folder names and not
  // just the start of the string.
  const std::string a = dir.file("race_a/t.parquet"), b = dir.file("race_b/t.parquet"),
                    similar = dir.file("race_a2/t.parquet");
  auto app = std::make_unique<WriteBehindAppender>(manual_options());
  for (const auto& p : {a, b, similar}) ASSERT_TRUE(app->submit({p}, row(1)));
  app->flush_under(dir.file("race_a"));
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_FALSE(fs::exists(similar));

  // shutdown writes every queue left, here those of b and race_a2.
  app->shutdown();
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(similar));
  // A listener that outlives the shutdown still gets its rows written.
  ASSERT_TRUE(app->submit({b}, row(2)));
  // No flush is called, so after shutdown a submission is written at once.
  EXPECT_EQ(read_parquet(b)->num_rows(), 2u);
}

// The program's appender writes what is queued when the program ends normally.
TEST(WriteBehindAppender, ProcessAppenderWritesQueuedRowsAtExit) {
  // The child is started afresh rather than forked: the engine keeps worker threads.
  // The child runs this body again, so it takes the parent's folder from the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the parent the variable is unset, so a folder is made and its path exported; the rerun
  // child finds the variable and uses the same path.
  std::optional<TempDir> dir;
  if (!std::getenv("SKV_EXIT_TEST_FILE")) {
    dir.emplace();
    setenv("SKV_EXIT_TEST_FILE", dir->file("race/t.parquet").c_str(), 1);
  }
  const std::string path = std::getenv("SKV_EXIT_TEST_FILE");
  EXPECT_EXIT(
      {
        WriteBehindAppender::instance().submit({path}, row(1));
        WriteBehindAppender::instance().submit({path}, row(2));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Cleared so that later tests in the parent process do not see it.
  unsetenv("SKV_EXIT_TEST_FILE");
  auto t = read_parquet(path);
  ASSERT_TRUE(t);
  EXPECT_EQ(ints_of(*t, "i"), (std::vector<std::int64_t>{1, 2}));
}

TEST(WriteBehindAppender, WriteNowReplacesTheFileAndDropsEarlierQueuedRows) {
  TempDir dir;
  const std::string path = dir.file("t.parquet");
  test::write_file(path, "garbage");
  WriteBehindAppender app(manual_options());
  // The garbage file is refused, so row 1 is never queued.
  EXPECT_FALSE(app.submit({path}, row(1)));
  // write_now replaces the file whatever it held, which clears the failing mark so the next submit
  // is accepted.
  ASSERT_TRUE(app.write_now(path, row(7)));
  EXPECT_FALSE(app.failing_reason(path));
  ASSERT_TRUE(app.submit({path}, row(8)));
  app.flush_file(path);
  EXPECT_EQ(ints_of(*read_parquet(path), "i"), (std::vector<std::int64_t>{7, 8}));
}

}  // namespace
}  // namespace skv
