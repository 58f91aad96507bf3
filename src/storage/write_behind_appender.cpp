#include "storage/write_behind_appender.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "core/console.h"
#include "core/local_time.h"
#include "core/logging_setup.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/table_journal.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

std::string normalized(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

bool is_under(const std::string& path, const std::string& dir) {
  const auto rel = fs::path(path).lexically_relative(dir);
  return !rel.empty() && *rel.begin() != ".." && rel.string() != ".";
}

std::shared_ptr<spdlog::logger> journal_logger() { return get_logger("utils.implementations.table_journal"); }

std::int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void WriteBehindAppender::default_report(const FlushFailure& f) {
  using K = FlushFailure::Kind;
  switch (f.kind) {
    case K::MergeFailed: console::print("Error reading existing Parquet file: " + f.error); break;
    case K::AsideWritten:
      console::print(std::to_string(f.rows) + " rows for " + f.path + " kept in " + f.aside_path +
                     "; appends to " + f.path + " are refused until it is readable again or removed");
      break;
    case K::AsideFailed:
      console::print("Error saving rows aside to " + f.aside_path + ": " + f.error + " (" + std::to_string(f.rows) +
                     " rows stay queued)");
      break;
    case K::WriteFailed:
      console::print("Error writing queued rows to " + f.path + ": " + f.error + " (" + std::to_string(f.rows) +
                     " rows stay queued, retrying)");
      break;
    case K::Recovered: console::print(f.path + " is readable again; appends to it resume"); break;
    case K::Unwritten:
      console::print(std::to_string(f.rows) + " queued rows could not be written to " + f.path + ": " + f.error);
      break;
  }
}

namespace {

constexpr std::size_t kChunkRows = 256;

}  // namespace

// Rows waiting for one file. Held in chunks of bounded size so that queuing a row on a listener
// thread never reallocates (and copies) a queue that has grown large.
struct QueuedRows {
  std::vector<RecordTable> chunks;
  std::vector<std::size_t> segment_starts;  // where each submission starts, counted over all chunks
  std::size_t rows = 0;
  std::uint64_t last_seq = 0;      // journal sequence number of the last journaled submission
  std::size_t recovered_rows = 0;  // rows queued from a journal left by a crash

  bool empty() const { return segment_starts.empty(); }

  void add(const RecordTable& t) {
    segment_starts.push_back(rows);
    if (chunks.empty() || chunks.back().num_rows() >= kChunkRows) {
      chunks.emplace_back(t);
      chunks.back().reserve(std::max(kChunkRows, t.num_rows()));
    } else {
      chunks.back().append(t);
    }
    rows += t.num_rows();
  }

  // One table of all queued rows, for the merge (on the flushing thread).
  PendingRows to_pending() const {
    PendingRows p;
    for (const auto& c : chunks) p.rows.append(c);
    p.segment_starts = segment_starts;
    p.last_seq = last_seq;
    p.recovered_rows = recovered_rows;
    return p;
  }

  // Puts earlier rows (a batch that could not be written) before these.
  void put_before(PendingRows earlier) {
    const std::size_t n = earlier.rows.num_rows();
    for (auto& s : segment_starts) s += n;
    segment_starts.insert(segment_starts.begin(), earlier.segment_starts.begin(), earlier.segment_starts.end());
    chunks.insert(chunks.begin(), std::move(earlier.rows));
    rows += n;
    last_seq = std::max(last_seq, earlier.last_seq);
    recovered_rows += earlier.recovered_rows;
  }
};

namespace {

}  // namespace

// ---------------------------------------------------------------------------------------------

MergePolicy MergePolicy::append() {
  MergePolicy p;
  p.fn_ = [](RecordTable existing, const PendingRows& pending) {
    existing.append(pending.rows);
    return existing;
  };
  p.plain_append_ = true;
  return p;
}

MergePolicy MergePolicy::upsert(std::string key_column) {
  MergePolicy p;
  p.fn_ = [key = std::move(key_column)](RecordTable existing, const PendingRows& pending) {
    const std::size_t kept_rows = existing.num_rows();
    existing.append(pending.rows);
    const Column* keys = existing.column(key);
    if (!keys) return existing;
    // Segment of each row: 0 for the file's rows, then 1, 2, ... per submission. A row stays
    // when no later segment carries its key.
    const std::size_t n = existing.num_rows();
    std::vector<std::size_t> segment(n, 0);
    for (std::size_t s = 0; s < pending.segment_starts.size(); ++s) {
      const std::size_t from = kept_rows + pending.segment_starts[s];
      const std::size_t to =
          s + 1 < pending.segment_starts.size() ? kept_rows + pending.segment_starts[s + 1] : n;
      for (std::size_t i = from; i < to && i < n; ++i) segment[i] = s + 1;
    }
    std::unordered_map<std::string, std::size_t> last_segment;
    for (std::size_t i = 0; i < n; ++i) {
      if (keys->is_null(i)) continue;
      auto& last = last_segment[keys->get(i).to_string()];
      last = std::max(last, segment[i]);
    }
    std::vector<std::size_t> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (keys->is_null(i) || last_segment[keys->get(i).to_string()] == segment[i]) rows.push_back(i);
    if (rows.size() == n) return existing;
    return existing.take(rows);
  };
  return p;
}

MergePolicy MergePolicy::custom(MergeFn fn) {
  MergePolicy p;
  p.fn_ = std::move(fn);
  return p;
}

// ---------------------------------------------------------------------------------------------

struct WriteBehindAppender::FileState {
  std::string path;
  MergePolicy merge = MergePolicy::append();
  std::function<void(const FlushFailure&)> on_failure;
  QueuedRows pending;
  Clock::time_point oldest{};           // arrival of the oldest queued row
  std::size_t file_rows = 0;            // rows in the file after our last write of it
  std::chrono::nanoseconds last_rewrite{0};
  std::optional<std::string> failing;   // why the file cannot be merged into
  bool write_failed = false;            // the last write failed: wait for next_retry
  std::string last_error;               // of the last failed write
  Clock::time_point next_retry{};       // retry of a failed write, or recheck of a failing file

  // The journal beside the file (none when it could not be opened, or journals are off).
  std::unique_ptr<TableJournal> journal;
  // Held by whoever writes the journal: a submitter for one append (with mutex_ held, so it is
  // taken after mutex_), the flushing thread while it empties or replaces the journal after a
  // merge (without mutex_, which it never takes while holding this). A submitter waits for it
  // rather than leaving its entry for later: an accepted row must be in the journal file before
  // submit() returns, since the process may die at any instant after. The flushing thread keeps
  // it only for the last steps of a cut (see compact_journal).
  std::mutex journal_mutex;
  std::uint64_t next_seq = 1;        // of the next journal entry
  std::uint64_t merged_seq = 0;      // the mark the file (or its aside file) holds
  std::size_t unsynced_rows = 0;     // journaled since the last forced write
  bool unsynced = false;             // bytes not yet forced to disk (rows or a compaction's tail)
  Clock::time_point first_unsynced{};
  std::string journal_error;         // said once, until the journal works again

  void report(const FlushFailure& f) const { 
    if (on_failure) on_failure(f);
    else WriteBehindAppender::default_report(f);
  }
};

WriteBehindAppender& WriteBehindAppender::instance() {
  // Never destroyed: listener threads may still submit while static objects are torn down.
  // Normal exit flushes through the atexit hook.
  static WriteBehindAppender* appender = [] {
    auto* a = new WriteBehindAppender();
    std::atexit([] { WriteBehindAppender::instance().shutdown(); });
    return a;
  }();
  return *appender;
}

WriteBehindAppender::WriteBehindAppender(WriteBehindOptions options) : options_(options) {
  writer_ = std::thread([this] { writer_loop(); });
  if (options_.journal) syncer_ = std::thread([this] { sync_loop(); });
}

WriteBehindAppender::~WriteBehindAppender() { shutdown(); }

std::string WriteBehindAppender::aside_path(const std::string& path) {
  fs::path p(path);
  return (p.parent_path() / (p.stem().string() + ".unmerged.parquet")).string();
}

std::chrono::nanoseconds WriteBehindAppender::delay_for(const FileState& f) const {
  const auto stretched = std::chrono::duration_cast<std::chrono::nanoseconds>(f.last_rewrite * options_.duty_factor);
  return std::max<std::chrono::nanoseconds>(options_.max_delay, stretched);
}

bool WriteBehindAppender::due(const FileState& f, Clock::time_point now) const {
  if (f.pending.empty()) return false;
  if (f.write_failed) return now >= f.next_retry;
  const auto threshold = std::max<std::size_t>(
      options_.min_batch, static_cast<std::size_t>(options_.file_fraction * static_cast<double>(f.file_rows)));
  return f.pending.rows >= threshold || now - f.oldest >= delay_for(f);
}

bool WriteBehindAppender::submit(const WriteBehindTarget& target, const RecordTable& rows, std::string* error) {
  if (rows.num_columns() == 0) return true;
  if (auto problem = parquet_table_problem(rows)) {
    if (error) *error = *problem;
    return false;
  }
  const std::string path = normalized(target.path);

  bool known = false;
  {
    std::lock_guard lk(mutex_);
    known = files_.count(path) != 0;
  }
  if (!known) prepare_file(path);

  bool notify = false;
  bool synchronous = false;
  std::string journal_problem;
  {
    std::lock_guard lk(mutex_);
    auto& slot = files_[path];
    if (!slot) {  // forgotten between prepare_file and here: meet it again without a journal
      slot = std::make_unique<FileState>();
      slot->path = path;
    }
    FileState& f = *slot;
    f.merge = target.merge;
    if (target.on_failure) f.on_failure = target.on_failure;
    if (f.failing) {
      if (error) *error = *f.failing;
      return false;  // prepare_file woke the writer to plan the recheck when it met the file
    }
    const auto now = Clock::now();
    if (f.journal) {
      std::string err;
      bool written = false;
      std::size_t bytes = 0;
      // Written before submit() returns, whatever the flushing thread is doing: a process that
      // dies at any instant after that must find the row in the journal. A cut in progress holds
      // the journal only for its last few bytes and a rename.
      std::lock_guard journal_lock(f.journal_mutex);
      const std::uint64_t before = f.journal->end();
      written = f.journal->append(f.next_seq, rows, &err);
      bytes = static_cast<std::size_t>(f.journal->end() - before);
      if (written) {
        f.pending.last_seq = f.next_seq++;
        stats_.journal_entries += 1;
        stats_.journal_bytes += bytes;
        if (!f.unsynced) {
          f.unsynced = true;
          f.first_unsynced = now;
          sync_wake_.notify_one();
        }
        f.unsynced_rows += rows.num_rows();
        if (f.unsynced_rows >= options_.journal_sync_rows) sync_wake_.notify_one();
        f.journal_error.clear();
      } else if (f.journal_error != err) {
        f.journal_error = err;
        journal_problem = "Journal of " + path + " cannot be written (" + err +
                          "): its queued rows are not protected against a crash until it can";
      }
    }
    if (f.pending.empty()) {
      f.oldest = now;
      notify = true;
    }
    f.pending.add(rows);
    stats_.rows_submitted += rows.num_rows();
    stats_.pending_rows += rows.num_rows();
    notify = notify || due(f, now);
    synchronous = stopped_;
  }
  if (!journal_problem.empty()) console::print(journal_problem);
  if (synchronous) {
    flush_file(path);
    return !failing_reason(path);
  }
  if (notify) wake_.notify_one();
  return true;
}

void WriteBehindAppender::prepare_file(const std::string& path) {
  std::lock_guard open_lock(open_mutex_);
  {
    std::lock_guard lk(mutex_);
    if (files_.count(path)) return;  // another thread met it first
  }
  auto state = std::make_unique<FileState>();
  state->path = path;
  // A quick framing check, outside the lock: an unreadable table is refused from its first
  // append, as a synchronous merge would.
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (auto framing = parquet_framing_problem(path)) {
      state->failing = *framing;
      state->next_retry = Clock::now() + options_.max_delay;
    }
  }
  std::vector<std::string> said;
  if (options_.journal) {
    const std::string jpath = TableJournal::path_for(path);
    fs::create_directories(fs::path(path).parent_path(), ec);
    auto opened = TableJournal::open(jpath, TableJournal::Mode::Create);
    TableJournal::Contents contents;
    if (opened.journal) {
      contents = opened.journal->read();
      if (!contents.header_ok) {
        // Not ours to read: kept under another name, and a fresh journal takes its place.
        const std::string kept = jpath + ".unreadable-" + format_race_id(now_local()).substr(5);
        std::error_code rename_ec;
        fs::rename(jpath, kept, rename_ec);
        said.push_back("Journal " + jpath + " is not readable (" + contents.problem + ")" +
                       (rename_ec ? "" : "; kept as " + kept));
        opened = TableJournal::open(jpath, TableJournal::Mode::Create);
        contents = opened.journal ? opened.journal->read() : TableJournal::Contents{};
      } else if (!contents.problem.empty()) {
        said.push_back("Journal " + jpath + ": " + contents.problem + "; the entries before it are used");
      }
    }
    std::string err = opened.error;
    const bool fresh = opened.journal && opened.journal->end() == 0;
    if (opened.journal && opened.journal->repair(contents, &err)) {
      // The marks of what the file (or its aside file) already holds. An emptied journal's base
      // is the mark its last merge recorded: the files are read (by the engine, which costs the
      // first submission a few milliseconds) only when there are entries to sort out, or when
      // the table is older than its journal.
      std::uint64_t recorded = contents.base_seq;
      if (!contents.entries.empty() || fresh) {
        recorded = 0;
        for (const std::string& f : {path, aside_path(path)})
          if (fs::exists(f, ec)) recorded = std::max(recorded, parquet_journal_seq(f).value_or(0));
      }
      for (const auto& e : contents.entries) {
        if (e.seq <= recorded) continue;
        state->pending.add(e.rows);
        state->pending.last_seq = e.seq;
        state->pending.recovered_rows += e.rows.num_rows();
      }
      state->merged_seq = recorded;
      state->next_seq = std::max(contents.last_seq(), recorded) + 1;
      state->journal = std::move(opened.journal);
    } else {
      said.push_back("Journal of " + path + " cannot be opened (" + err +
                     "): its rows are not protected against a crash");
    }
  }
  {
    std::lock_guard lk(mutex_);
    if (!state->pending.empty()) {
      state->oldest = Clock::now();
      stats_.pending_rows += state->pending.rows;
    }
    files_.emplace(path, std::move(state));
  }
  wake_.notify_one();
  for (const auto& line : said) {
    console::print(line);
    journal_logger()->warn("{}", line);
  }
}

