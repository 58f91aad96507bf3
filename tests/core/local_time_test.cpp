/*
 * Tests the Timestamp helpers: the text formatters, the round trip through civil fields, the ISO
 * 8601 reader and the local clock. Every expected Timestamp is built with from_civil through the
 * small helper at, so each test compares values rather than raw microsecond counts.
 */
#include "core/local_time.h"

#include <gtest/gtest.h>

namespace skv {
namespace {

// Fields are year, month, day, hour, minute, second and microsecond; the time defaults to
// midnight.
Timestamp at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return from_civil({y, mo, d, h, mi, s, us});
}

TEST(LocalTime, TextForms) {
  const Timestamp t = at(2025, 9, 15, 18, 41, 43, 123456);
  EXPECT_EQ(format_datetime_us(t), "2025-09-15 18:41:43.123456");
  EXPECT_EQ(format_datetime(t), "2025-09-15 18:41:43");
  EXPECT_EQ(format_iso(t), "2025-09-15T18:41:43.123456");
  EXPECT_EQ(format_iso(at(2025, 9, 15, 18, 41, 43)), "2025-09-15T18:41:43");
  // The race id packs the date and the time without separators after the race_ prefix.
  EXPECT_EQ(format_race_id(t), "race_20250915_184143");
  EXPECT_EQ(format_clock(t), "18:41:43");
  EXPECT_EQ(format_date(t), "2025-09-15");
  // A moment just before 1970, which has a negative count, still prints ordinary positive fields.
  EXPECT_EQ(format_datetime_us(at(1969, 12, 31, 23, 59, 59, 999999)), "1969-12-31 23:59:59.999999");
}

TEST(LocalTime, CivilRoundTripAcrossLeapDays) {
  // The 2024 leap day, 2000 (a leap year), 1900 (not one) and 2100 (not one) check the leap-year
  // rules at both ends of the round trip.
  for (const Timestamp t : {at(2024, 2, 29, 23, 59, 59, 1), at(2000, 3, 1), at(1900, 2, 28, 12), at(2100, 12, 31)}) {
    EXPECT_EQ(from_civil(to_civil(t)), t);
  }
  // January 32 rolls over into February 1 instead of being refused.
  EXPECT_EQ(at(2025, 1, 32), at(2025, 2, 1));  // out-of-range day normalised
}

TEST(LocalTime, Iso8601Reader) {
  struct Case {
    const char* text;
    std::optional<Timestamp> want;
  };
  // Fractions are cut, not rounded (.1234567 gives 123456 µs), and .5 gives 500000 µs; offsets and
  // Z are read but ignored. A time alone, February 30, hour 25, a trailing dot, trailing text,
  // empty text and a leading space all give nullopt.
  const Case cases[] = {
      {"2025-09-15", at(2025, 9, 15)},
      {"2025-09-15T18:41:43", at(2025, 9, 15, 18, 41, 43)},
      {"2025-09-15 18:41:43.5", at(2025, 9, 15, 18, 41, 43, 500000)},
      {"2025-09-15T18:41:43.1234567", at(2025, 9, 15, 18, 41, 43, 123456)},
      {"2025-09-15T18:41", at(2025, 9, 15, 18, 41)},
      {"2025-09-15T18:41:43Z", at(2025, 9, 15, 18, 41, 43)},
      {"2025-09-15T18:41:43+02:00", at(2025, 9, 15, 18, 41, 43)},  // wall clock as written
      {"2025-09-15T18:41:43-0530", at(2025, 9, 15, 18, 41, 43)},
      {"20250915T184143", at(2025, 9, 15, 18, 41, 43)},
      {"18:41:43", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-09-15T25:00:00", std::nullopt},
      {"2025-09-15T18:41:43.", std::nullopt},
      {"2025-09-15x", std::nullopt},
      {"", std::nullopt},
      {" 2025-09-15", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso8601(c.text), c.want) << c.text;
}

TEST(LocalTime, NowIsCloseToLocaltime) {
  const Timestamp a = now_local();
  const Timestamp b = utc_micros_to_local(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Both paths read the clock at nearly the same moment, so they must agree within two seconds.
  EXPECT_LT(std::llabs(b.us - a.us), 2 * kMicrosPerSecond);
}

}  // namespace
}  // namespace skv
