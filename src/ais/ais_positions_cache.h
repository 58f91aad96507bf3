#pragma once
// What the AIS tabs need to know about a race's position_boats table, kept between refreshes.
//
// A long race holds millions of reports and the tabs refresh on every check-box change, but
// the file only ever grows at its end: the write-behind appender appends batches after the
// rows already there. So the summary of a file (per MMSI its latest report, by time and by
// text, and the MMSIs in order of first appearance) is built once, and afterwards only the
// rows added since are scanned. A file that changed otherwise (rewritten, trimmed by a time
// window delete, replaced by another program) is summarised anew: FileAppendLog says whether
// the file went from the state summarised to its present state through appends only.
//
// Rows read by position (the latest rows shown by the tabs) are kept too, so an unchanged
// table costs one stat() per refresh.
//
// Files whose MMSI column is not numeric, whose datetime_log is not text, or whose latest
// fixed-width time text is no date at all are not summarised (summary() gives nothing): the
// readers take the whole-table way for them.
//
// Thread safety: every call takes the cache's own mutex; callers hold parquet_thread_lock()
// around summary() and the reads that use it, so that no in-process writer replaces the file
// in between. Memory: at most kMaxFiles files and kMaxRowsKept rows per file.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ais/position_boats_scan.h"
#include "core/local_time.h"
#include "core/record_table.h"
#include "storage/file_append_log.h"

namespace skv {

class AisPositionsCache {
 public:
  static constexpr std::size_t kMaxFiles = 8;
  static constexpr std::size_t kMaxRowsKept = 4096;

  struct LatestByTime {
    Timestamp when;
    std::uint64_t row = 0;  // the first row in file order among equal times
  };
  struct LatestByText {
    std::string text;
    std::uint64_t row = 0;  // the first row in file order holding that text
  };
  // The summary of rows [0, rows) of one file. Rows whose MMSI is no whole number are in
  // heard only; rows without datetime_log in neither latest map; rows whose time cannot be
  // read are not in by_time.
  struct Summary {
    position_scan::Schema schema;
    position_scan::MmsiKind mmsi_kind = position_scan::MmsiKind::Integer;
    std::uint64_t rows = 0;
    std::unordered_map<std::int64_t, LatestByTime> by_time;
    std::unordered_map<std::int64_t, LatestByText> by_text;
    std::vector<std::string> heard;  // MMSI texts in order of first appearance
    std::unordered_set<std::string> heard_set;
  };

  struct Stats {
    std::uint64_t hits = 0;        // file unchanged
    std::uint64_t extensions = 0;  // the file grew: only the added rows scanned
    std::uint64_t rebuilds = 0;    // summarised from the start
  };

  // The one cache of the program.
  static AisPositionsCache& instance();

  // The summary of the file as it is now; nothing when the file is missing or is not one this
  // cache summarises. Throws std::runtime_error when the file cannot be read. The pointer stays
  // valid until the next call for the same file.
  std::shared_ptr<const Summary> summary(const std::string& path);

  // The rows at these places of the file summarised last (places of its summary), in file
  // order, with the columns the tabs show or need (kept per row). Throws std::runtime_error
  // when the file cannot be read.
  RecordTable rows_at(const std::string& path, const std::vector<std::uint64_t>& positions);

  Stats stats() const;
  void clear();

 private:
  struct Entry {
    std::optional<FileIdentity> id;  // the file summarised; nothing: to be summarised anew
    std::shared_ptr<Summary> summary;  // null: a file this cache does not summarise
    std::unordered_map<std::uint64_t, RecordTable> kept_rows;  // one row each
  };

  static std::shared_ptr<Summary> build(ddb::DuckConnection& con, const std::string& path,
                                        const position_scan::Schema& schema, std::uint64_t rows);
  static void scan_added(ddb::DuckConnection& con, const std::string& path, Summary& s, std::uint64_t from);
  Entry& slot(const std::string& path);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
  std::list<std::string> recent_;                   // most recently used first; guarded by mutex_
  Stats stats_;                                     // guarded by mutex_
};

}  // namespace skv