bool WriteBehindAppender::write_now(const std::string& raw_path, const RecordTable& rows, std::string* error) {
  const std::string path = normalized(raw_path);
  std::lock_guard pl(parquet_thread_lock());
  // The file's journal first: the replacement must record a mark past every entry in it, or a
  // later replay would bring back rows that came before the replacement.
  prepare_file(path);
  std::optional<std::uint64_t> seq;
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it != files_.end() && (it->second->journal || it->second->merged_seq > 0))
      seq = std::max(it->second->merged_seq, it->second->next_seq - 1);
  }
  std::string err;
  const bool ok = write_parquet(rows, path, &err, seq);
  if (!ok) {
    if (error) *error = err;
    return false;
  }
  std::string journal_problem;
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it != files_.end()) {
      FileState& f = *it->second;
      stats_.pending_rows -= f.pending.rows;
      f.pending = QueuedRows{};
      f.write_failed = false;
      f.failing.reset();
      f.file_rows = rows.num_rows();
      if (seq) f.merged_seq = *seq;
      if (f.journal && seq) {
        std::lock_guard journal_lock(f.journal_mutex);
        if (!f.journal->reset(*seq, &journal_problem)) f.journal_error = journal_problem;
      }
      f.unsynced = f.journal != nullptr;
      f.first_unsynced = Clock::now();
    }
  }
  if (!journal_problem.empty()) console::print("Journal of " + path + " cannot be emptied: " + journal_problem);
  return true;
}

