/*
 * Appends time-stamped lines to a text log in the raw log folder. The constructor chooses the
 * name, creates the folder, opens the file for appending, registers the file's device and inode in
 * a process-wide count and writes a header. log and note shape one entry each and write it through
 * write_line, which flushes under the instance mutex. close writes a trailer and releases the
 * registration. escape_log_text and unescape_log_text form a reversible pair so that any text
 * stays on one line.
 */
#include "acquisition/nmea_logger_impl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "acquisition/utf8_text.h"
#include "core/local_time.h"
#include "core/logging_setup.h"

namespace skv {
namespace fs = std::filesystem;

namespace {

bool is_blank(std::string_view s) { return acquisition::trim_whitespace(s).empty(); }

// Writes over characters 10, 13 and 16 of the formatted time, its separators, to give a name like
// the example.
std::string clock_file_name(Timestamp t) {
  // 2025-09-15_18-41-43
  std::string s = format_datetime(t);
  s[10] = '_';
  s[13] = '-';
  s[16] = '-';
  return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The files the raw logs of this process hold open for writing, by device and inode, with the
// number of logs holding each.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
// The count lets two loggers on the same file keep it registered until both release it.
struct OpenLogs {
  std::mutex mutex;
  std::map<FileIdentity, int> files;
};
OpenLogs& open_logs() {
  static OpenLogs* logs = new OpenLogs;  // never destroyed: logs may close during program exit
  return *logs;
}

// Each write is flushed, so an entry reaches the file before the call returns. A short write or a
// failed flush throws with the errno text.
void write_all(std::FILE* f, std::string_view text, const std::string& path) {
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
    const int err = errno;
    throw std::runtime_error("Cannot write to " + path + ": " + std::strerror(err));
  }
}

}  // namespace

NMEALoggerImpl::NMEALoggerImpl(const PathManagerInterface& path_manager, const std::optional<std::string>& file_name) {
  const fs::path dir = path_manager.get_raw_log_dir();
  const Timestamp created = now_local();
  if (!file_name || is_blank(*file_name)) {
    filename_ = clock_file_name(created) + ".txt";
  } else {
    const std::string& name = *file_name;
    // Separators, NUL, "." and ".." are refused so the file stays inside the log folder. "run1"
    // becomes "run1.txt".
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "." || name == "..") {
      throw std::runtime_error("Invalid log file name: '" + name + "' (it must not contain a path)");
    }
    filename_ = ends_with(name, ".txt") ? name : name + ".txt";
  }

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("Cannot create the log folder " + dir.string() + ": " + ec.message());
  path_ = (dir / filename_).string();

  // Append mode extends an existing file of the same name rather than truncating it.
  file_.reset(std::fopen(path_.c_str(), "a"));
  if (!file_) {
    const int err = errno;
    throw std::runtime_error("Cannot open the log file " + path_ + ": " + std::strerror(err));
  }
  struct stat st {};
  // If fstat fails, identity_ stays empty and is_open_for_writing will not report this file.
  if (::fstat(::fileno(file_.get()), &st) == 0) {
    identity_ = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    std::lock_guard lock(open_logs().mutex);
    ++open_logs().files[*identity_];
  }
  try {
    write_all(file_.get(), "NMEA Log - Started at " + format_datetime(created) + "\n" + kSeparator + "\n", path_);
  } catch (...) {
    // The registration is undone before rethrowing, so a failed header leaves no count behind.
    std::lock_guard lock(mutex_);
    release_file();
    throw;
  }
}

NMEALoggerImpl::~NMEALoggerImpl() {
  std::lock_guard lock(mutex_);
  release_file();
}

// Callers hold mutex_. The entry is erased when its count reaches zero.
void NMEALoggerImpl::release_file() {
  file_.reset();
  if (!identity_) return;
  std::lock_guard lock(open_logs().mutex);
  const auto it = open_logs().files.find(*identity_);
  if (it != open_logs().files.end() && --it->second <= 0) open_logs().files.erase(it);
  identity_.reset();
}

// Matching by device and inode makes two different paths to the same file agree. A path that
// cannot be stat'ed gives false.
bool NMEALoggerImpl::is_open_for_writing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  std::lock_guard lock(open_logs().mutex);
  return open_logs().files.count(
             FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) > 0;
}

std::string escape_log_text(std::string_view text) {
  // Text with no CR or LF that does not start with a backslash is kept as it is. Otherwise a
  // leading backslash marks the escaped form.
  if (text.find_first_of("\r\n") == std::string_view::npos && (text.empty() || text[0] != '\\')) {
    return std::string(text);
  }
  std::string out = "\\";
  out.reserve(text.size() + 8);
  // Example: "a", LF, "b" becomes backslash, "a", backslash, "n", "b".
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescape_log_text(std::string_view text) {
  // Only text starting with the marker is unescaped. The marker itself is skipped by starting at
  // 1.
  if (text.empty() || text[0] != '\\') return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      // A backslash before any other character, or at the end, is kept literally.
      if (n == '\\' || n == 'r' || n == 'n') {
        out += n == 'r' ? '\r' : n == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string NMEALoggerImpl::log(std::string_view line) {
  std::string entry = format_clock(now_local());
  entry += " - ";
  // A line break written as it came would end the entry early, and what followed it would be
  // read as lines of the log's own (headers, entries with other times).
  entry += escape_log_text(acquisition::trim_whitespace(line));
  return write_line(std::move(entry));
}

std::string NMEALoggerImpl::note(std::string_view text) {
  std::string entry = format_clock(now_local());
  // Invalid UTF-8 is dropped, and control characters and DEL become spaces.
  entry += kNoteMark;
  // A note is one line whatever it quotes (an error text from the system, a device path).
  const std::string clean = acquisition::utf8_drop_invalid(text);
  for (const char c : acquisition::trim_whitespace(clean)) {
    const unsigned char u = static_cast<unsigned char>(c);
    entry += (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
  return write_line(std::move(entry));
}

std::string NMEALoggerImpl::write_line(std::string entry) {
  std::lock_guard lock(mutex_);
  // Writing after close() throws.
  if (!file_) throw std::runtime_error("I/O operation on closed file.");
  entry.push_back('\n');
  write_all(file_.get(), entry, path_);
  entry.pop_back();
  // The entry is returned without its newline.
  return entry;
}

void NMEALoggerImpl::close() {
  std::lock_guard lock(mutex_);
  // A second close() does nothing. A failed trailer is logged, and release_file still runs.
  if (!file_) return;
  const std::string trailer =
      std::string(kSeparator) + "\nNMEA Log - Ended at " + format_datetime(now_local()) + "\n";
  try {
    write_all(file_.get(), trailer, path_);
  } catch (const std::exception& e) {
    // Closing happens while the connection is taken down; it must not fail that.
    get_logger("utils.implementations.nmea_logger_impl")->error("Error closing NMEA log: {}", e.what());
  }
  release_file();
}

}  // namespace skv
