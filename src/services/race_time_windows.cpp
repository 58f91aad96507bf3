/*
 * Finds the time span of recorded races by having DuckDB compute the min and max of each
 * recognised time column of each Parquet file, and removes a window's rows from a table by
 * rewriting it. windows_of walks each race folder, collects each file's size and modification
 * time, and hands only the files the cache cannot answer to read_and_cache, which scans them on a
 * few threads through compute_file_window. filter_out_time_window holds the process-wide Parquet
 * lock, replays and flushes pending rows, counts in one scan, picks a time column and, when rows
 * fall inside, rewrites the file through a synced temporary and a rename. Both paths share
 * time_expr and bounds_in, so a stored type converts the same way in each.
 */
#include "services/race_time_windows.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/logger.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "core/local_time.h"
#include "core/uuid.h"
#include "core/text_case.h"
#include "storage/duckdb_handle.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

using ddb::DuckChunk;
using ddb::DuckConnection;
using ddb::DuckResult;

// The scale of a TimeExpr's BIGINT; only nanosecond columns keep digits below the microsecond,
// which end up in RaceInstant.ns.
enum class Unit { Micros, Nanos };

struct TimeExpr {
  std::string sql;  // a BIGINT: the time in `unit` since 1970, NULL when the cell is not a time
  Unit unit = Unit::Micros;
};

// How a stored column reads as times, or nothing when no value of its type ever does.
std::optional<TimeExpr> time_expr(const std::string& column, duckdb_type type) {
  const std::string q = ddb::quote_identifier(column);
  switch (type) {
    case DUCKDB_TYPE_TIMESTAMP:
    // A zoned stamp is an instant: its UTC wall clock, the zone dropped.
    case DUCKDB_TYPE_TIMESTAMP_TZ: return TimeExpr{"epoch_us(" + q + ")", Unit::Micros};
    // Second and millisecond stamps and dates are first cast to a microsecond TIMESTAMP, so every
    // Micros expression yields microseconds since 1970.
    case DUCKDB_TYPE_TIMESTAMP_S:
    case DUCKDB_TYPE_TIMESTAMP_MS:
    case DUCKDB_TYPE_DATE: return TimeExpr{"epoch_us(CAST(" + q + " AS TIMESTAMP))", Unit::Micros};
    // Kept in nanoseconds so the extra digits survive into RaceInstant.ns through to_instant.
    case DUCKDB_TYPE_TIMESTAMP_NS: return TimeExpr{"epoch_ns(" + q + ")", Unit::Nanos};
    // TRY_CAST gives NULL for text that is not a timestamp, so such cells drop out of count() and
    // min/max instead of failing the whole query.
    case DUCKDB_TYPE_VARCHAR: return TimeExpr{"epoch_us(TRY_CAST(" + q + " AS TIMESTAMP))", Unit::Micros};
    default: return std::nullopt;
  }
}

// Division rounding toward minus infinity, where C++ `/` truncates toward zero: floor_div(-1500,
// 1000) gives q = -1, the remainder is non-zero and the signs differ, so -2. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Flooring keeps the nanosecond part in 0..999 before 1970 too: v = -1500 ns gives us = -2 and ns
// = -1500 - (-2000) = 500.
RaceInstant to_instant(std::int64_t v, Unit unit) {
  if (unit == Unit::Micros) return {v, 0};
  const std::int64_t us = floor_div(v, 1000);
  return {us, static_cast<int>(v - us * 1000)};
}

std::string source_of(const fs::path& file) { return ddb::escape_glob(fs::absolute(file).string()); }

struct Schema {
  std::vector<std::string> names;
  std::vector<duckdb_type> types;
};

// LIMIT 0 returns no rows; only the column names and types of the result are used.
Schema read_schema(DuckConnection& con, const std::string& source) {
  auto stmt = con.prepare("SELECT * FROM read_parquet(?) LIMIT 0");
  stmt.bind_text(1, source);
  DuckResult res;
  stmt.execute(res);
  Schema s;
  for (idx_t i = 0; i < res.column_count(); ++i) {
    s.names.push_back(res.column_name(i));
    s.types.push_back(res.column_type(i));
  }
  return s;
}

