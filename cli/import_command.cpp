#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <system_error>

#include "recording/raw_log_import.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "config/path_manager_impl.h"
#include "storage/write_behind_appender.h"

namespace skv::cli {

namespace {

std::string stream_line(const char* name, std::uint64_t received, std::uint64_t decoded, std::uint64_t stored) {
  return std::string("  ") + name + ": " + std::to_string(received) + " messages, " + std::to_string(decoded) +
         " decoded, " + std::to_string(stored) + " stored";
}

namespace fs = std::filesystem;

// A pipe or FIFO can be read once only, while an import reads its log twice (a scan that checks
// everything before anything is written, then the import): its bytes are first copied to a
// private temporary folder, under the same file name so that the race is named as from the pipe.
class SpooledLog {
 public:
  SpooledLog() = default;
  SpooledLog(const SpooledLog&) = delete;
  SpooledLog& operator=(const SpooledLog&) = delete;
  ~SpooledLog() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // False with the reason when the input cannot be copied.
  bool copy(const std::string& source, std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "skelvane-import-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "cannot create a temporary folder for " + source + ": " + std::strerror(errno);
      return false;
    }
    dir_ = pattern;
    std::string name = fs::path(source).filename().string();
    if (name.empty() || name == "." || name == "..") name = "log.txt";
    path_ = (fs::path(dir_) / name).string();
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(path_, std::ios::binary);
    if (!in || !out) {
      error = "cannot read " + source;
      return false;
    }
    // Block by block: `out << in.rdbuf()` marks the output failed when the pipe was empty,
    // which would blame the temporary folder for an empty input (refused later, as such).
    std::vector<char> block(1 << 16);
    while (out && (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0))
      out.write(block.data(), in.gcount());
    out.flush();
    if (in.bad() || !out) {
      error = "cannot copy " + source + " to " + path_ + " (is the temporary folder full?)";
      return false;
    }
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// The reason, naming the input as the user gave it rather than its temporary copy.
std::string as_given(std::string text, const std::string& copy, const std::string& given) {
  if (copy.empty()) return text;
  for (auto at = text.find(copy); at != std::string::npos; at = text.find(copy, at + given.size()))
    text.replace(at, copy.size(), given);
  return text;
}

}  // namespace

int run_import_log(const GlobalArgs& g, const ImportArgs& args) {
  constexpr const char* kCommand = "import-log";
  std::unique_ptr<PathManagerImpl> paths;
  try {
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }

  SpooledLog spooled;
  std::error_code ec;
  const fs::file_status status = fs::status(args.log, ec);
  if (!ec && fs::is_fifo(status)) {
    std::string error;
    if (!spooled.copy(args.log, error)) return fail(kCommand, error);
  } else if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    // A terminal or device never ends like a log does: refused rather than waited on.
    return fail(kCommand, args.log + " is not a file or a pipe");
  }

  ServiceLines service_lines;
  RawLogImporter importer(*paths, [](const std::string& line) { write_line(stdout, line); });
  RawLogImportOptions options;
  options.log_path = spooled.path().empty() ? args.log : spooled.path();
  options.race_name = args.race;
  options.append = args.append;
  const RawLogImportResult r = importer.import_log(options);
  WriteBehindAppender& appender = WriteBehindAppender::instance();
  appender.shutdown();
  const std::size_t unwritten = appender.stats().pending_rows;
  // The switch's own announcements (on for the import, off again after) are not news here;
  // anything else the stores said is.
  for (const std::string& line : service_lines.take())
    if (line != "Data saving enabled" && line != "Data saving disabled") write_line(stdout, line);

  if (!r.success) {
    const std::string error = as_given(r.error, spooled.path(), args.log);
    return fail(kCommand, r.tables_exist ? error + " (--append adds them after the existing rows; --race imports under another name)" : error);
  }
  if (unwritten > 0) {
    return fail(kCommand, std::to_string(unwritten) + " rows of race " + r.race_id + " could not be written");
  }
  write_line(stdout, "Imported " + args.log + " into race " + r.race_id + (args.append ? " (appended)" : ""));
  if (r.scan.nmea > 0)
    write_line(stdout, stream_line("NMEA", r.summary.nmea_received, r.summary.nmea_decoded, r.summary.nmea_stored));
  if (r.scan.ais > 0)
    write_line(stdout, stream_line("AIS", r.summary.ais_received, r.summary.ais_decoded, r.summary.ais_stored));
  if (r.skipped_undated > 0)
    write_line(stdout, "  " + std::to_string(r.skipped_undated) + " entries skipped: their block has no dated header");
  if (r.scan.skipped_lines > 0)
    write_line(stdout, "  " + std::to_string(r.scan.skipped_lines) + " lines skipped: not part of the log format");
  return kExitOk;
}

}  // namespace skv::cli
