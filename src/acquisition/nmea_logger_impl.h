#pragma once
// Raw log of one stream in <data dir>/nmea_logs: a header, one time-prefixed entry per message,
// a trailer. Opening an existing file appends a new block, so earlier connections are kept.
//
// Thread affinity: created and closed on the thread that owns the connection; log() is called on
// the receiver's listener thread. log() and close() are serialised by an internal mutex, so an
// entry racing with close() is either written whole before the trailer or reported as an error.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "acquisition/nmea_logger_interface.h"
#include "config/path_manager_interface.h"

namespace skv {

// One message is one line of the log. A message holding a CR or LF (several sentences in one
// datagram), or starting with a backslash, is written escaped: a backslash first, then the text
// with "\\" for a backslash, "\r" for CR and "\n" for LF. Every other message is written as it
// came. Messages reach the log through the "$" and "!" routes, so a log written before escaping
// existed holds no entry starting with a backslash, and every such log reads as it always did.
std::string escape_log_text(std::string_view text);
// The message an entry's text stands for: unescaped when it starts with a backslash, else as
// it stands. In an escaped entry a backslash before any other character is kept as it is.
std::string unescape_log_text(std::string_view text);

class NMEALoggerImpl : public NMEALoggerInterface {
 public:
  // Opens (creating the folder when missing) and writes the two header lines. The name gets
  // ".txt" unless it already ends with it; a missing or blank name becomes the creation time
  // ("YYYY-MM-DD_HH-MM-SS.txt"). Throws std::runtime_error when the folder cannot be created,
  // the file cannot be opened, or the name is not a plain file name (it holds a path separator
  // or a NUL, or is "." or ".."): a race name must never place the log outside the log folder.
  NMEALoggerImpl(const PathManagerInterface& path_manager, const std::optional<std::string>& file_name = std::nullopt);
  ~NMEALoggerImpl() override;
  NMEALoggerImpl(const NMEALoggerImpl&) = delete;
  NMEALoggerImpl& operator=(const NMEALoggerImpl&) = delete;

  // Whether a raw log of this process is open for writing on that file (the same file however
  // the path is spelt). A log being written belongs to a live recording whatever race its name
  // says, so nothing may delete it. Any thread.
  static bool is_open_for_writing(const std::string& path);

  std::string log(std::string_view line) override;
  std::string note(std::string_view text) override;
  void close() override;
  const std::string& filename() const override { return filename_; }
  // Full path of the log file.
  const std::string& path() const { return path_; }

  static constexpr const char* kSeparator = "---------------------------------------------------";
  // Between the clock and the text of a note; an entry has " - " there.
  static constexpr const char* kNoteMark = " # ";

 private:
  std::string write_line(std::string line);
  void release_file();  // under mutex_: closes the file and leaves the registry of open logs

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string filename_;
  std::string path_;
  std::mutex mutex_;                             // guards file_ and identity_
  std::unique_ptr<std::FILE, FileCloser> file_;  // null once closed
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_;  // device and inode while registered
};

}  // namespace skv
