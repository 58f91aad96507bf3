/*
 * Checks the text the live display shows for performance values: the percent, degree and knot
 * formatters, and cell_text, which turns a display key and a PerformanceState into that key's
 * text, "--" when the value is unknown.
 */
#include "performance/live_text.h"

#include <gtest/gtest.h>

namespace skv::performance {
namespace {

TEST(LiveText, FormattersByMagnitude) {
  struct Case {
    double percent;
    const char* text;
  };
  // Percentages keep three significant digits: two decimals below 10, one below 100, none from 100
  // up, so 5.126 gives "5.13%" and 136.4 gives "136%".
  for (const Case c : {Case{0.0, "0.00%"}, Case{5.126, "5.13%"}, Case{9.99, "9.99%"}, Case{10.0, "10.0%"},
                       Case{95.84, "95.8%"}, Case{99.9, "99.9%"}, Case{100.0, "100%"}, Case{136.4, "136%"}})
    EXPECT_EQ(percent_text(c.percent), c.text) << c.percent;
  EXPECT_EQ(degrees_text(-42.04), "-42.0°");
  EXPECT_EQ(knots_text(6.55), "6.5 kn");  // 6.55 is stored just below: the double's own rounding
  EXPECT_EQ(knots_text(6.56), "6.6 kn");
}

TEST(LiveText, CellTextsOfTheNewKeys) {
  PerformanceState s;
  s.tw_source = TwSource::Computed;
  s.vmg = 4.26;
  s.target_twa = -42.0;
  s.target_vmg = -5.54;
  s.percent_target_vmg = 96.1;
  s.target_boat_speed = 6.4;
  s.awa = -27.5;
  s.aws = 15.04;
  s.twd = 359.97;
  s.boat_speed = 6.24;
  struct Case {
    const char* key;
    const char* text;
  };
  // twd 359.97 rounds round to "0.0°" rather than "360.0°"; twa and target_speed were never set,
  // so they read "--".
  const Case cases[] = {
      {"vmg", "4.3 kn"},   {"target_twa", "-42.0°"},      {"target_vmg", "-5.5 kn"},   {"percent_target_vmg", "96.1%"},
      {"awa", "-27.5°"},   {"aws", "15.0 kn"},            {"twd", "0.0°"},            {"tw_source", "computed"},
      {"bsp", "6.2 kn"},   {"target_boat_speed", "6.4 kn"}, {"twa", "--"},             {"target_speed", "--"},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_text(c.key, s), c.text) << c.key;
  EXPECT_EQ(cell_text("tw_source", PerformanceState{}), "--");
  s.tw_source = TwSource::Instrument;
  EXPECT_EQ(cell_text("tw_source", s), "instrument");
  // Keys cell_text does not format give no text at all, unlike the "--" of an unknown value.
  EXPECT_FALSE(cell_text("heading", s));
  EXPECT_FALSE(cell_text("empty", s));
}

}  // namespace
}  // namespace skv::performance
