#include <memory>
#include <string>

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

}  // namespace

int run_import_log(const GlobalArgs& g, const ImportArgs& args) {
  constexpr const char* kCommand = "import-log";
  std::unique_ptr<PathManagerImpl> paths;
  try {
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }

  ServiceLines service_lines;
  RawLogImporter importer(*paths, [](const std::string& line) { write_line(stdout, line); });
  RawLogImportOptions options;
  options.log_path = args.log;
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
    return fail(kCommand, r.tables_exist ? r.error + " (--append adds them after the existing rows; --race imports under another name)" : r.error);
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
