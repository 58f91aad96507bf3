/*
 * Converts between UTC microseconds, local wall-clock time and text. The Timestamps made here hold
 * local wall-clock time counted in microseconds since 1970-01-01 as if that zone were UTC. This
 * keeps to_civil and from_civil pure calendar arithmetic; only utc_micros_to_local consults the
 * time zone. All formatters share format_datetime_us_to, which caches the calendar text per second
 * in each thread, and parse_iso8601 yields the same kind of wall-clock Timestamp.
 */
#include "core/local_time.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace skv {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day falls at the end of the year. Worked for
  // 1970-01-01: y=1969, era 4 (400-year eras of 146097 days), yoe 369, doy 306, doe 135080, and
  // 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  // This inverts days_from_civil: it shifts day 0 to 0000-03-01, splits off 400-year eras and
  // recovers a March-based month. Counts mp 10 and 11 are January and February, which add one to
  // the year.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Rounds towards minus infinity where / truncates. floor_div(-1, 1000000) is -1, not 0, so a time
// just before the epoch lands in the previous second.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

inline void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}
inline void put4(char* p, int v) {
  // Years outside 0..9999 wrap into four digits: 10000 prints 0000 and -1 prints 9999.
  if (v < 0 || v > 9999) v = ((v % 10000) + 10000) % 10000;
  p[0] = static_cast<char>('0' + v / 1000);
  p[1] = static_cast<char>('0' + v / 100 % 10);
  p[2] = static_cast<char>('0' + v / 10 % 10);
  p[3] = static_cast<char>('0' + v % 10);
}
inline void put6(char* p, int v) {
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

}  // namespace

Timestamp utc_micros_to_local(std::int64_t utc_us) {
  const std::int64_t secs = floor_div(utc_us, kMicrosPerSecond);
  // frac is always 0..999999 because secs is floored; -1 microsecond gives secs -1 and frac
  // 999999.
  const std::int64_t frac = utc_us - secs * kMicrosPerSecond;
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  // localtime_r applies the zone's offset and daylight saving for that instant. The fields it
  // returns are then encoded again as a wall-clock Timestamp.
  localtime_r(&tt, &tm);
  CivilTime c{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
              static_cast<int>(frac)};
  return from_civil(c);
}

Timestamp now_local() {
  const auto now = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // localtime_r is costly (it consults the zone); cache the offset for the current minute.
  thread_local std::int64_t cached_minute = INT64_MIN;
  thread_local std::int64_t cached_offset = 0;
  const std::int64_t minute = floor_div(us, 60 * kMicrosPerSecond);
  if (minute != cached_minute) {
    // The offset, local minus UTC, is taken at the start of the minute and added to every reading
    // in that minute. Each thread keeps its own cache, so nothing is shared.
    cached_offset = utc_micros_to_local(minute * 60 * kMicrosPerSecond).us - minute * 60 * kMicrosPerSecond;
    cached_minute = minute;
  }
  return Timestamp{us + cached_offset};
}

CivilTime to_civil(Timestamp t) {
  const std::int64_t day_us = 86'400LL * kMicrosPerSecond;
  // Floor division keeps the remainder positive: t.us = -1 gives day -1 and 1969-12-31
  // 23:59:59.999999.
  const std::int64_t days = floor_div(t.us, day_us);
  std::int64_t rem = t.us - days * day_us;
  CivilTime c;
  civil_from_days(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / (3600LL * kMicrosPerSecond));
  rem %= 3600LL * kMicrosPerSecond;
  c.minute = static_cast<int>(rem / (60LL * kMicrosPerSecond));
  rem %= 60LL * kMicrosPerSecond;
  c.second = static_cast<int>(rem / kMicrosPerSecond);
  c.microsecond = static_cast<int>(rem % kMicrosPerSecond);
  return c;
}

Timestamp from_civil(const CivilTime& c) {
  // Normalise the month first so that days_from_civil sees 1..12.
  std::int64_t y = c.year;
  // Month 13 becomes January of the next year and month 0 becomes December of the year before.
  // Days, hours and seconds beyond their range simply add on, so January 32 is February 1.
  std::int64_t m0 = static_cast<std::int64_t>(c.month) - 1;
  y += floor_div(m0, 12);
  m0 -= floor_div(m0, 12) * 12;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(m0 + 1), 1) + (c.day - 1);
  const std::int64_t secs = days * 86'400LL + c.hour * 3600LL + c.minute * 60LL + c.second;
  return Timestamp{secs * kMicrosPerSecond + c.microsecond};
}

