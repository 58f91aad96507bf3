/*
 * Turns datetime texts into microseconds by reading the fixed recorder layout by hand and caching
 * the day of its date part across calls; any other text falls back to parse_iso8601.
 */
#include "core/time_text_reader.h"

#include <cstring>

#include "core/local_time.h"

namespace skv {
namespace {

bool two_digits(const char* p, int& out) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  out = (p[0] - '0') * 10 + (p[1] - '0');
  return true;
}

}  // namespace

std::optional<std::int64_t> TimeTextReader::parse(std::string_view s) {
  // Fast path for exactly 19 characters, or 26 with a point at index 19 whose six fraction digits
  // are read as microseconds (".000250" adds 250); a failed field check falls through to
  // parse_iso8601.
  if (((s.size() == 26 && s[19] == '.') || s.size() == 19) && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
    int h, m, sec;
    if (two_digits(&s[11], h) && two_digits(&s[14], m) && two_digits(&s[17], sec) && h <= 23 && m <= 59 &&
        sec <= 59) {
      int us = 0;
      bool ok = true;
      for (std::size_t i = 20; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') {
          ok = false;
          break;
        }
        us = us * 10 + (c - '0');
      }
      if (ok) {
        const auto day = day_start(s.substr(0, 10));
        if (!day) return std::nullopt;
        return *day + ((static_cast<std::int64_t>(h) * 60 + m) * 60 + sec) * kMicrosPerSecond + us;
      }
    }
  }
  const auto t = parse_iso8601(s);
  if (!t) return std::nullopt;
  return t->us;
}

std::optional<std::int64_t> TimeTextReader::day_start(std::string_view date) {
  // A failed date is cached too, so a run of rows with the same bad date is parsed once.
  if (!has_last_ || date != std::string_view(last_date_, sizeof last_date_)) {
    const auto t = parse_iso8601(date);
    std::memcpy(last_date_, date.data(), sizeof last_date_);
    has_last_ = true;
    last_day_ = t ? std::optional<std::int64_t>(t->us) : std::nullopt;
  }
  return last_day_;
}

}  // namespace skv