// Runs a one-row query of BIGINT columns; each cell or nothing for NULL.
std::vector<std::optional<std::int64_t>> one_row(DuckConnection& con, const std::string& sql,
                                                 const std::string& source) {
  auto stmt = con.prepare(sql);
  stmt.bind_text(1, source);
  DuckResult res;
  stmt.execute(res);
  // Every cell starts as nothing, so an empty result leaves them all nothing.
  std::vector<std::optional<std::int64_t>> cells(res.column_count());
  DuckChunk chunk = ddb::fetch_chunk(res);
  if (!chunk || chunk.size() == 0) return cells;
  for (idx_t c = 0; c < cells.size(); ++c) {
    duckdb_vector vec = chunk.vector(c);
    std::uint64_t* validity = duckdb_vector_get_validity(vec);
    // A null validity mask means every value is valid; otherwise an invalid first row leaves that
    // cell as nothing.
    if (validity && !duckdb_validity_row_is_valid(validity, 0)) continue;
    // The data is read as int64, so every selected column must be a BIGINT (count and the epoch_*
    // expressions are).
    cells[c] = static_cast<const std::int64_t*>(duckdb_vector_get_data(vec))[0];
  }
  return cells;
}

// Case-insensitive ".parquet" suffix; a name of exactly ".parquet" also matches.
bool is_parquet_name(const fs::path& p) {
  const std::string name = p.filename().string();
  if (name.size() < 8) return false;
  std::string ext = name.substr(name.size() - 8);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".parquet";
}

std::optional<RaceWindow> compute_file_window(const fs::path& file) {
  try {
    DuckConnection con;
    const std::string source = source_of(file);
    const Schema schema = read_schema(con, source);
    std::string select;
    std::vector<Unit> units;
    // Columns are added in candidate order with a case-sensitive match, two cells each: cells 2i
    // and 2i+1 are the min and max of the column whose unit is units[i].
    for (const std::string& wanted : candidate_time_columns()) {
      for (std::size_t i = 0; i < schema.names.size(); ++i) {
        if (schema.names[i] != wanted) continue;
        auto e = time_expr(schema.names[i], schema.types[i]);
        // A recognised name with a non-time type, an integer "time" say, is skipped.
        if (!e) continue;
        if (!select.empty()) select += ", ";
        select += "min(" + e->sql + "), max(" + e->sql + ")";
        units.push_back(e->unit);
      }
    }
    // With no usable column the rows are never scanned.
    if (select.empty()) return std::nullopt;
    const auto cells = one_row(con, "SELECT " + select + " FROM read_parquet(?)", source);
    std::optional<RaceWindow> window;
    for (std::size_t i = 0; i < units.size(); ++i) {
      // A column with no value that reads as a time has NULL min and max and adds nothing; the
      // window is the union over the remaining columns, compared by us and then ns.
      if (!cells[2 * i] || !cells[2 * i + 1]) continue;
      const RaceInstant lo = to_instant(*cells[2 * i], units[i]);
      const RaceInstant hi = to_instant(*cells[2 * i + 1], units[i]);
      if (!window) {
        window = RaceWindow{lo, hi};
      } else {
        window->start = std::min(window->start, lo);
        window->end = std::max(window->end, hi);
      }
    }
    return window;
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable file adds nothing to the window
  }
}

// Forces the new file's bytes to disk before the rename makes it the table.
void sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // errno is taken before close, which could otherwise overwrite it.
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot flush " + path + " to disk: " + std::strerror(err));
}

