#pragma once
// Write-behind for the Parquet tables that grow during a race.
//
// Rewriting a whole table file for every decoded sentence costs more than the gap between
// datagrams once the table holds a few thousand rows, and a listener thread that falls behind
// loses datagrams. Listener threads therefore only queue their rows here (a short in-memory
// append, never file I/O) and one writer thread merges the queued rows of each file into it in
// batches, by the same read-merge-write and atomic rename as before, under parquet_thread_lock().
//
// When a file's rows are written:
//  - its pending rows reach file_fraction of the rows already in the file (at least min_batch):
//    batches grow with the file, so a race costs a number of rewrites logarithmic in its rows
//    and a total write cost linear in them;
//  - its oldest pending row has waited max_delay, stretched to duty_factor times the file's last
//    rewrite time when rewrites get long, so the writer never spends more than about
//    1 / (1 + duty_factor) of its time on timed rewrites; this bounds what a crash can lose
//    (the raw log still holds those lines);
//  - a reader asks for it (flush_file / flush_under) before reading, a store is closed, or the
//    program ends normally (flush_all at exit).
//
// A batch that cannot be merged because the existing file cannot be read is not dropped: the
// file is marked failing, its rows go to an "aside" file next to it (<name>.unmerged.parquet,
// which directory readers pick up like any table), the console says so, and later submissions
// for that file are refused (false) until the file is readable again or removed. A batch that
// cannot be written (disk full, read-only folder) stays queued and is retried; the console says so.
//
// Journal (table_journal.h): before a submission is queued it is appended to the file's journal
// "<name>.journal" with one write(2); a background thread forces journals to disk at least every
// journal_sync_interval or journal_sync_rows rows. A merge records the last merged entry's
// sequence number in the file it writes and then cuts the journal down to the later entries. A
// journal left by a crash is replayed by whoever opens the table next: by this appender when a
// submission first names the file (the old entries are queued before the new rows), or by a
// reader through recover_file / recover_under, which merge them at once. The console and the log
// say "Recovered {n} rows of {table} from its journal". A journal that cannot be written does not
// refuse rows: they are merged as before, without the crash protection, and the console says so.
//
// Lock order: parquet_thread_lock() before the appender's own queue mutex, and that before a
// file's journal mutex. submit() takes only the queue mutex and the file's journal mutex (and,
// the first time it meets a file, opens the file's journal), so it never waits for a rewrite: at
// most for the last bytes and the rename of a journal being cut after a merge, because its entry
// must be in the journal file before it returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/record_table.h"

namespace skv {

// Rows queued for one file: every submission's rows one after the other (columns united), and
// where each submission starts.
struct PendingRows {
  RecordTable rows;
  std::vector<std::size_t> segment_starts;
  std::uint64_t last_seq = 0;        // journal sequence number of the last journaled submission (0: none)
  std::size_t recovered_rows = 0;    // rows that came from a journal left by a crash
  bool empty() const { return segment_starts.empty(); }
};

// How queued rows join a file. Each submit() call is one segment, applied in order.
class MergePolicy {
 public:
  // existing: the file's rows (an empty table when there is no file). Returns the table to
  // write. May throw to refuse the merge (the batch is then set aside, see above).
  using MergeFn = std::function<RecordTable(RecordTable existing, const PendingRows& pending)>;

  // Rows after the existing rows, columns united by name in order of first appearance.
  static MergePolicy append();
  // As append, but each segment first removes every earlier row (in the file or in earlier
  // segments) whose key equals a key of the segment: at most the latest rows per key remain.
  // Rows with a null key never match.
  static MergePolicy upsert(std::string key_column);
  static MergePolicy custom(MergeFn fn);

  RecordTable merge(RecordTable existing, const PendingRows& pending) const { return fn_(std::move(existing), pending); }
  // Plain appends can be merged by the engine without loading the file's rows.
  bool plain_append() const { return plain_append_; }

 private:
  MergeFn fn_;
  bool plain_append_ = false;
};

// What went wrong with a queued batch, for the target's reporter.
struct FlushFailure {
  enum class Kind {
    MergeFailed,   // the existing file could not be read or merged: the file is now failing
    AsideWritten,  // ... and the batch went to aside_path
    AsideFailed,   // ... and the aside file could not be written either: the batch stays queued
    WriteFailed,   // the merged table could not be written: the batch stays queued for a retry
    Recovered,     // a failing file became readable (or was removed): submissions accepted again
    Unwritten,     // at shutdown, rows that could not be written (count in rows)
  };
  Kind kind;
  std::string path;
  std::string error;
  std::string aside_path;
  std::size_t rows = 0;
};

struct WriteBehindTarget {
  WriteBehindTarget(std::string file, MergePolicy policy = MergePolicy::append(),
                    std::function<void(const FlushFailure&)> reporter = {})
      : path(std::move(file)), merge(std::move(policy)), on_failure(std::move(reporter)) {}

