/*
 * Keeps, per normalised absolute path, the before-and-after identities of appends this process
 * made, and answers whether one identity leads to another by following those links. note_append
 * bounds the history and keeps the most recently written files first.
 */
#include "storage/file_append_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace skv {

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  // Times are kept in nanoseconds so that two writes within the same second still give different
  // identities.
  id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

FileAppendLog& FileAppendLog::instance() {
  static FileAppendLog log;
  return log;
}

std::string FileAppendLog::key(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

void FileAppendLog::note_append(const std::string& path, const FileIdentity& before, const FileIdentity& after) {
  const std::string k = key(path);
  std::lock_guard lk(mutex_);
  auto& list = appends_[k];
  list.emplace_back(before, after);
  if (list.size() > kKeptPerFile) list.pop_front();
  // Moving the path to the front keeps files_ in recency order; past 256 files, the oldest one is
  // dropped together with its whole history.
  files_.remove(k);
  files_.push_front(k);
  if (files_.size() > kKeptFiles) {
    appends_.erase(files_.back());
    files_.pop_back();
  }
}

bool FileAppendLog::appended_only(const std::string& path, const FileIdentity& from, const FileIdentity& to) const {
  std::lock_guard lk(mutex_);
  const auto it = appends_.find(key(path));
  FileIdentity at = from;
  // Each step takes the newest append that starts at the current identity; the step cap ends a
  // cycle of identities instead of looping forever. Example: from A with appends A→B and B→C,
  // reaching C takes two steps.
  for (std::size_t steps = 0; !(at == to); ++steps) {
    if (it == appends_.end() || steps > it->second.size()) return false;
    const auto& list = it->second;
    const auto next = std::find_if(list.rbegin(), list.rend(), [&](const auto& a) { return a.first == at; });
    if (next == list.rend()) return false;
    at = next->second;
  }
  return true;
}

}  // namespace skv
