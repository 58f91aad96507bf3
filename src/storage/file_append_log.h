#pragma once
// Which rewrites of a table file only appended rows to it, as far as this process wrote it.
//
// Every write replaces a file by an atomic rename, so a reader that keeps something derived
// from a file (AisPositionsCache) sees a new file after each append. When the write was an
// append that kept every stored row, column and value as it was (append_parquet), the reader
// may keep what it derived from the earlier rows and read only the new ones; after any other
// write (a file rewritten, trimmed, replaced by another program) it must start over. The
// appending writer notes each such append here; readers ask whether the file went from the
// state they know to the state it is in by appends only.
//
// Files are recognised by device, inode, size and modification/change times (the rename gives
// each written file a new inode, so a rewrite never looks like the file it replaced).
//
// Thread safety: any thread; one mutex inside. Memory: the last kKeptPerFile appends of at most
// kKeptFiles files.

#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace skv {

struct FileIdentity {
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;

  // Nothing for a missing path or one that is not a regular file.
  static std::optional<FileIdentity> of(const std::string& path);
};

class FileAppendLog {
 public:
  static constexpr std::size_t kKeptPerFile = 64;
  static constexpr std::size_t kKeptFiles = 256;

  static FileAppendLog& instance();

  // The file went from `before` to `after` by rows appended after its stored rows, which kept
  // their columns, types and values (new columns may follow the stored ones).
  void note_append(const std::string& path, const FileIdentity& before, const FileIdentity& after);
  // True when the file went from `from` to `to` through noted appends only (or did not change).
  bool appended_only(const std::string& path, const FileIdentity& from, const FileIdentity& to) const;

 private:
  static std::string key(const std::string& path);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::pair<FileIdentity, FileIdentity>>> appends_;  // guarded by mutex_
  std::list<std::string> files_;  // least recently noted last; guarded by mutex_
};

}  // namespace skv
