#pragma once
// A file that replaces another only once it is whole: written under a temporary name in the
// target's folder (same file system, so the rename is atomic), forced to disk, then renamed over
// the target. Readers see the old file or the new one, never half of one, and a power loss after
// the rename cannot leave an empty file under the target's name.
//
// Temporary names start with ".tmp_", which the readers of a folder skip. Not thread-safe; one
// writer per object.

#include <filesystem>
#include <string>

namespace skv {

// Forces the bytes of the file at path to disk. Throws std::system_error (errno) on failure.
void sync_file_to_disk(const std::string& path);

class ReplacingFile {
 public:
  // suffix: the ending the writer needs (".parquet", ".xlsx"), or none. Creates nothing yet.
  explicit ReplacingFile(const std::filesystem::path& target, const std::string& suffix = {});
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Where to write.
  const std::string& path() const { return temp_; }
  const std::string& target() const { return target_; }

  // Writes the whole content to the temporary file and forces it to disk. Throws
  // std::system_error (errno): "cannot create <temporary>" or "cannot write <target>".
  void write_all(const std::string& content);

  // Forces the temporary file to disk (unless write_all did) and renames it over the target. Throws std::system_error
  // (errno) on failure, leaving the target as it was; the temporary file goes with this object.
  void commit();

 private:
  std::string target_;
  std::string temp_;
  bool synced_ = false;
  bool committed_ = false;
};

}  // namespace skv
