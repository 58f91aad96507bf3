#pragma once
// Reads recorded datetime texts in bulk. The recorder writes "YYYY-MM-DD HH:MM:SS[.ffffff]";
// that form is read without the general ISO 8601 parser and the day of the date part is cached,
// since consecutive rows share it. Every other text goes through parse_iso8601, so the result is
// always the same as parse_iso8601's.

#include <cstdint>
#include <optional>
#include <string_view>

namespace skv {

class TimeTextReader {
 public:
  // Microseconds of the local wall clock, or nothing when the text is not a date and time.
  std::optional<std::int64_t> parse(std::string_view text);

 private:
  std::optional<std::int64_t> day_start(std::string_view date);

  char last_date_[10] = {};
  bool has_last_ = false;
  std::optional<std::int64_t> last_day_;
};

}  // namespace skv