void WriteBehindAppender::flush_file(const std::string& path) {
  std::lock_guard pl(parquet_thread_lock());
  flush_locked(normalized(path));
}

void WriteBehindAppender::flush_under(const std::string& directory) {
  const std::string dir = normalized(directory);
  std::lock_guard pl(parquet_thread_lock());
  std::vector<std::string> paths;
  {
    std::lock_guard lk(mutex_);
    for (const auto& [p, f] : files_)
      if (!f->pending.empty() && is_under(p, dir)) paths.push_back(p);
  }
  for (const auto& p : paths) flush_locked(p);
}

std::size_t WriteBehindAppender::pending_rows_under(const std::string& directory) const {
  const std::string dir = normalized(directory);
  std::lock_guard lk(mutex_);
  std::size_t n = 0;
  for (const auto& [p, f] : files_)
    if (is_under(p, dir)) n += f->pending.rows;
  return n;
}

std::optional<RecordTable> WriteBehindAppender::queued_appends(const std::string& path) const {
  const std::string p = normalized(path);
  std::lock_guard lk(mutex_);
  auto it = files_.find(p);
  if (it == files_.end()) return RecordTable{};
  const FileState& f = *it->second;
  if (f.pending.empty()) return RecordTable{};
  if (f.failing || !f.merge.plain_append()) return std::nullopt;
  return f.pending.to_pending().rows;
}

