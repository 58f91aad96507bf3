/*
 * Checks how read_ais_report reads decoded records: each table case is a position report with one
 * field at, or past, a reserved or out-of-range value, and the test compares whether position and
 * motion are present against the expected flags. Single records then test the heading, the time, a
 * whole-number MMSI and the message type a report needs.
 */
#include "traffic/ais_target_report.h"

#include <gtest/gtest.h>

#include <cmath>

#include "traffic_test_support.h"

namespace skv::traffic {
namespace {

using test::kT0;
using test::position_report;

// The values the standard reserves for "not available", and anything out of range, are no data.
TEST(AisTargetReport, ReservedAndOutOfRangeValuesAreNotData) {
  // The two flags say whether each part should survive. A bad latitude alone drops the whole
  // position; a bad speed or course drops the whole motion.
  struct Case {
    const char* name;
    Record record;
    bool position, motion;
  } cases[] = {
      {"all available", position_report(kT0, 1, {47.5, -3.2}, 6.5, 90), true, true},
      {"latitude 91, longitude 181", position_report(kT0, 1, {91, 181}, 6.5, 90), false, true},
      {"latitude 91 alone", position_report(kT0, 1, {91, 10}, 6.5, 90), false, true},
      {"beyond the globe", position_report(kT0, 1, {-95, 200}, 6.5, 90), false, true},
      {"speed 102.3", position_report(kT0, 1, {47.5, -3.2}, 102.3, 90), true, false},
      {"speed 102.2 is a speed", position_report(kT0, 1, {47.5, -3.2}, 102.2, 90), true, true},
      {"negative speed", position_report(kT0, 1, {47.5, -3.2}, -1, 90), true, false},
      {"course 360", position_report(kT0, 1, {47.5, -3.2}, 6.5, 360), true, false},
      {"course beyond 360", position_report(kT0, 1, {47.5, -3.2}, 6.5, 409.5), true, false},
      {"long range speed 63", position_report(kT0, 1, {47.5, -3.2}, 63, 90, 27), true, false},
      {"long range speed 62", position_report(kT0, 1, {47.5, -3.2}, 62, 90, 27), true, true},
      {"long range course 511", position_report(kT0, 1, {47.5, -3.2}, 6, 511, 27), true, false},
      {"not a number", position_report(kT0, 1, {std::nan(""), -3.2}, std::nan(""), 90), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_ais_report(c.record);
    // A bad value only empties its own part, so every case still yields a report.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->position.has_value(), c.position);
    EXPECT_EQ(r->motion.has_value(), c.motion);
    EXPECT_FALSE(r->heading_deg);  // 511 throughout
  }
  Record headed = position_report(kT0, 1, {47.5, -3.2}, 6.5, 90);
  headed.set("heading", 359.0);
  EXPECT_EQ(read_ais_report(headed)->heading_deg, 359);

  // Without a time, a whole MMSI or a message type there is no report at all.
  Record no_time = position_report(kT0, 1, {47.5, -3.2}, 6.5, 90);
  // A time with no date does not parse as a timestamp, so the record yields nothing.
  no_time.set("datetime_log", "10:00:01");
  EXPECT_FALSE(read_ais_report(no_time));
  Record real_mmsi = position_report(kT0, 1, {47.5, -3.2}, 6.5, 90);
  real_mmsi.set("mmsi", 227000001.0);
  EXPECT_EQ(read_ais_report(real_mmsi)->mmsi, 227000001);
  // 227000001.0 is a whole number and was accepted just above; 227000001.5 is not, so the report
  // is dropped.
  real_mmsi.set("mmsi", 227000001.5);
  EXPECT_FALSE(read_ais_report(real_mmsi));
  // A time and an MMSI without a message type still give no report.
  EXPECT_FALSE(read_ais_report(Record{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"mmsi", 5}}));
}

}  // namespace
}  // namespace skv::traffic