  std::string path;  // the table file
  MergePolicy merge = MergePolicy::append();
  // Called on the writer thread or on the thread that flushes. Default: console lines.
  std::function<void(const FlushFailure&)> on_failure;
};

struct WriteBehindOptions {
  std::chrono::milliseconds max_delay{5000};
  double file_fraction = 0.1;
  std::size_t min_batch = 64;
  double duty_factor = 4.0;
  // The write-ahead journal beside each file, and how often it is forced to disk.
  bool journal = true;
  std::chrono::milliseconds journal_sync_interval{250};
  std::size_t journal_sync_rows = 2000;
  // Runs on the flushing thread after it has cut a table's journal following a merge, while it
  // still holds that journal (submissions for the table wait until it returns). Unset in the
  // program; tests use it to act inside that window.
  std::function<void(const std::string& table_path)> after_journal_cut;
};

struct WriteBehindStats {
  std::uint64_t rows_submitted = 0;
  std::uint64_t rows_written = 0;  // rows of batches merged into their files (or set aside)
  std::uint64_t flushes = 0;
  std::uint64_t failed_flushes = 0;
  std::int64_t flush_cpu_ns = 0;   // CPU time of the flushing threads spent in flushes
  std::int64_t flush_wall_ns = 0;
  std::size_t pending_rows = 0;
  std::uint64_t journal_entries = 0;  // submissions written to a journal
  std::uint64_t journal_bytes = 0;
  std::uint64_t journal_syncs = 0;    // fdatasync calls
  std::uint64_t rows_recovered = 0;   // rows replayed from journals left by a crash
};

// Says, for a table file, whether its journal belongs to a live recorder in another process
// (RaceLockProbe): such a journal is never replayed from here.
using JournalOwnerProbe = std::function<bool(const std::string& table_path)>;

class WriteBehindAppender {
 public:
  // The one appender of the program, started on first use and flushed at normal exit.
  static WriteBehindAppender& instance();

  explicit WriteBehindAppender(WriteBehindOptions options = {});
  ~WriteBehindAppender();  // shutdown()
  WriteBehindAppender(const WriteBehindAppender&) = delete;
  WriteBehindAppender& operator=(const WriteBehindAppender&) = delete;

  // Queues a copy of the rows for the file (any thread; never waits for file I/O). The target's
  // policy and reporter replace earlier ones of the same path. false, with the reason, when the
  // file is failing (an unreadable file is recognised at once when the path is first seen) or
  // the rows cannot be stored; true also for a table without columns, which holds nothing.
  bool submit(const WriteBehindTarget& target, const RecordTable& rows, std::string* error = nullptr);

  // Replaces the file with these rows now. Queued rows of the file are dropped (they came before
  // the replacement) and a failing mark is cleared. Takes parquet_thread_lock().
  bool write_now(const std::string& path, const RecordTable& rows, std::string* error = nullptr);

  // Writes the queued rows of one file / of every file inside a directory tree / of all files,
  // before returning. Take parquet_thread_lock(); hold it yourself around the flush and your
  // read to read a file with nothing missing. Failures are reported as for the writer thread.
  void flush_file(const std::string& path);
  void flush_under(const std::string& directory);
  void flush_all();

  // Flushes everything and stops the writer thread. Later submissions are written at once
  // (synchronously), so rows of a listener that outlives the shutdown are not lost.
  void shutdown();

  // Merges into the table the entries of its journal that the table does not hold yet (a
  // journal left by a crash), under parquet_thread_lock(), then empties the journal. Does
  // nothing for a journal this appender writes itself (flush_file covers it), one another
  // process holds, or one whose race `elsewhere` says is being recorded. A torn last entry is
  // ignored. Returns the rows recovered.
  std::size_t recover_file(const std::string& table_path, const MergePolicy& policy,
                           const JournalOwnerProbe& elsewhere = {});
  // The same for every journal inside a directory tree; policy_of gives each table's policy.
  std::size_t recover_under(const std::string& directory,
                            const std::function<MergePolicy(const std::string& table_path)>& policy_of,
                            const JournalOwnerProbe& elsewhere = {});

