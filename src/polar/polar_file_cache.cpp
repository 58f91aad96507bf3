/*
 * Keeps one parsed polar file in memory. It is keyed by its path and by a stat identity: device,
 * inode, size and modification time in nanoseconds. find returns the held snapshot only when both
 * match; store replaces it and clear drops it, all under one mutex. A snapshot builds its
 * target-speed index and its figure pivot lazily, each once.
 */
#include "polar/polar_file_cache.h"

#include <sys/stat.h>

namespace skv::polar {

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  // A missing path, or anything that is not a regular file such as a directory, gives nullopt.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return id;
}

const TargetSpeedIndex& PolarSnapshot::index() const {
  // call_once makes concurrent first callers wait, so a shared const snapshot builds its index a
  // single time.
  std::call_once(index_once_, [this] { index_ = TargetSpeedIndex(table_); });
  return index_;
}

const PolarFigurePivot& PolarSnapshot::figure_pivot() const {
  std::call_once(pivot_once_, [this] { pivot_.emplace(table_); });
  return *pivot_;
}

std::shared_ptr<const PolarSnapshot> PolarFileCache::find(const std::string& path, const FileIdentity& identity) const {
  std::lock_guard lock(mutex_);
  // Only one snapshot is held: storing the snapshot of another path evicts this one.
  if (snapshot_ && snapshot_->path() == path && snapshot_->identity() == identity) return snapshot_;
  return nullptr;
}

void PolarFileCache::store(std::shared_ptr<const PolarSnapshot> snapshot) {
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(snapshot);
}

void PolarFileCache::clear() {
  std::lock_guard lock(mutex_);
  snapshot_.reset();
}

}  // namespace skv::polar
