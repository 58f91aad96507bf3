#pragma once
// Reader of the raw logs NMEALoggerImpl writes, for replaying and re-importing a race.
//
// A log file holds one block per connection: the header ("NMEA Log - Started at <date time>"
// and the separator), one "HH:MM:SS - <message>" entry per message, and the trailer (the
// separator and "NMEA Log - Ended at <date time>"). A block whose program ended without closing
// the log has no trailer; the next header still starts a new block.
//
// Entries carry only a clock time. Their date is the header's date, plus one day each time the
// clock goes back by more than an hour within the block (midnight passed). A smaller step back
// is the wall clock being set back (end of summer time, a time sync) and keeps the date: nothing
// logs for 23 hours in a row within one connection.
//
// A note ("HH:MM:SS # <text>": the source lost or back) is about the stream, not a message: it
// ends the entry before it and is skipped (counted in notes()); its clock still counts for the
// midnight rule.
//
// A message that held line breaks is logged escaped on one line (see escape_log_text) and read
// back as it came. Logs written before escaping existed held such a message as one entry whose
// later lines carry no clock; those lines are joined back to their entry. Any other line (text before the first entry of a block,
// damaged lines) is skipped and counted.
//
// Streams the file: memory stays flat whatever the size of the log. Not thread-safe; use one
// reader per thread.

#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "core/local_time.h"

namespace skv {

struct RawLogEntry {
  std::string message;        // as logged; lines of a multi-line message joined with '\n'
  std::size_t line = 0;       // 1-based line of the entry in the file
  std::size_t block = 0;      // 0-based; every header (or entry after a trailer) starts a block
  int clock_seconds = 0;      // the entry's clock as seconds since midnight
  int day = 0;                // midnights passed since the block started
  // The block's date (plus day) and the clock; nothing when the block has no readable header.
  std::optional<Timestamp> time;
};

class RawLogReader {
 public:
  // Reads from a stream the caller keeps alive.
  explicit RawLogReader(std::istream& in);
  // Opens the file; check is_open() / open_error().
  explicit RawLogReader(const std::string& path);
  RawLogReader(const RawLogReader&) = delete;
  RawLogReader& operator=(const RawLogReader&) = delete;

  bool is_open() const { return in_ != nullptr; }
  const std::string& open_error() const { return open_error_; }

  // The next entry, or nothing at the end of the file.
  std::optional<RawLogEntry> next();

  // Blocks seen so far (headers, plus runs of entries outside any header).
  std::size_t blocks() const { return block_count_; }
  // Lines skipped so far because they are neither part of the format nor of an entry.
  std::size_t skipped_lines() const { return skipped_lines_; }
  // Notes skipped so far.
  std::size_t notes() const { return notes_; }

  // Largest step back of the clock, in seconds, read as a clock adjustment rather than midnight.
  static constexpr int kClockAdjustmentSeconds = 3600;

  static constexpr const char* kHeaderPrefix = "NMEA Log - Started at ";
  static constexpr const char* kTrailerPrefix = "NMEA Log - Ended at ";

 private:
  void start_block(std::optional<Timestamp> started);
  RawLogEntry make_entry(int clock_seconds, std::string message);
  // Counts a clock read in the block: a step back of more than an hour is midnight.
  void advance_clock(int clock_seconds);
  std::optional<RawLogEntry> take_current();

  std::unique_ptr<std::ifstream> owned_;
  std::istream* in_ = nullptr;
  std::string open_error_;

  std::size_t line_no_ = 0;
  std::size_t block_count_ = 0;
  std::size_t skipped_lines_ = 0;
  std::size_t notes_ = 0;

  bool in_block_ = false;              // a header (or an entry) opened a block not yet ended
  std::optional<Timestamp> block_date_;  // midnight of the block's header date
  std::optional<int> previous_clock_;   // clock of the last entry (or of the header)
  int day_ = 0;

  std::optional<RawLogEntry> current_;  // the entry whose continuation lines may follow
};

}  // namespace skv
