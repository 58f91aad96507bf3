/*
 * Replaces a file only once its new content is whole: the constructor picks a hidden name in the
 * target's folder, write_all or an outside writer fills it, and commit flushes it and renames it
 * over the target. Until commit succeeds, the destructor deletes the temporary file.
 */
#include "core/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/uuid.h"

namespace skv {

void sync_file_to_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  const int rc = ::fsync(fd);
  // errno is saved before close, which could overwrite it.
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw std::system_error(err, std::generic_category(), "cannot flush " + path + " to disk");
}

ReplacingFile::ReplacingFile(const std::filesystem::path& target, const std::string& suffix)
    : target_(target.string()) {
  std::filesystem::path dir = target.parent_path();
  // A bare file name has an empty parent, so the temporary file then goes in the current folder.
  if (dir.empty()) dir = ".";
  temp_ = (dir / (".tmp_" + random_hex(16) + suffix)).string();
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) ::unlink(temp_.c_str());
}

void ReplacingFile::write_all(const std::string& content) {
  // O_EXCL makes creation fail rather than reuse an existing file of the same name.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temp_);
  const char* p = content.data();
  std::size_t left = content.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // fsync on the descriptor that wrote: it is the one a failed write-back is reported to.
  if (!err && ::fsync(fd) != 0) err = errno;
  // A close error is reported only when no earlier step failed, so the first error is the one
  // thrown.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) throw std::system_error(err, std::generic_category(), "cannot write " + target_);
  synced_ = true;
}

void ReplacingFile::commit() {
  if (!synced_) sync_file_to_disk(temp_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot replace " + target_);
  // Set only after the rename succeeds, so a failed commit still lets the destructor remove the
  // temporary file.
  committed_ = true;
}

}  // namespace skv
