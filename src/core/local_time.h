#pragma once
// Local wall-clock time without a zone, to the microsecond. Every time the program records or
// shows (record stamps, raw logs, race ids, sail times) is of this kind.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skv {

// Microseconds since 1970-01-01 00:00:00 of the wall clock (not UTC: no zone is attached).
struct Timestamp {
  std::int64_t us = 0;
  auto operator<=>(const Timestamp&) const = default;
};

struct CivilTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;
};

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// The current local wall-clock time.
Timestamp now_local();
// The local wall-clock time of a UTC instant given in microseconds since the Unix epoch.
Timestamp utc_micros_to_local(std::int64_t utc_us);

CivilTime to_civil(Timestamp t);
// Fields out of range are normalised the way a calendar would (day 32 → next month).
Timestamp from_civil(const CivilTime& c);

// "YYYY-MM-DD HH:MM:SS.ffffff" — the datetime_log text of decoded records.
std::string format_datetime_us(Timestamp t);
// Writes the 26 characters of format_datetime_us into out (no terminator); for hot paths.
void format_datetime_us_to(Timestamp t, char* out);
// "YYYY-MM-DD HH:MM:SS"
std::string format_datetime(Timestamp t);
// "YYYY-MM-DDTHH:MM:SS", with ".ffffff" only when the microseconds are not zero.
std::string format_iso(Timestamp t);
// "YYYY-MM-DD"
std::string format_date(Timestamp t);
// "HH:MM:SS"
std::string format_clock(Timestamp t);
// "race_YYYYMMDD_HHMMSS"
std::string format_race_id(Timestamp t);

// ISO 8601 reader: a date alone (midnight), or a date and time separated by 'T' or a blank,
// with optional seconds and fraction, and an optional zone ("Z", "+hh:mm", "+hhmm", "+hh")
// whose wall-clock fields are used as written. Surrounding blanks are not accepted.
std::optional<Timestamp> parse_iso8601(std::string_view text);

}  // namespace skv