void WriteBehindAppender::flush_all() {
  std::lock_guard pl(parquet_thread_lock());
  std::vector<std::string> paths;
  {
    std::lock_guard lk(mutex_);
    for (const auto& [p, f] : files_)
      if (!f->pending.empty()) paths.push_back(p);
  }
  for (const auto& p : paths) flush_locked(p);
}

// What became of one batch, gathered while no lock is held and applied afterwards.
struct WriteBehindAppender::FlushOutcome {
  std::vector<FlushFailure> reports;
  bool written = false;  // the batch reached a file (the table or the aside file)
  bool to_table = false;
  std::size_t table_rows = 0;
  std::optional<std::string> newly_failing;
};

// Adds the batch to the aside file of a table that cannot be merged into.
void WriteBehindAppender::set_aside(const std::string& path, const PendingRows& batch, const std::string& reason,
                                    std::optional<std::uint64_t> seq, FlushOutcome& out) {
  const std::size_t rows = batch.rows.num_rows();
  const std::string aside = aside_path(path);
  std::string err;
  std::optional<RecordTable> existing;
  std::error_code ec;
  if (fs::exists(aside, ec)) {
    existing = read_parquet(aside, &err);
    if (!existing) {
      out.reports.push_back({FlushFailure::Kind::AsideFailed, path, err, aside, rows});
      return;
    }
  }
  RecordTable merged = existing ? std::move(*existing) : RecordTable{};
  merged.append(batch.rows);
  if (write_parquet(merged, aside, &err, seq)) {
    out.written = true;
    out.reports.push_back({FlushFailure::Kind::AsideWritten, path, reason, aside, rows});
  } else {
    out.reports.push_back({FlushFailure::Kind::AsideFailed, path, err, aside, rows});
  }
}