// Window bounds in a column's unit, so that `value BETWEEN lo AND hi` holds exactly for the
// values whose instant lies within the window.
std::pair<std::int64_t, std::int64_t> bounds_in(const RaceWindow& w, Unit unit) {
  // A microsecond value cannot carry the start's nanoseconds: with start {100 us, 500 ns} a value
  // of 100 lies before the start, so the lower bound becomes 101; end.us is kept, since a value
  // equal to it is not after the end.
  if (unit == Unit::Micros) return {w.start.us + (w.start.ns > 0 ? 1 : 0), w.end.us};
  // Nanosecond stamps span the years 1677 to 2262; a bound beyond them is clamped to the range.
  const auto to_ns = [](const RaceInstant& t) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Guards us * 1000 + ns against overflow: any us up to (kMax - 999) / 1000 still fits after
    // adding up to 999.
    if (t.us > (kMax - 999) / 1000) return kMax;
    if (t.us < kMin / 1000 + 1) return kMin;
    return t.us * 1000 + t.ns;
  };
  return {to_ns(w.start), to_ns(w.end)};
}

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string format_race_instant(const RaceInstant& t) {
  std::string text = format_datetime(Timestamp{t.us});
  // The microseconds within the second, floored so a time before 1970 still gets 0..999999; with
  // 500000 of them and ns = 7 the text ends in ".500000007".
  const auto micros = static_cast<int>(t.us - floor_div(t.us, kMicrosPerSecond) * kMicrosPerSecond);
  if (t.ns != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06d%03d", micros, t.ns);
    text += buf;
  } else if (micros != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06d", micros);
    text += buf;
  }
  return text;
}

const std::vector<std::string>& candidate_time_columns() {
  // Order matters: compute_file_window adds columns in it and filter_out_time_window takes the
  // first with a time value. "datetime" and "DateTime" both appear because matching is
  // case-sensitive.
  static const std::vector<std::string> names = {"datetimelog", "datetime_log", "datetime", "timestamp",
                                                 "time",        "DateTime",     "date",     "created_at"};
  return names;
}

// Shares the cache with windows_of, so a repeated call reads only files that changed.
std::optional<RaceWindow> RaceTimeWindows::window_of(const fs::path& race_dir) { return windows_of({race_dir})[0]; }

std::optional<RaceTimeWindows::FileState> RaceTimeWindows::state_of(const fs::path& file) {
  std::error_code ec1, ec2;
  FileState s;
  // Both size and time must be readable, else nothing; the normalised absolute key lets two
  // spellings of one path share a cache entry.
  s.size = fs::file_size(file, ec1);
  s.mtime = fs::last_write_time(file, ec2);
  if (ec1 || ec2) return std::nullopt;
  s.key = fs::absolute(file).lexically_normal().string();
  return s;
}

std::vector<std::optional<RaceWindow>> RaceTimeWindows::windows_of(const std::vector<fs::path>& race_dirs) {
  // Every table file below each folder, and the ones the cache cannot answer.
  std::vector<std::vector<FileState>> files(race_dirs.size());
  std::vector<FileState> to_read;
  std::map<std::string, std::optional<RaceWindow>> fresh;
  for (std::size_t r = 0; r < race_dirs.size(); ++r) {
    std::error_code ec;
    // A link is not the race's own data: a linked file or folder may hold another race's rows,
    // which would widen this race's window (and a deletion would take their sail states).
    if (fs::is_symlink(race_dirs[r], ec)) continue;
    // Folders denied by permission are skipped; any other error opening or stepping the walk ends
    // that folder's walk, keeping the files found so far.
    fs::recursive_directory_iterator it(race_dirs[r], fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code e2;
      // Links below the folder and files not named .parquet are left out, for the same reason as
      // above.
      if (it->is_symlink(e2) || !it->is_regular_file(e2) || !is_parquet_name(it->path())) continue;
      auto state = state_of(it->path());
      if (!state) continue;
      const auto hit = cache_.find(state->key);
      // A file unknown to the cache, or whose size or modification time differs from the cached
      // entry, is read again.
      if (hit == cache_.end() || hit->second.size != state->size || hit->second.mtime != state->mtime)
        to_read.push_back(*state);
      files[r].push_back(std::move(*state));
    }
  }
  // All folders' stale files are read in one batch, so the threads are shared across folders.
  const auto results = read_and_cache(to_read);
  for (std::size_t i = 0; i < to_read.size(); ++i) fresh[to_read[i].key] = results[i];

  std::vector<std::optional<RaceWindow>> windows(race_dirs.size());
  for (std::size_t r = 0; r < race_dirs.size(); ++r) {
    for (const FileState& f : files[r]) {
      const auto it = fresh.find(f.key);
      // The fresh result wins because read_and_cache erases the entry of a file that changed while
      // it was read; that result still counts for this call, and every other file has a valid
      // cache entry.
      const std::optional<RaceWindow>& w = it != fresh.end() ? it->second : cache_.at(f.key).window;
      if (!w) continue;
      auto& window = windows[r];
      if (!window) {
        window = w;
      } else {
        window->start = std::min(window->start, w->start);
        window->end = std::max(window->end, w->end);
      }
    }
  }
  return windows;
}

