#pragma once
// Decodes a raw log back into a race's tables, the way a live connection with data saving on
// would have stored its messages: every entry goes through the recording chain's decoder
// wrappers and a storage router over the boat and AIS stores, stamped with the date and clock
// time it was logged at. This recovers a race recorded with data saving off.
//
// What differs from the live recording: datetime_log has whole seconds (the log keeps no more),
// and maneuver_status is "inactive" (the log does not say when the crew was in a maneuver).
//
// Thread affinity: one import at a time, on the calling thread. The import turns the
// process-wide data-saving switch on, as the live connection it stands for had it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recording/recording_session.h"

namespace skv {

class PathManagerInterface;

// What a first reading of a log found.
struct RawLogScan {
  std::size_t entries = 0;
  std::size_t nmea = 0;      // entries starting with "$"
  std::size_t ais = 0;       // entries starting with "!"
  std::size_t undated = 0;   // entries of a block without a readable header
  std::size_t blocks = 0;
  std::size_t skipped_lines = 0;
};

struct RawLogImportOptions {
  std::string log_path;
  std::string race_name;  // empty: from the log's file name (race_name_from_log)
  bool append = false;    // add to tables the race already has, instead of refusing
};

struct RawLogImportResult {
  bool success = false;
  std::string error;  // one line, when !success
  bool tables_exist = false;  // refused because the race already has tables the log would add to
  std::string race_id;
  RawLogScan scan;
  RecordingSummary summary;  // per stream: entries read, records decoded, records stored
  std::size_t skipped_undated = 0;  // entries not imported because their date is unknown
};

class RawLogImporter {
 public:
  // console: the wrappers' lines about failures (refused rows, storage errors); may be empty.
  explicit RawLogImporter(const PathManagerInterface& paths, std::function<void(const std::string&)> console = {});

  // Checks everything first (file, race name, content, existing tables); on any refusal nothing
  // is written. Writes every queued row before returning.
  RawLogImportResult import_log(const RawLogImportOptions& options);

  // Reads the whole log once; false with the reason when it cannot be read.
  static bool scan(const std::string& path, RawLogScan& out, std::string& error);
  // The race a log belongs to: its file name without ".txt" and then without "_ais".
  static std::string race_name_from_log(const std::string& path);
  // The table files of the race that an import of such a log would add rows to and that exist
  // already (including rows set aside beside an unreadable table).
  std::vector<std::string> existing_tables(const std::string& race_id, const RawLogScan& scan) const;

 private:
  const PathManagerInterface& paths_;
  std::function<void(const std::string&)> console_;
};

}  // namespace skv