// A table that cannot be read or merged becomes failing; its batch is set aside.
void WriteBehindAppender::mark_failing(const std::string& path, const PendingRows& batch, const std::string& err,
                                       std::optional<std::uint64_t> seq, FlushOutcome& out) {
  out.newly_failing = err;
  out.reports.push_back({FlushFailure::Kind::MergeFailed, path, err, {}, batch.rows.num_rows()});
  set_aside(path, batch, err, seq, out);
}

// The long way: load the file, merge in memory, write the whole table.
void WriteBehindAppender::merge_in_memory(const std::string& path, const MergePolicy& merge, const PendingRows& batch,
                                          std::optional<std::uint64_t> seq, FlushOutcome& out) {
  std::string err;
  std::optional<RecordTable> merged;
  std::error_code ec;
  RecordTable existing;
  bool readable = true;
  if (fs::exists(path, ec)) {
    auto read = read_parquet(path, &err);
    if (read) existing = std::move(*read);
    else readable = false;
  }
  if (readable) {
    try {
      merged = merge.merge(std::move(existing), batch);
      if (auto problem = parquet_table_problem(*merged)) {
        err = *problem;
        merged.reset();
      }
    } catch (const std::exception& e) {
      err = e.what();
      merged.reset();
    }
  }
  if (!merged) {
    mark_failing(path, batch, err, seq, out);
  } else if (write_parquet(*merged, path, &err, seq)) {
    out.written = true;
    out.to_table = true;
    out.table_rows = merged->num_rows();
  } else {
    out.reports.push_back({FlushFailure::Kind::WriteFailed, path, err, {}, batch.rows.num_rows()});
  }
}

// The short way for plain appends to an existing table; falls back to the long way when the
// rows do not fit the file's columns as they are.
void WriteBehindAppender::append_to_table(const std::string& path, const MergePolicy& merge, const PendingRows& batch,
                                          std::optional<std::uint64_t> seq, FlushOutcome& out) {
  std::string err;
  std::size_t total = 0;
  switch (append_parquet(path, batch.rows, &total, &err, seq)) {
    case AppendResult::Appended:
      out.written = true;
      out.to_table = true;
      out.table_rows = total;
      break;
    case AppendResult::ReadFailed:
      mark_failing(path, batch, err, seq, out);
      break;
    case AppendResult::WriteFailed:
      out.reports.push_back({FlushFailure::Kind::WriteFailed, path, err, {}, batch.rows.num_rows()});
      break;
    case AppendResult::Unsupported:
      merge_in_memory(path, merge, batch, seq, out);
      break;
  }
}

WriteBehindAppender::FlushOutcome WriteBehindAppender::write_batch(const std::string& path, const MergePolicy& merge,
                                                                   const std::optional<std::string>& failing,
                                                                   const PendingRows& batch,
                                                                   std::optional<std::uint64_t> seq) {
  FlushOutcome out;
  std::error_code exists_ec;
  if (failing) {
    set_aside(path, batch, *failing, seq, out);
  } else if (merge.plain_append() && fs::exists(path, exists_ec)) {
    append_to_table(path, merge, batch, seq, out);
  } else {
    merge_in_memory(path, merge, batch, seq, out);
  }
  return out;
}