  // The files inside a directory tree are going away (a deleted race): their queued rows are
  // dropped and their journals closed, so that nothing recreates them. Takes
  // parquet_thread_lock(); the caller removes the files while still holding it.
  void forget_under(const std::string& directory);
  // One table going away: queued rows dropped, journal closed and removed.
  void forget_file(const std::string& path);

  // Failing files: the reason, or nothing when the file is not failing.
  std::optional<std::string> failing_reason(const std::string& path) const;
  // Where the rows of a failing file go.
  static std::string aside_path(const std::string& path);

  // The console lines used when a target brings no reporter of its own.
  static void default_report(const FlushFailure& failure);
  // "Recovered {n} rows of {table} from its journal", on the console and in the log.
  static void report_recovered(const std::string& path, std::size_t rows);

  WriteBehindStats stats() const;
  // Rows still queued (not in their files) for the files inside a directory tree.
  std::size_t pending_rows_under(const std::string& directory) const;
  // A copy of the rows queued for one file when a flush would simply append them after the
  // file's rows (plain append policy, file not failing): an empty table when none are queued.
  // Nothing when the flush would do otherwise; flush_file() then. Hold parquet_thread_lock()
  // around this and the read of the file: the two then make exactly the table a flush would
  // leave, without waiting for its rewrite.
  std::optional<RecordTable> queued_appends(const std::string& path) const;
  const WriteBehindOptions& options() const { return options_; }

 private:
  struct FileState;
  using Clock = std::chrono::steady_clock;

  void writer_loop();
  void sync_loop();
  // The first submission for a file: its state, with its journal opened and a journal left by a
  // crash queued. Takes open_mutex_, then mutex_ briefly.
  void prepare_file(const std::string& path);
  // After a merge of the batch that ended at byte `cut` of the journal: the journal keeps only
  // what came after. Requires parquet_thread_lock().
  void compact_journal(FileState& f, std::uint64_t cut, std::uint64_t merged_seq);
  // Requires parquet_thread_lock() held by the caller.
  void flush_locked(const std::string& path);
  // The steps of one flush, run without mutex_ (the caller holds parquet_thread_lock()).
  struct FlushOutcome;  // what became of the batch
  // seq: the journal mark the written file records (nothing: none).
  static FlushOutcome write_batch(const std::string& path, const MergePolicy& merge,
                                  const std::optional<std::string>& failing, const PendingRows& batch,
                                  std::optional<std::uint64_t> seq);
  static void append_to_table(const std::string& path, const MergePolicy& merge, const PendingRows& batch,
                              std::optional<std::uint64_t> seq, FlushOutcome& out);
  static void merge_in_memory(const std::string& path, const MergePolicy& merge, const PendingRows& batch,
                              std::optional<std::uint64_t> seq, FlushOutcome& out);
  static void mark_failing(const std::string& path, const PendingRows& batch, const std::string& err,
                           std::optional<std::uint64_t> seq, FlushOutcome& out);
  static void set_aside(const std::string& path, const PendingRows& batch, const std::string& reason,
                        std::optional<std::uint64_t> seq, FlushOutcome& out);
  // The bookkeeping after one flush of the file (takes mutex_): statistics, failing mark, and on
  // failure the batch back at the head of the queue.
  void record_flush(FileState& f, PendingRows batch, Clock::time_point oldest, const FlushOutcome& outcome,
                    std::chrono::nanoseconds wall, std::int64_t cpu);
  std::chrono::nanoseconds delay_for(const FileState& f) const;
  bool due(const FileState& f, Clock::time_point now) const;
  void recheck_failing(const std::string& path);

  const WriteBehindOptions options_;
  std::mutex open_mutex_;     // serialises the first submission of new files (prepare_file)
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::condition_variable sync_wake_;
  std::map<std::string, std::unique_ptr<FileState>> files_;
  WriteBehindStats stats_;
  bool stopping_ = false;
  bool stopped_ = false;
  bool sync_stopping_ = false;
  std::thread writer_;
  std::thread syncer_;
};

// The files one store has queued rows for, so that closing the store writes exactly those.
// Any thread.
class QueuedFiles {
 public:
  void add(const std::string& path);
  bool contains(const std::string& path) const;
  // Writes the queued rows of every file added so far (under parquet_thread_lock()) and
  // forgets them.
  void flush(WriteBehindAppender& appender);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;  // guarded by mutex_
};

}  // namespace skv