std::vector<std::optional<RaceWindow>> RaceTimeWindows::read_and_cache(const std::vector<FileState>& files) {
  std::vector<std::optional<RaceWindow>> results(files.size());
  // One file is one scan on one core; a few threads keep every core busy on a cold refresh.
  const std::size_t threads =
      std::min<std::size_t>(files.size(), std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic counter hands each index to exactly one thread, and each writes only its own
    // results slot, so no lock is needed.
    for (std::size_t i = next++; i < files.size(); i = next++) results[i] = compute_file_window(files[i].key);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  // Counts every file scanned, including those whose result is then not cached.
  files_read_ += files.size();

  for (std::size_t i = 0; i < files.size(); ++i) {
    // A file replaced while it was read is looked at again next time rather than trusted.
    const auto now = state_of(files[i].key);
    if (now && now->size == files[i].size && now->mtime == files[i].mtime) {
      cache_[files[i].key] = Entry{files[i].size, files[i].mtime, results[i]};
    } else {
      cache_.erase(files[i].key);
    }
  }
  return results;
}

std::optional<RaceWindow> RaceTimeWindows::window_of_file(const fs::path& file) {
  const auto state = state_of(file);
  if (!state) return std::nullopt;
  if (auto it = cache_.find(state->key); it != cache_.end() && it->second.size == state->size &&
                                         it->second.mtime == state->mtime)
    return it->second.window;
  return read_and_cache({*state})[0];
}

// A path that is only "sail_state.parquet", without a folder before it, gets "" because the slash
// is part of the tail.
std::string preferred_time_column(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  p = to_lower_text(p);
  const auto ends_with = [&](const std::string& tail) {
    return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (ends_with("/sail_state.parquet")) return "start_time";
  if (ends_with("/maneuver_data.parquet")) return "maneuver_start_time";
  return "";
}

FilterResult filter_out_time_window(const std::string& path, const std::optional<RaceWindow>& window,
                                    const std::string& preferred, spdlog::logger& log) {
  FilterResult result;
  // Held from the read to the rename: an append that comes meanwhile waits and then appends to
  // the filtered file instead of being overwritten by it.
  std::lock_guard<std::recursive_mutex> lock(parquet_thread_lock());
  // Rows still in the table's journal or queue go in first, so that the window is taken out of
  // everything recorded and nothing of it comes back from a later replay.
  WriteBehindAppender& appender = WriteBehindAppender::instance();
  appender.recover_file(path, MergePolicy::append());
  appender.flush_file(path);
  std::error_code ec;
  // A table that does not exist even after the flush returns FileMissing (the default outcome)
  // without a log message.
  if (!fs::exists(path, ec)) return result;
  // Read before the rewrite and passed into the copy options of the new file.
  const std::optional<std::uint64_t> journal_seq = parquet_journal_seq(path);
  const std::string source = source_of(path);
  Schema schema;
  std::vector<std::optional<TimeExpr>> exprs;
  std::vector<std::optional<std::int64_t>> cells;
  try {
    DuckConnection con;
    schema = read_schema(con, source);
    // One scan: the rows, and per column the values that read as times and those in the window.
    std::string select = "count(*)";
    for (std::size_t i = 0; i < schema.names.size(); ++i) {
      exprs.push_back(time_expr(schema.names[i], schema.types[i]));
      if (!exprs.back()) continue;
      select += ", count(" + exprs.back()->sql + ")";
      if (window) {
        const auto [lo, hi] = bounds_in(*window, exprs.back()->unit);
        select += ", count(*) FILTER (WHERE " + exprs.back()->sql + " BETWEEN " + std::to_string(lo) + " AND " +
                  std::to_string(hi) + ")";
      }
    }
    cells = one_row(con, "SELECT " + select + " FROM read_parquet(?)", source);
  } catch (const std::exception& e) {
    log.warn("Could not read parquet {}: {}", path, e.what());
    result.outcome = FilterOutcome::Unreadable;
    return result;
  }

  const std::int64_t rows = cells.empty() ? 0 : cells[0].value_or(0);
  struct Counts {
    std::int64_t times = 0;
    std::int64_t inside = 0;
  };
  std::vector<Counts> counts(schema.names.size());
  // The cell index must advance exactly as the select list was built above, or counts land on the
  // wrong columns.
  for (std::size_t i = 0, cell = 1; i < schema.names.size(); ++i) {
    if (!exprs[i]) continue;
    counts[i].times = cells[cell++].value_or(0);
    if (window) counts[i].inside = cells[cell++].value_or(0);
  }

  std::optional<std::size_t> chosen;
  if (!preferred.empty()) {
    const std::string want = lower_ascii(preferred);
    for (std::size_t i = 0; i < schema.names.size() && !chosen; ++i)
      if (lower_ascii(schema.names[i]) == want && counts[i].times > 0) chosen = i;
  }
  for (const std::string& name : candidate_time_columns()) {
    for (std::size_t i = 0; i < schema.names.size() && !chosen; ++i)
      if (schema.names[i] == name && counts[i].times > 0) chosen = i;
  }
  // Last resort: any time-capable column holding times in at least a fifth of the rows; with 100
  // rows, 20 such values pass because 20 * 5 >= 100.
  for (std::size_t i = 0; i < schema.names.size() && !chosen; ++i)
    if (rows > 0 && counts[i].times * 5 >= rows) chosen = i;
  if (!chosen) {
    log.info("No valid timestamps in {}; skipping filter.", path);
    result.outcome = FilterOutcome::NoTimeColumn;
    return result;
  }
  result.column = schema.names[*chosen];
  // The column is chosen before the window check so result.column is filled for NoWindow too.
  if (!window) {
    log.info("Missing race time window; skipping filter for {}.", path);
    result.outcome = FilterOutcome::NoWindow;
    return result;
  }

  result.removed = static_cast<std::size_t>(counts[*chosen].inside);
  log.debug("Filtering {} using column '{}': removed {} rows inside window [{}, {}].",
            fs::path(path).filename().string(), result.column, result.removed, format_race_instant(window->start),
            format_race_instant(window->end));
  if (result.removed == 0) {
    // Nothing to take out: the stored file stays exactly as it is.
    result.outcome = FilterOutcome::NothingInWindow;
    return result;
  }

  const fs::path target = fs::absolute(path);
  // The temporary sits beside the target, so the rename stays within one file system.
  const std::string tmp = (target.parent_path() / (".tmp_" + random_hex(16) + ".parquet")).string();
  try {
    fs::create_directories(target.parent_path());
    const auto [lo, hi] = bounds_in(*window, exprs[*chosen]->unit);
    DuckConnection con;
    // coalesce turns a NULL comparison (a cell that is not a time) into false, so NOT keeps such
    // rows.
    con.execute("COPY (SELECT * FROM read_parquet(" + ddb::quote_literal(source) + ") WHERE NOT coalesce(" +
                exprs[*chosen]->sql + " BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi) +
                ", false)) TO " + ddb::quote_literal(tmp) + " (" + parquet_copy_options(journal_seq) + ")");
    sync_file(tmp);
    fs::rename(tmp, target);
    result.outcome = FilterOutcome::Filtered;
  } catch (const std::exception& e) {
    std::error_code rm;
    // Any failure removes the temporary, ignoring errors, and the target is never renamed over.
    fs::remove(tmp, rm);
    log.warn("Could not overwrite parquet {}: {}", path, e.what());
    result.outcome = FilterOutcome::WriteFailed;
  }
  return result;
}

}  // namespace skv