void WriteBehindAppender::flush_locked(const std::string& path) {
  // Take the file's queue; the file's entry is never erased, so state stays valid unlocked.
  QueuedRows queued;
  MergePolicy merge = MergePolicy::append();
  FileState* state = nullptr;
  std::optional<std::string> failing;
  Clock::time_point oldest;
  std::optional<std::uint64_t> seq;  // the mark the written file records
  std::uint64_t journal_cut = 0;     // where the batch's entries end in the journal
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it == files_.end() || it->second->pending.empty()) return;
    state = it->second.get();
    std::swap(queued, state->pending);
    merge = state->merge;
    failing = state->failing;
    oldest = state->oldest;
    const std::uint64_t mark = std::max(state->merged_seq, queued.last_seq);
    if (mark > 0) seq = mark;
    if (state->journal) journal_cut = state->journal->end();
  }
  const auto wall0 = Clock::now();
  const std::int64_t cpu0 = thread_cpu_ns();
  PendingRows batch = queued.to_pending();
  queued = QueuedRows{};
  const std::size_t recovered = batch.recovered_rows;

  const FlushOutcome outcome = write_batch(path, merge, failing, batch, seq);

  const auto wall = Clock::now() - wall0;
  const std::int64_t cpu = thread_cpu_ns() - cpu0;
  record_flush(*state, std::move(batch), oldest, outcome, std::chrono::duration_cast<std::chrono::nanoseconds>(wall), cpu);
  if (outcome.written) {
    if (seq) compact_journal(*state, journal_cut, *seq);
    if (recovered > 0) {
      {
        std::lock_guard lk(mutex_);
        stats_.rows_recovered += recovered;
      }
      report_recovered(path, recovered);
    }
  }
  // A failing file or a failed write needs the writer's timed retry: wake it to plan it.
  if (outcome.newly_failing || !outcome.written) wake_.notify_one();
  for (const auto& r : outcome.reports) state->report(r);
}

void WriteBehindAppender::compact_journal(FileState& f, std::uint64_t cut, std::uint64_t merged_seq) {
  {
    std::lock_guard lk(mutex_);
    f.merged_seq = std::max(f.merged_seq, merged_seq);
    if (!f.journal) return;
  }
  std::string err;
  bool done = false;
  std::unique_lock journal_lock(f.journal_mutex);
  if (f.journal->end() <= cut) {
    // Nothing came in during the merge: start the journal over in place.
    done = f.journal->reset(merged_seq, &err);
  } else {
    // Rows came in while the file was written: their entries move to a fresh journal. The bulk is
    // copied while submitters go on appending to the old one; only what they add meanwhile is
    // copied when the new journal takes over.
    const std::uint64_t upto = f.journal->end();
    journal_lock.unlock();
    auto compaction = f.journal->prepare_compaction(cut, upto, merged_seq, &err);
    journal_lock.lock();
    done = compaction && f.journal->finish_compaction(*compaction, &err);
  }
  if (options_.after_journal_cut) options_.after_journal_cut(f.path);
  journal_lock.unlock();
  {
    // The cut's own bytes (a new header, the tail of a compaction) go to disk with the next sync.
    std::lock_guard lk(mutex_);
    if (!f.unsynced) {
      f.unsynced = true;
      f.first_unsynced = Clock::now();
    }
  }
  sync_wake_.notify_one();
  // Not emptied: the journal keeps entries the file already holds, which a replay skips by their mark.
  if (!done) journal_logger()->warn("Journal of {} not emptied after a merge: {}", f.path, err);
}

void WriteBehindAppender::record_flush(FileState& f, PendingRows batch, Clock::time_point oldest,
                                       const FlushOutcome& outcome, std::chrono::nanoseconds wall, std::int64_t cpu) {
  const std::size_t rows = batch.rows.num_rows();
  std::lock_guard lk(mutex_);
  stats_.flushes += 1;
  stats_.flush_cpu_ns += cpu;
  stats_.flush_wall_ns += wall.count();
  if (outcome.newly_failing) {
    f.failing = outcome.newly_failing;
    f.next_retry = Clock::now() + options_.max_delay;
  }
  if (outcome.written) {
    stats_.rows_written += rows;
    stats_.pending_rows -= rows;
    f.write_failed = false;
    if (outcome.to_table) {
      f.file_rows = outcome.table_rows;
      f.last_rewrite = wall;
    }
  } else {
    // Nothing lost: the batch goes back before anything queued meanwhile.
    stats_.failed_flushes += 1;
    f.pending.put_before(std::move(batch));
    f.oldest = oldest;
    for (const auto& r : outcome.reports)
      if (r.kind == FlushFailure::Kind::WriteFailed || r.kind == FlushFailure::Kind::AsideFailed) f.last_error = r.error;
    f.write_failed = true;
    f.next_retry = Clock::now() + options_.max_delay;
  }
}

void WriteBehindAppender::recheck_failing(const std::string& path) {
  std::lock_guard pl(parquet_thread_lock());
  FileState* state = nullptr;
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it == files_.end() || !it->second->failing) return;
    state = it->second.get();
  }
  std::error_code ec;
  bool recovered = !fs::exists(path, ec);
  std::size_t rows = 0;
  if (!recovered) {
    if (auto t = read_parquet(path)) {
      recovered = true;
      rows = t->num_rows();
    }
  }
  {
    std::lock_guard lk(mutex_);
    if (recovered) {
      state->failing.reset();
      state->file_rows = rows;
    } else {
      state->next_retry = Clock::now() + options_.max_delay;
    }
  }
  if (recovered) state->report({FlushFailure::Kind::Recovered, path, {}, {}, 0});
}

