/*
 * Checks that rmc_position reads a signed latitude and longitude from an RMC sentence, with or
 * without a leading stamp, and that the decoded record itself carries no latitude. It also checks
 * that with_rmc_position adds the fix to a record only when the sentence is an uppercase RMC with
 * a valid, complete, on-globe position.
 */
#include "acquisition/rmc_position.h"

#include <gtest/gtest.h>

#include "acquisition/nmea1083_parser_impl.h"

namespace skv {
namespace {

TEST(RmcPosition, ReadsTheFixTheDecodedRecordLeavesOut) {
  const std::string line = "2025-09-15T10:00:00 - $GPRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W*6A";
  const auto p = rmc_position(line);
  ASSERT_TRUE(p);
  // 4807.038 is 48 degrees and 7.038 minutes, and 7.038 / 60 = 0.1173, giving 48.1173.
  EXPECT_NEAR(p->latitude, 48.1173, 1e-9);
  // 01131.000 is 11 degrees and 31 minutes, which is 11 + 31/60 = 11.51667, negated because the
  // hemisphere is W.
  EXPECT_NEAR(p->longitude, -11.516666666666667, 1e-9);

  NMEA1083ParserImpl decoder;
  const auto decoded = decoder.parse_line(line);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->contains("latitude"));  // the stored record stays as it is
  const Record live = with_rmc_position(*decoded, line);
  EXPECT_EQ(live.get("latitude"), Value(p->latitude));
  EXPECT_EQ(live.get("sog"), Value(22.4));

  for (const char* none : {
           "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",  // no valid fix
           "$GPRMC,123519,A,,,,,022.4,084.4,230394,003.1,W*6A",                     // no position
           "$GPRMC,123519,A,9107.038,N,01131.000,E,022.4,084.4,230394,003.1,W",     // off the globe
           "$GPRMC,123519,A,4807.038,S",                                             // cut short
           "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D",                               // not RMC
           "$GPrmc,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
           "no sentence"}) {
    SCOPED_TRACE(none);
    EXPECT_FALSE(rmc_position(none));
    EXPECT_FALSE(with_rmc_position(Record{{"sog", 1.0}}, none).contains("latitude"));
  }
  EXPECT_NEAR(rmc_position("$GPRMC,1,A,4807.038,S,01131.000,E,0,0")->latitude, -48.1173, 1e-9);
}

}  // namespace
}  // namespace skv
