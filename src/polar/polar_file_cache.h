#pragma once
// The polar file parsed once and kept while the file stays the same. The live screen asks for a
// target speed for every decoded record; re-reading an unchanged file each time would cost a
// Parquet read per record. A rebuild or an import replaces the file (new inode, size or
// modification time), so the very next query sees it.
//
// Thread safety: every member may be called from any thread; snapshots are immutable.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/record_table.h"
#include "polar/model/polar_figure_pivot.h"
#include "polar/model/polar_queries.h"

namespace skv::polar {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file, or nullopt when it does not exist or cannot be examined.
std::optional<FileIdentity> file_identity(const std::string& path);

// One parsed polar file: the table as read and, built on first use, its target-speed index and
// its lines for the polar figure.
class PolarSnapshot {
 public:
  PolarSnapshot(std::string path, FileIdentity identity, RecordTable table)
      : path_(std::move(path)), identity_(identity), table_(std::move(table)) {}
  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }
  const RecordTable& table() const { return table_; }
  const TargetSpeedIndex& index() const;
  const PolarFigurePivot& figure_pivot() const;

 private:
  std::string path_;
  FileIdentity identity_;
  RecordTable table_;
  mutable std::once_flag index_once_;
  mutable TargetSpeedIndex index_;
  mutable std::once_flag pivot_once_;
  mutable std::optional<PolarFigurePivot> pivot_;
};

class PolarFileCache {
 public:
  // The snapshot of that path when it was taken from a file of this identity, else null.
  std::shared_ptr<const PolarSnapshot> find(const std::string& path, const FileIdentity& identity) const;
  void store(std::shared_ptr<const PolarSnapshot> snapshot);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const PolarSnapshot> snapshot_;
};

}  // namespace skv::polar