std::optional<std::string> WriteBehindAppender::failing_reason(const std::string& path) const {
  const std::string p = normalized(path);
  std::lock_guard lk(mutex_);
  auto it = files_.find(p);
  if (it == files_.end()) return std::nullopt;
  return it->second->failing;
}

WriteBehindStats WriteBehindAppender::stats() const {
  std::lock_guard lk(mutex_);
  return stats_;
}

void WriteBehindAppender::writer_loop() {
  std::unique_lock lk(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    std::vector<std::string> flush, recheck;
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) {
      if (!next || t < *next) next = t;
    };
    for (const auto& [p, f] : files_) {
      if (f->failing && !f->write_failed) {
        if (now >= f->next_retry) recheck.push_back(p);
        else consider(f->next_retry);
      }
      if (f->pending.empty()) continue;
      if (due(*f, now)) flush.push_back(p);
      else if (f->write_failed) consider(f->next_retry);
      else consider(f->oldest + delay_for(*f));
    }
    if (flush.empty() && recheck.empty()) {
      if (next) wake_.wait_until(lk, *next);
      else wake_.wait(lk);
      continue;
    }
    lk.unlock();
    for (const auto& p : recheck) recheck_failing(p);
    for (const auto& p : flush) flush_file(p);
    lk.lock();
  }
}

void WriteBehindAppender::shutdown() {
  {
    std::lock_guard lk(mutex_);
    if (stopped_) return;
    stopping_ = true;
    stopped_ = true;  // from here on, submissions write at once
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  flush_all();
  // Whatever is still queued could not be written even now: say so rather than lose it quietly.
  {
    std::vector<FlushFailure> unwritten;
    std::vector<const FileState*> owners;
    {
      std::lock_guard lk(mutex_);
      for (const auto& [p, f] : files_) {
        if (f->pending.empty()) continue;
        unwritten.push_back({FlushFailure::Kind::Unwritten, p, f->last_error, {}, f->pending.rows});
        owners.push_back(f.get());
      }
    }
    for (std::size_t i = 0; i < unwritten.size(); ++i) owners[i]->report(unwritten[i]);
  }
  // Journals still holding rows that could not be written are forced to disk one last time.
  {
    std::lock_guard lk(mutex_);
    sync_stopping_ = true;
  }
  sync_wake_.notify_all();
  if (syncer_.joinable()) syncer_.join();
}

void WriteBehindAppender::sync_loop() {
  std::unique_lock lk(mutex_);
  while (true) {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<UniqueFd>> due_files;
    std::optional<Clock::time_point> next;
    for (auto& [p, f] : files_) {
      if (!f->unsynced || !f->journal) continue;
      const auto deadline = f->first_unsynced + options_.journal_sync_interval;
      if (sync_stopping_ || now >= deadline || f->unsynced_rows >= options_.journal_sync_rows) {
        // The flushing thread may be replacing this journal: its new file is forced then; try again soon.
        std::unique_lock journal_lock(f->journal_mutex, std::try_to_lock);
        if (!journal_lock) {
          const auto soon = now + std::chrono::milliseconds(5);
          if (!next || soon < *next) next = soon;
          continue;
        }
        due_files.push_back(f->journal->file());
        f->unsynced = false;
        f->unsynced_rows = 0;
      } else if (!next || deadline < *next) {
        next = deadline;
      }
    }
    if (due_files.empty()) {
      if (sync_stopping_) return;
      if (next) sync_wake_.wait_until(lk, *next);
      else sync_wake_.wait(lk);
      continue;
    }
    lk.unlock();
    // Forced without the lock: submissions keep appending meanwhile.
    for (const auto& fd : due_files) ::fdatasync(fd->get());
    lk.lock();
    stats_.journal_syncs += due_files.size();
  }
}

void WriteBehindAppender::report_recovered(const std::string& path, std::size_t rows) {
  const std::string line = "Recovered " + std::to_string(rows) + " rows of " + path + " from its journal";
  console::print(line);
  journal_logger()->info("{}", line);
}

std::size_t WriteBehindAppender::recover_file(const std::string& table_path, const MergePolicy& policy,
                                              const JournalOwnerProbe& elsewhere) {
  const std::string path = normalized(table_path);
  std::lock_guard pl(parquet_thread_lock());
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it != files_.end() && it->second->journal) return 0;  // ours: its entries are queued here
  }
  const std::string jpath = TableJournal::path_for(path);
  std::error_code ec;
  if (!fs::exists(jpath, ec)) return 0;
  if (elsewhere && elsewhere(path)) return 0;
  auto opened = TableJournal::open(jpath, TableJournal::Mode::Existing);
  if (!opened.journal) {
    if (!opened.error.empty()) journal_logger()->warn("Journal {} cannot be replayed: {}", jpath, opened.error);
    return 0;
  }
  TableJournal& journal = *opened.journal;
  const TableJournal::Contents contents = journal.read();
  if (!contents.header_ok) {
    journal_logger()->warn("Journal {} cannot be replayed: {}", jpath, contents.problem);
    return 0;
  }
  if (contents.entries.empty()) return 0;
  if (!contents.problem.empty())
    journal_logger()->warn("Journal {}: {}; the entries before it are used", jpath, contents.problem);

  std::uint64_t recorded = 0;
  for (const std::string& f : {path, aside_path(path)})
    if (fs::exists(f, ec)) recorded = std::max(recorded, parquet_journal_seq(f).value_or(0));
  PendingRows batch;
  for (const auto& e : contents.entries) {
    if (e.seq <= recorded) continue;
    batch.segment_starts.push_back(batch.rows.num_rows());
    batch.rows.append(e.rows);
    batch.last_seq = e.seq;
  }
  const std::uint64_t last = std::max(recorded, contents.last_seq());
  std::string err;
  if (batch.empty()) {
    // Everything is in the file already (the process ended between a merge and the cut).
    if (!journal.reset(last, &err)) journal_logger()->warn("Journal {} cannot be emptied: {}", jpath, err);
    return 0;
  }
  const FlushOutcome outcome = write_batch(path, policy, std::nullopt, batch, batch.last_seq);
  for (const auto& r : outcome.reports) default_report(r);
  if (!outcome.written) return 0;  // the journal keeps them for the next attempt
  if (!journal.reset(last, &err)) journal_logger()->warn("Journal {} cannot be emptied: {}", jpath, err);
  const std::size_t rows = batch.rows.num_rows();
  {
    std::lock_guard lk(mutex_);
    stats_.rows_recovered += rows;
    auto it = files_.find(path);
    if (it != files_.end()) {
      it->second->merged_seq = std::max(it->second->merged_seq, batch.last_seq);
      if (outcome.to_table) it->second->file_rows = outcome.table_rows;
    }
  }
  report_recovered(path, rows);
  return rows;
}