void format_datetime_us_to(Timestamp t, char* out) {
  // The decoders stamp every message, often many within one second: the calendar part is worked
  // out once per second and only the microseconds are written per call.
  thread_local std::int64_t cached_second = INT64_MIN;
  thread_local char cached[19];
  const std::int64_t second = floor_div(t.us, kMicrosPerSecond);
  if (second != cached_second) {
    const CivilTime c = to_civil(Timestamp{second * kMicrosPerSecond});
    put4(cached, c.year);
    cached[4] = '-';
    put2(cached + 5, c.month);
    cached[7] = '-';
    put2(cached + 8, c.day);
    cached[10] = ' ';
    put2(cached + 11, c.hour);
    cached[13] = ':';
    put2(cached + 14, c.minute);
    cached[16] = ':';
    put2(cached + 17, c.second);
    cached_second = second;
  }
  // out needs room for 26 characters, "YYYY-MM-DD HH:MM:SS.ffffff"; no terminating null is
  // written.
  std::memcpy(out, cached, sizeof cached);
  out[19] = '.';
  put6(out + 20, static_cast<int>(t.us - second * kMicrosPerSecond));
}

std::string format_datetime_us(Timestamp t) {
  std::string s(26, '\0');
  format_datetime_us_to(t, s.data());
  return s;
}

std::string format_datetime(Timestamp t) {
  std::string s = format_datetime_us(t);
  s.resize(19);
  return s;
}

std::string format_iso(Timestamp t) {
  std::string s = format_datetime_us(t);
  s[10] = 'T';
  // The fraction is kept only when it is not zero: "2025-09-15T12:00:00" but
  // "2025-09-15T12:00:00.250000".
  if (to_civil(t).microsecond == 0) s.resize(19);
  return s;
}

std::string format_date(Timestamp t) {
  std::string s = format_datetime_us(t);
  s.resize(10);
  return s;
}

// Characters 11 to 18 are the "HH:MM:SS" part.
std::string format_clock(Timestamp t) { return format_datetime_us(t).substr(11, 8); }

std::string format_race_id(Timestamp t) {
  const CivilTime c = to_civil(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "race_%04d%02d%02d_%02d%02d%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return buf;
}

namespace {

bool read_digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  // Fails without moving pos when fewer than n characters remain or one of them is not a digit.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char ch = s[pos + i];
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  out = v;
  pos += n;
  return true;
}

bool valid_date(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  // This is the Gregorian leap rule: 2000-02-29 is valid, 1900-02-29 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// Zone designators are accepted and ignored: the wall-clock fields are used as written.
bool skip_zone(std::string_view s, std::size_t& pos) {
  // Accepts nothing at all, "Z", "+05", "+0530", "+05:30" or "+05:30:00", and in every case the
  // designator must end the text.
  if (pos == s.size()) return true;
  if (s[pos] == 'Z' || s[pos] == 'z') return ++pos == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  ++pos;
  int hh = 0, mm = 0;
  if (!read_digits(s, pos, 2, hh) || hh > 23) return false;
  if (pos == s.size()) return true;
  if (s[pos] == ':') ++pos;
  if (!read_digits(s, pos, 2, mm) || mm > 59) return false;
  if (pos < s.size() && s[pos] == ':') {  // seconds in the offset, as some writers emit
    ++pos;
    int ss = 0;
    if (!read_digits(s, pos, 2, ss) || ss > 59) return false;
  }
  return pos == s.size();
}

}  // namespace

std::optional<Timestamp> parse_iso8601(std::string_view s) {
  std::size_t pos = 0;
  CivilTime c;
  if (!read_digits(s, pos, 4, c.year)) return std::nullopt;
  // Both the extended (2025-09-15) and the basic (20250915) date forms.
  const bool extended = pos < s.size() && s[pos] == '-';
  if (extended) ++pos;
  if (!read_digits(s, pos, 2, c.month)) return std::nullopt;
  if (extended) {
    if (pos >= s.size() || s[pos] != '-') return std::nullopt;
    ++pos;
  }
  if (!read_digits(s, pos, 2, c.day)) return std::nullopt;
  if (!valid_date(c.year, c.month, c.day)) return std::nullopt;
  // A date alone gives midnight of that day.
  if (pos == s.size()) return from_civil(c);
  if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
  ++pos;
  if (!read_digits(s, pos, 2, c.hour) || c.hour > 23) return std::nullopt;
  // The time form is chosen apart from the date form, so "2025-09-15T1230" is accepted.
  const bool ext_time = pos < s.size() && s[pos] == ':';
  if (ext_time) ++pos;
  if (!read_digits(s, pos, 2, c.minute) || c.minute > 59) return std::nullopt;
  // Seconds are optional. In the extended form they follow a colon; in the basic form they follow
  // the minutes directly, as in "T123045".
  if (pos < s.size() && (ext_time ? s[pos] == ':' : (s[pos] >= '0' && s[pos] <= '9'))) {
    if (ext_time) ++pos;
    if (!read_digits(s, pos, 2, c.second) || c.second > 59) return std::nullopt;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      std::size_t ndig = 0;
      int us = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Only the first six fraction digits count and any more are read and dropped. Fewer digits
        // are scaled up, so ".5" is 500000 microseconds.
        if (ndig < 6) us = us * 10 + (s[pos] - '0');
        ++ndig;
        ++pos;
      }
      if (ndig == 0) return std::nullopt;
      for (std::size_t i = ndig; i < 6; ++i) us *= 10;
      c.microsecond = us;
    }
  }
  if (!skip_zone(s, pos)) return std::nullopt;
  return from_civil(c);
}

}  // namespace skv
