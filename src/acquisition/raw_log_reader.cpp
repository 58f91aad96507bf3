/*
 * Turns a raw log into entries by reading it line by line. next() sorts each trimmed line into one
 * of six kinds: header, trailer, separator, note, entry or continuation. Each new entry is held in
 * current_ until a later line shows it can take no more continuation lines, and only then is it
 * returned. start_block resets the date and day state. Both entries and notes go through
 * advance_clock, so either can count a midnight. take_current is the only way an entry leaves the
 * reader, and it undoes the logger's escaping.
 */
#include "acquisition/raw_log_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "acquisition/nmea_logger_impl.h"
#include "core/text.h"

namespace skv {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Strips trailing CR, LF, blanks and tabs, so CRLF line ends and padding still compare equal to
// the separator and the prefixes.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}


// The caller must already have checked that at + 1 is inside s. A non-digit gives -1, which every
// range check in entry_clock rejects.
int two_digits(std::string_view s, std::size_t at) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// "HH:MM:SS -" followed by the end of the line or a blank: the clock as seconds, else -1.
int entry_clock(std::string_view line) {
  if (line.size() < 10 || line[2] != ':' || line[5] != ':' || line[8] != ' ' || line[9] != '-') return -1;
  if (line.size() > 10 && line[10] != ' ') return -1;
  const int h = two_digits(line, 0), m = two_digits(line, 3), s = two_digits(line, 6);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
  // For example, "12:05:07 - $GPRMC" gives 12*3600 + 5*60 + 7 = 43507.
  return h * 3600 + m * 60 + s;
}

// "HH:MM:SS #" followed by the end of the line or a blank: the note's clock as seconds, else -1.
int note_clock(std::string_view line) {
  if (line.size() < 10 || line[8] != ' ' || line[9] != '#') return -1;
  if (line.size() > 10 && line[10] != ' ') return -1;
  // Reuses entry_clock's checks on a copy of the first ten characters, with '#' swapped for '-'.
  // For example, "09:00:00 #" becomes "09:00:00 -" and gives 32400.
  std::string as_entry(line.substr(0, 10));
  as_entry[9] = '-';
  return entry_clock(as_entry);
}

}  // namespace

RawLogReader::RawLogReader(std::istream& in) : in_(&in) {}

RawLogReader::RawLogReader(const std::string& path) {
  owned_ = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*owned_) {
    const int err = errno;
    // errno can be zero when the stream fails without an OS error, hence the fixed text. in_ stays
    // null, so is_open() is false.
    open_error_ = err ? std::strerror(err) : "cannot open the file";
    owned_.reset();
    return;
  }
  in_ = owned_.get();
}

void RawLogReader::start_block(std::optional<Timestamp> started) {
  ++block_count_;
  in_block_ = true;
  day_ = 0;
  block_date_.reset();
  previous_clock_.reset();
  // The header's time of day seeds previous_clock_, so a first entry after midnight already counts
  // as day 1. For example, header 23:58:00 (86280) then entry 00:01:00 (60): 86280 - 60 > 3600.
  if (started) {
    CivilTime c = to_civil(*started);
    previous_clock_ = c.hour * 3600 + c.minute * 60 + c.second;
    c.hour = c.minute = c.second = c.microsecond = 0;
    block_date_ = from_civil(c);
  }
}

RawLogEntry RawLogReader::make_entry(int clock_seconds, std::string message) {
  // A block opened this way has no date, so every entry in it has no time.
  if (!in_block_) start_block(std::nullopt);  // entries with no header before them
  advance_clock(clock_seconds);

  RawLogEntry e;
  e.message = std::move(message);
  e.line = line_no_;
  // block_count_ was already incremented by start_block, so subtracting one gives the 0-based
  // index.
  e.block = block_count_ - 1;
  e.clock_seconds = clock_seconds;
  e.day = day_;
  if (block_date_) {
    CivilTime c = to_civil(*block_date_);
    c.day += day_;
    c.hour = clock_seconds / 3600;
    c.minute = clock_seconds / 60 % 60;
    c.second = clock_seconds % 60;
    e.time = from_civil(c);
  }
  return e;
}

void RawLogReader::advance_clock(int clock_seconds) {
  // A step back of exactly 3600 seconds, or less, keeps the day. For example, 02:30 after 03:10
  // steps back 2400 seconds and is read as a clock adjustment.
  if (previous_clock_ && *previous_clock_ - clock_seconds > kClockAdjustmentSeconds) ++day_;
  previous_clock_ = clock_seconds;
}

std::optional<RawLogEntry> RawLogReader::take_current() {
  std::optional<RawLogEntry> out = std::move(current_);
  current_.reset();
  // Trimmed here as well because continuation lines were appended raw.
  if (out) out->message = unescape_log_text(trim_right(out->message));  // the logger wrote it trimmed
  return out;
}

std::optional<RawLogEntry> RawLogReader::next() {
  if (!in_) return std::nullopt;
  std::string raw;
  while (std::getline(*in_, raw)) {
    ++line_no_;
    const std::string_view line = trim_right(raw);

    if (starts_with(line, kHeaderPrefix)) {
      auto done = take_current();
      // Text after the prefix that does not parse leaves the block without a date.
      start_block(parse_iso8601(trim_ascii(line.substr(std::strlen(kHeaderPrefix)))));
      // The pending entry belongs to the previous block, but all its fields were fixed when it was
      // made, so it is returned only after the new block has started.
      if (done) return done;
      continue;
    }
    if (starts_with(line, kTrailerPrefix)) {
      auto done = take_current();
      // After a trailer, the next entry opens a new undated block through make_entry.
      in_block_ = false;
      if (done) return done;
      continue;
    }
    if (line == NMEALoggerImpl::kSeparator) {
      // Ends the entry before the trailer; the separator after a header changes nothing.
      if (auto done = take_current()) return done;
      continue;
    }
    if (const int clock = note_clock(line); clock >= 0) {
      auto done = take_current();
      ++notes_;
      // A note outside any block neither opens a block nor moves the clock.
      if (in_block_) advance_clock(clock);
      if (done) return done;
      continue;
    }
    if (const int clock = entry_clock(line); clock >= 0) {
      auto done = take_current();
      // Cuts the message from raw at index 11, just past "HH:MM:SS - ". Its trailing blanks are
      // trimmed later by take_current.
      std::string message = line.size() > 11 ? std::string(raw.substr(11)) : std::string();
      current_ = make_entry(clock, std::move(message));
      if (done) return done;
      continue;
    }
    if (current_) {
      // Continuation lines from logs written before escaping existed are joined raw, with '\n'
      // between them.
      current_->message += '\n';
      current_->message += raw;
      continue;
    }
    // Blank lines are not counted as skipped.
    if (!line.empty()) ++skipped_lines_;
  }
  // At end of file this hands out the last pending entry; every later call returns nothing.
  return take_current();
}

}  // namespace skv