std::size_t WriteBehindAppender::recover_under(const std::string& directory,
                                               const std::function<MergePolicy(const std::string&)>& policy_of,
                                               const JournalOwnerProbe& elsewhere) {
  const std::string dir = normalized(directory);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  std::vector<std::string> journals;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // A linked journal would replay rows into a table of another folder (or remove its file).
    if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
    const std::string name = it->path().filename().string();
    if (it->path().extension() != ".journal") continue;
    if (name.rfind(".tmp_", 0) == 0) {
      // The new journal of a compaction that never finished: nobody holds it, nobody needs it.
      auto stale = TableJournal::open(it->path().string(), TableJournal::Mode::Existing);
      if (stale.journal) fs::remove(it->path(), e2);
      continue;
    }
    journals.push_back(it->path().string());
  }
  std::sort(journals.begin(), journals.end());
  std::size_t rows = 0;
  for (const auto& j : journals) {
    const std::string table = TableJournal::table_for(j);
    rows += recover_file(table, policy_of ? policy_of(table) : MergePolicy::append(), elsewhere);
  }
  return rows;
}

void WriteBehindAppender::forget_under(const std::string& directory) {
  const std::string dir = normalized(directory);
  std::lock_guard pl(parquet_thread_lock());
  std::lock_guard lk(mutex_);
  for (auto it = files_.begin(); it != files_.end();) {
    if (!is_under(it->first, dir)) {
      ++it;
      continue;
    }
    stats_.pending_rows -= it->second->pending.rows;
    it = files_.erase(it);  // closes the journal
  }
}

void WriteBehindAppender::forget_file(const std::string& raw_path) {
  const std::string path = normalized(raw_path);
  std::lock_guard pl(parquet_thread_lock());
  {
    std::lock_guard lk(mutex_);
    auto it = files_.find(path);
    if (it != files_.end()) {
      stats_.pending_rows -= it->second->pending.rows;
      files_.erase(it);
    }
  }
  std::error_code ec;
  fs::remove(TableJournal::path_for(path), ec);
}

void QueuedFiles::add(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.insert(path);
}

bool QueuedFiles::contains(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return files_.count(path) != 0;
}

void QueuedFiles::flush(WriteBehindAppender& appender) {
  std::set<std::string> files;
  {
    std::lock_guard lock(mutex_);
    files.swap(files_);
  }
  if (files.empty()) return;
  std::lock_guard pl(parquet_thread_lock());
  for (const auto& f : files) appender.flush_file(f);
}

}  // namespace skv
