#include "storage/table_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/program_dir.h"
#include "storage/parquet_io.h"
#include "storage/storage_test_support.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace skv {
namespace {

using test::TempDir;

// A row holding every kind of value, nulls included.
RecordTable every_kind(std::int64_t id) {
  RecordTable t = RecordTable::from_record(Record{{"id", id},
                                                  {"speed", 6.25 + static_cast<double>(id)},
                                                  {"code", "$IIVHW, \"quoted\"\n"},
                                                  {"at", Timestamp{1'757'937'600'000'000 + id}},
                                                  {"flag", id % 2 == 1},
                                                  {"nothing", Value()}});
  t.append(RecordTable::from_record(Record{{"id", id + 1000}, {"code", ""}}));  // the rest null in row 2
  return t;
}

// No writer-thread flush on its own: the tests decide when rows reach the file.
WriteBehindOptions manual_options() {
  WriteBehindOptions o;
  o.max_delay = std::chrono::hours(1);
  o.min_batch = 1'000'000;
  return o;
}

std::vector<std::int64_t> ids_of(const RecordTable& t) {
  std::vector<std::int64_t> out;
  const Column* c = t.column("id");
  for (std::size_t i = 0; c && i < c->size(); ++i) out.push_back(c->get(i).as_int());
  return out;
}

std::unique_ptr<TableJournal> open_journal(const std::string& path) {
  auto opened = TableJournal::open(path, TableJournal::Mode::Create);
  EXPECT_TRUE(opened.journal) << opened.error;
  return std::move(opened.journal);
}

// A journal as a crash leaves it: entries written, the process gone before any merge.
void leave_journal(const std::string& table, const std::vector<std::pair<std::uint64_t, RecordTable>>& entries,
                   std::uint64_t base = 0) {
  fs::create_directories(fs::path(table).parent_path());
  auto j = open_journal(TableJournal::path_for(table));
  std::string err;
  ASSERT_TRUE(j->reset(base, &err)) << err;
  for (const auto& [seq, rows] : entries) ASSERT_TRUE(j->append(seq, rows, &err)) << err;
}

RecordTable one(std::int64_t id) { return RecordTable::from_record(Record{{"id", id}}); }

// The ids in a journal's entries, in entry order, read as a replay after a crash would.
std::vector<std::int64_t> journal_ids(const std::string& path) {
  std::vector<std::int64_t> out;
  for (const auto& e : TableJournal::inspect(path).entries)
    for (const auto id : ids_of(e.rows)) out.push_back(id);
  return out;
}

TEST(TableJournal, EntriesKeepEveryValueKindAndColumnName) {
  TempDir dir;
  const std::string path = dir.file("t.journal");
  {
    auto j = open_journal(path);
    std::string err;
    ASSERT_TRUE(j->reset(0, &err));
    ASSERT_TRUE(j->append(1, every_kind(1), &err)) << err;
    ASSERT_TRUE(j->append(2, every_kind(2), &err)) << err;
  }
  auto j = open_journal(path);
  const auto c = j->read();
  ASSERT_TRUE(c.problem.empty()) << c.problem;
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].seq, 1u);
  EXPECT_EQ(c.entries[1].seq, 2u);
  EXPECT_EQ(c.entries[0].rows, every_kind(1));  // names, kinds, values and nulls
  EXPECT_EQ(c.entries[1].rows, every_kind(2));
  EXPECT_EQ(c.entries[0].rows.column("nothing")->kind(), ValueKind::Null);
  EXPECT_EQ(c.entries[0].rows.column("at")->kind(), ValueKind::Timestamp);
}

TEST(TableJournal, ReadingStopsAtATornOrDamagedEntryAndRepairCutsItOff) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path, std::uint64_t third_entry_at, std::uint64_t size)> damage;
  };
  const std::vector<Case> cases = {
      {"last entry cut in its head", [](const std::string& p, std::uint64_t at, std::uint64_t) { fs::resize_file(p, at + 6); }},
      {"last entry cut in its payload", [](const std::string& p, std::uint64_t, std::uint64_t size) { fs::resize_file(p, size - 5); }},
      {"a byte of the last entry flipped",
       [](const std::string& p, std::uint64_t at, std::uint64_t) {
         std::string bytes = test::read_file(p);
         bytes[at + 20] ^= 0x40;
         test::write_file(p, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("t.journal");
    std::uint64_t third_at = 0, size = 0;
    {
      auto j = open_journal(path);
      std::string err;
      ASSERT_TRUE(j->reset(0, &err));
      ASSERT_TRUE(j->append(1, one(1), &err));
      ASSERT_TRUE(j->append(2, one(2), &err));
      third_at = j->end();
      ASSERT_TRUE(j->append(3, one(3), &err));
      size = j->end();
    }
    c.damage(path, third_at, size);
    auto j = open_journal(path);
    const auto contents = j->read();
    EXPECT_FALSE(contents.problem.empty());
    ASSERT_EQ(contents.entries.size(), 2u);
    EXPECT_EQ(contents.valid_end, third_at);
    // Repaired, the journal takes new entries after the good ones and all of them read back.
    std::string err;
    ASSERT_TRUE(j->repair(contents, &err)) << err;
    ASSERT_TRUE(j->append(4, one(4), &err));
    const auto again = j->read();
    EXPECT_TRUE(again.problem.empty()) << again.problem;
    ASSERT_EQ(again.entries.size(), 3u);
    EXPECT_EQ(again.entries[2].seq, 4u);
  }
}

TEST(TableJournal, CompactionKeepsTheEntriesAfterTheCutIncludingThoseAddedMeanwhile) {
  TempDir dir;
  const std::string path = dir.file("t.journal");
  auto j = open_journal(path);
  std::string err;
  ASSERT_TRUE(j->reset(0, &err));
  ASSERT_TRUE(j->append(1, one(1), &err));
  ASSERT_TRUE(j->append(2, one(2), &err));
  const std::uint64_t cut = j->end();
  ASSERT_TRUE(j->append(3, one(3), &err));
  auto compaction = j->prepare_compaction(cut, j->end(), 2, &err);
  ASSERT_TRUE(compaction) << err;
  ASSERT_TRUE(j->append(4, one(4), &err));  // between the two steps
  ASSERT_TRUE(j->finish_compaction(*compaction, &err)) << err;
  ASSERT_TRUE(j->append(5, one(5), &err));  // into the new file
  const auto c = j->read();
  EXPECT_TRUE(c.problem.empty()) << c.problem;
  EXPECT_EQ(c.base_seq, 2u);
  std::vector<std::uint64_t> seqs;
  for (const auto& e : c.entries) seqs.push_back(e.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_EQ(test::temp_files_in(dir.path()).size(), 0u);
  EXPECT_EQ(j->end(), fs::file_size(path));
}

TEST(TableJournal, AHeldJournalIsBusyForEveryoneElse) {
  TempDir dir;
  const std::string path = dir.file("t.journal");
  auto held = open_journal(path);
  const auto other = TableJournal::open(path, TableJournal::Mode::Existing);
  EXPECT_TRUE(other.busy);
  EXPECT_FALSE(other.journal);
  held.reset();
  EXPECT_TRUE(TableJournal::open(path, TableJournal::Mode::Existing).journal);
  EXPECT_TRUE(TableJournal::open(dir.file("none.journal"), TableJournal::Mode::Existing).missing);
}

// ---------------------------------------------------------------------------------------------
// The appender with its journal.

class JournalAppenderTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string table = dir.file("race_A/log.parquet");
  std::string journal = TableJournal::path_for(table);
  console::Capture out;
};

TEST_F(JournalAppenderTest, AMergeRecordsItsMarkAndEmptiesTheJournal) {
  {
    WriteBehindAppender app(manual_options());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.submit({table}, one(i)));
    EXPECT_EQ(TableJournal::inspect(journal).entries.size(), 5u);  // every submission is in it at once
    app.flush_file(table);
    EXPECT_EQ(parquet_journal_seq(table), 5u);
    const auto c = TableJournal::inspect(journal);
    EXPECT_TRUE(c.entries.empty());
    EXPECT_EQ(c.base_seq, 5u);
    // Numbering goes on after the mark, in this appender and in the next one.
    ASSERT_TRUE(app.submit({table}, one(5)));
    app.flush_file(table);
    EXPECT_EQ(parquet_journal_seq(table), 6u);
  }
  WriteBehindAppender next(manual_options());
  ASSERT_TRUE(next.submit({table}, one(6)));
  next.flush_file(table);
  EXPECT_EQ(parquet_journal_seq(table), 7u);
  EXPECT_EQ(ids_of(*read_parquet(table)), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(out.contains("Recovered"));
}

TEST_F(JournalAppenderTest, ASubmissionIsInTheJournalWhenItReturnsEvenWhileTheJournalIsBeingCut) {
  // The process may die at any instant after submit() returns, so by then its entry must be in
  // the journal file. The flushing thread is held right after its cut, before it lets go of the
  // journal; a submission made then must not return before its entry is written.
  struct Case {
    const char* what;
    bool rows_during_merge;  // entries after the merged ones move to a new journal file
    std::vector<std::int64_t> journal_after;
  };
  const std::vector<Case> cases = {{"journal emptied in place", false, {3}},
                                   {"journal moved to a new file", true, {2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string t = d.file("t.parquet");
    std::promise<void> cutting, release;
    const std::shared_future<void> released = release.get_future().share();
    bool held_once = false;
    WriteBehindOptions o = manual_options();
    o.after_journal_cut = [&](const std::string&) {
      if (std::exchange(held_once, true)) return;
      cutting.set_value();
      released.wait();
    };
    WriteBehindAppender app(o);
    bool submitted_during_merge = false;
    std::optional<WriteBehindTarget> target;
    target.emplace(t, MergePolicy::custom([&](RecordTable existing, const PendingRows& pending) {
      if (c.rows_during_merge && !std::exchange(submitted_during_merge, true)) {
        EXPECT_TRUE(app.submit(*target, one(2)));  // rows keep coming while the file is written
      }
      existing.append(pending.rows);
      return existing;
    }));
    ASSERT_TRUE(app.submit(*target, one(1)));
    std::thread flusher([&] { app.flush_file(t); });
    if (cutting.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      release.set_value();
      flusher.join();
      ADD_FAILURE() << "the journal was not cut after the merge";
      continue;
    }
    std::promise<std::vector<std::int64_t>> seen;  // the journal as the submission returns
    auto seen_future = seen.get_future();
    std::thread submitter([&] {
      EXPECT_TRUE(app.submit(*target, one(3)));
      seen.set_value(journal_ids(TableJournal::path_for(t)));
    });
    // A submission that does not wait for the cut returns in this time; one that waits, after it.
    seen_future.wait_for(std::chrono::milliseconds(300));
    release.set_value();
    submitter.join();
    flusher.join();
    EXPECT_THAT(seen_future.get(), ::testing::Contains(3)) << "row 3 not in the journal when its submission returned";
    EXPECT_EQ(journal_ids(TableJournal::path_for(t)), c.journal_after);
    app.flush_file(t);
    std::vector<std::int64_t> all = {1, 3};
    if (c.rows_during_merge) all = {1, 2, 3};
    EXPECT_EQ(ids_of(*read_parquet(t)), all);
  }
}

TEST_F(JournalAppenderTest, AReaderReplaysOnlyTheEntriesTheFileDoesNotHold) {
  // The file holds entries up to 2; entry 2 is still in the journal (the process ended between
  // the merge and the cut); 3 and 4 never reached the file.
  RecordTable stored = one(1);
  stored.append(one(2));
  ASSERT_TRUE(write_parquet(stored, table, nullptr, 2));
  leave_journal(table, {{2, one(2)}, {3, one(3)}, {4, one(4)}}, 1);
  WriteBehindAppender app(manual_options());
  EXPECT_EQ(app.recover_file(table, MergePolicy::append()), 2u);
  EXPECT_EQ(ids_of(*read_parquet(table)), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(parquet_journal_seq(table), 4u);
  EXPECT_TRUE(out.contains("Recovered 2 rows of " + table + " from its journal"));
  // Once only: the journal is empty now.
  EXPECT_EQ(app.recover_file(table, MergePolicy::append()), 0u);
  EXPECT_EQ(read_parquet(table)->num_rows(), 4u);
}

TEST_F(JournalAppenderTest, AJournalWithoutItsTableIsReplayedIntoANewOneThroughTheTablesPolicy) {
  // A crash before the first merge: there is no table yet. The upsert keeps the latest row per key.
  RecordTable a = RecordTable::from_record(Record{{"k", 1}, {"id", 1}});
  RecordTable b = RecordTable::from_record(Record{{"k", 2}, {"id", 2}});
  RecordTable c = RecordTable::from_record(Record{{"k", 1}, {"id", 3}});
  leave_journal(table, {{1, a}, {2, b}, {3, c}});
  WriteBehindAppender app(manual_options());
  EXPECT_EQ(app.recover_under(dir.str(), [](const std::string&) { return MergePolicy::upsert("k"); }), 3u);
  EXPECT_EQ(ids_of(*read_parquet(table)), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(JournalAppenderTest, TheFirstSubmissionQueuesALeftJournalBeforeTheNewRows) {
  leave_journal(table, {{1, one(1)}, {2, one(2)}});
  WriteBehindAppender app(manual_options());
  ASSERT_TRUE(app.submit({table}, one(3)));
  EXPECT_EQ(app.stats().pending_rows, 3u);
  // A reader here must not replay the journal a second time: it is this appender's now.
  EXPECT_EQ(app.recover_file(table, MergePolicy::append()), 0u);
  app.flush_file(table);
  EXPECT_EQ(ids_of(*read_parquet(table)), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(out.contains("Recovered 2 rows of " + table + " from its journal"));
  EXPECT_EQ(parquet_journal_seq(table), 3u);
}

TEST_F(JournalAppenderTest, JournalsOfALiveRecorderAreLeftAlone) {
  leave_journal(table, {{1, one(1)}});
  WriteBehindAppender app(manual_options());
  // The race's recording lock is held (another program records race_A): not replayed.
  const fs::path lock = dir.path() / "race_A" / RaceLockProbe::kLockFileName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const RaceLockProbe probe(dir.str(), {dir.str()});
  EXPECT_TRUE(probe.recorded_elsewhere(table));
  EXPECT_EQ(app.recover_file(table, MergePolicy::append(),
                             [&](const std::string& t) { return probe.recorded_elsewhere(t); }),
            0u);
  ::close(fd);
  // The journal itself held by its writer: not replayed either.
  {
    auto writer = open_journal(journal);
    EXPECT_EQ(app.recover_file(table, MergePolicy::append()), 0u);
  }
  EXPECT_FALSE(fs::exists(table));
  // Free of both, it is.
  EXPECT_EQ(app.recover_file(table, MergePolicy::append(),
                             [&](const std::string& t) { return probe.recorded_elsewhere(t); }),
            1u);
}

TEST_F(JournalAppenderTest, AReplacementIsNeverUndoneByAReplay) {
  {
    WriteBehindAppender app(manual_options());
    ASSERT_TRUE(app.submit({table}, one(1)));
    ASSERT_TRUE(app.submit({table}, one(2)));
    ASSERT_TRUE(app.write_now(table, one(9)));  // queued rows came before the replacement
  }
  // The journal as it stood before the replacement emptied it (a crash in between).
  leave_journal(table, {{1, one(1)}, {2, one(2)}});
  WriteBehindAppender next(manual_options());
  EXPECT_EQ(next.recover_file(table, MergePolicy::append()), 0u);
  EXPECT_EQ(ids_of(*read_parquet(table)), (std::vector<std::int64_t>{9}));
}

TEST_F(JournalAppenderTest, ForgettingAFolderDropsItsQueueAndJournals) {
  WriteBehindAppender app(manual_options());
  ASSERT_TRUE(app.submit({table}, one(1)));
  app.forget_under(dir.file("race_A"));
  fs::remove_all(dir.path() / "race_A");
  app.flush_all();
  EXPECT_FALSE(fs::exists(dir.path() / "race_A"));
  EXPECT_EQ(app.stats().pending_rows, 0u);
}

TEST_F(JournalAppenderTest, TheJournalIsForcedToDiskByRowsAndByTime) {
  WriteBehindOptions o = manual_options();
  o.journal_sync_interval = std::chrono::milliseconds(50);
  o.journal_sync_rows = 3;
  WriteBehindAppender app(o);
  const auto syncs_reach = [&](std::uint64_t n) {
    for (int i = 0; i < 1000 && app.stats().journal_syncs < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return app.stats().journal_syncs >= n;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.submit({table}, one(i)));
  EXPECT_TRUE(syncs_reach(1));  // three rows
  ASSERT_TRUE(app.submit({table}, one(3)));
  EXPECT_TRUE(syncs_reach(2));  // one row, once its interval is over
  EXPECT_EQ(app.stats().journal_entries, 4u);
}

// ---------------------------------------------------------------------------------------------
// A writer killed at random points: every row whose submission returned is in the tables after a
// replay, none twice, in order; the upsert table holds the latest row per key.

class CrashTest : public ::testing::Test {
 protected:
  struct Run {
    std::int64_t first = 0;
    std::uint64_t accepted = 0;  // submissions that returned before the kill
  };

  static std::uint64_t* map_counter(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, sizeof(std::uint64_t)), 0);
    void* mem = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return static_cast<std::uint64_t*>(mem);
  }

  // Starts the writer, lets it run for the given time after its first accepted row, kills it.
  Run run_and_kill(const std::string& folder, std::int64_t first, std::chrono::milliseconds life) {
    const std::string counter_file = folder + "/../counter";
    std::uint64_t* counter = map_counter(counter_file);
    const std::string exe = program_dir() + "/journal_crash_writer";
    const std::string first_text = std::to_string(first);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(folder.c_str()),
                    const_cast<char*>(counter_file.c_str()), const_cast<char*>(first_text.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0) << exe;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (__atomic_load_n(counter, __ATOMIC_SEQ_CST) == 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "the writer ended on its own, status " << status;
        return {first, 0};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(life);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Run r{first, __atomic_load_n(counter, __ATOMIC_SEQ_CST)};
    ::munmap(counter, sizeof(std::uint64_t));
    return r;
  }

  // Every run's ids 0..accepted-1 present once, in order (the row in flight at the kill may be
  // there too); the upsert table: per key, the latest id written for it.
  static void check(const std::string& folder, const std::vector<Run>& runs) {
    auto log = read_parquet(folder + "/log.parquet");
    ASSERT_TRUE(log);
    const std::vector<std::int64_t> got = ids_of(*log);
    std::size_t at = 0;
    std::map<std::int64_t, std::int64_t> latest_floor;  // key -> smallest id the table may hold
    for (const Run& r : runs) {
      for (std::uint64_t i = 0; i < r.accepted; ++i, ++at) {
        ASSERT_LT(at, got.size()) << "row " << r.first + static_cast<std::int64_t>(i) << " lost";
        ASSERT_EQ(got[at], r.first + static_cast<std::int64_t>(i));
        const std::int64_t id = got[at];
        if (id % 3 == 0) latest_floor[id % 7] = id;
      }
      if (at < got.size() && got[at] == r.first + static_cast<std::int64_t>(r.accepted)) ++at;  // in flight
    }
    ASSERT_EQ(at, got.size()) << "rows beyond what was written";
    auto latest = read_parquet(folder + "/latest.parquet");
    if (latest_floor.empty()) return;
    ASSERT_TRUE(latest);
    std::set<std::int64_t> keys;
    for (std::size_t i = 0; i < latest->num_rows(); ++i) {
      const std::int64_t k = latest->at(i, "k").as_int(), id = latest->at(i, "id").as_int();
      EXPECT_TRUE(keys.insert(k).second) << "key " << k << " twice";
      if (latest_floor.count(k)) {
        EXPECT_GE(id, latest_floor[k]) << "key " << k << " lost its latest row";
      }
    }
    for (const auto& [k, id] : latest_floor) EXPECT_TRUE(keys.count(k)) << "key " << k << " lost";
  }
};

TEST_F(CrashTest, AWriterKilledAtRandomPointsLosesNothingItAccepted) {
  TempDir dir;
  const std::string folder = dir.file("race");
  fs::create_directories(folder);
  std::mt19937 random(20250915);
  std::vector<Run> runs;
  WriteBehindAppender reader(manual_options());
  const auto append = [](const std::string& t) {
    return fs::path(t).filename() == "latest.parquet" ? MergePolicy::upsert("k") : MergePolicy::append();
  };
  console::Capture quiet;
  for (int rep = 0; rep < 100; ++rep) {
    const auto life = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random));
    runs.push_back(run_and_kill(folder, static_cast<std::int64_t>(rep) * 1'000'000, life));
    ASSERT_GT(runs.back().accepted, 0u);
    // Every other time the next writer finds the journal itself; otherwise a reader replays it.
    if (rep % 2 == 0) {
      reader.recover_under(folder, append);
      SCOPED_TRACE("after run " + std::to_string(rep));
      check(folder, runs);
      if (HasFatalFailure()) return;
    }
  }
  reader.recover_under(folder, append);
  check(folder, runs);
}

}  // namespace
}  // namespace skv
