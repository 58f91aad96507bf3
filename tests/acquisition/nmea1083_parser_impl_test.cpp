/*
 * Tests NMEA1083ParserImpl on a table of sentences, each with the columns and values it must
 * decode to or with nothing. Every decoded record starts with datetime_log. The sentence's columns
 * follow in a fixed order, with a code column holding "$" plus the talker and sentence type as
 * sent. Further tests check number parsing alone, check that non-finite or hex numbers never reach
 * a record, and check where the datetime_log stamp comes from.
 */
#include "acquisition/nmea1083_parser_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.h"

namespace skv {
namespace {

// Expected sentence columns, in record order, without datetime_log; "code" marks where the code
// column sits. A null expectation is written as NAN.
struct Column {
  std::string name;
  // Ignored for the code column, whose text comes from DecodeCase::code.
  double value;
};

struct DecodeCase {
  std::string label;
  std::string line;
  // When empty, parse_line must give nothing and process_data a table with no columns.
  std::optional<std::vector<Column>> expected;  // nullopt: nothing decoded
  // The exact text expected in the code column, such as "$IIVHW".
  std::string code = "";
};

// A NaN expectation is detected with std::isnan and then requires a null value.
constexpr double kNull = NAN;

// Lets gtest print a case by its label instead of by its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAsExpected) {
  const DecodeCase& c = GetParam();
  NMEA1083ParserImpl parser;
  const auto rec = parser.parse_line(c.line);
  if (!c.expected) {
    EXPECT_FALSE(rec.has_value()) << c.line;
    EXPECT_EQ(parser.process_data(c.line).num_columns(), 0u);
    return;
  }
  ASSERT_TRUE(rec.has_value()) << c.line;
  std::vector<std::string> names = rec->column_names();
  std::vector<std::string> want{"datetime_log"};
  for (const auto& col : *c.expected) want.push_back(col.name);
  // Compared as ordered lists, so the column order is tested as well as the names.
  EXPECT_EQ(names, want);
  for (const auto& col : *c.expected) {
    const Value v = rec->get(col.name);
    // The code column is compared as text, and every other column as a double within 1e-9.
    if (col.name == "code") {
      EXPECT_EQ(v, Value(c.code));
    } else if (std::isnan(col.value)) {
      EXPECT_TRUE(v.is_null()) << col.name;
    } else {
      ASSERT_TRUE(v.is_double()) << col.name;
      EXPECT_NEAR(v.as_double(), col.value, 1e-9) << col.name;
    }
  }
  // process_data must agree with parse_line: one row with the same columns.
  const RecordTable table = parser.process_data(c.line);
  ASSERT_EQ(table.num_rows(), 1u);
  EXPECT_EQ(table.column_names(), want);
}

const std::vector<Column> kCode{{"code", 0}};
// The code column goes last, or first when code_first is set, as the VBW, VDR and XDR cases need.
std::vector<Column> vals(std::initializer_list<Column> cols, bool code_first = false) {
  std::vector<Column> out;
  if (code_first) out.push_back({"code", 0});
  out.insert(out.end(), cols.begin(), cols.end());
  if (!code_first) out.push_back({"code", 0});
  return out;
}

// The cases, traced. Any talker or none decodes alike, and a wrong checksum is not refused. Side L
// negates an angle (VWT 45,L gives -45). Angles over 180 become negative (MWV 270 gives -90, CUR
// 200 gives -160), while 180 stays. MWV needs status A. MWD takes speed and angle from the fields
// flagged N and T, a later flagged pair replacing an earlier one, and gives nulls when no field is
// flagged. GLL ddmm.mm becomes degrees (4916.45,N gives 49+16.45/60), with S and W negative. XDR
// keeps the first degree-unit roll or pitch.
INSTANTIATE_TEST_SUITE_P(
    Sentences, DecodeTest,
    ::testing::Values(
        // Talker independence, framing, checksum handling.
        DecodeCase{"vhw", "$IIVHW,245.1,T,,M,6.45,N,11.9,K*55", vals({{"heading_deg_true", 245.1}, {"boat_speed", 6.45}}), "$IIVHW"},
        DecodeCase{"vhw other talker", "$VWVHW,245.1,T,,M,6.45,N,,", vals({{"heading_deg_true", 245.1}, {"boat_speed", 6.45}}), "$VWVHW"},
        DecodeCase{"vhw no talker, wrong checksum", "$VHW,245.1,T,,M,6.45,N*00", vals({{"heading_deg_true", 245.1}, {"boat_speed", 6.45}}), "$VHW"},
        DecodeCase{"garbage before $", "xx\x01$IIVHW,1,T,,M,2,N", vals({{"heading_deg_true", 1}, {"boat_speed", 2}}), "$IIVHW"},
        DecodeCase{"two sentences: first only", "$IIHDG,10,,,,*11\r\n$IIHDG,20,,,,*12", vals({{"heading", 10}}), "$IIHDG"},
        DecodeCase{"blanks around numbers", "$IIHDG, 12.5 ,,,", vals({{"heading", 12.5}}), "$IIHDG"},
        DecodeCase{"lower-case type", "$iivhw,245.1,T,,M,6.45,N", std::nullopt},
        DecodeCase{"no dollar", "IIVHW,245.1,T,,M,6.45,N", std::nullopt},
        DecodeCase{"unknown type", "$IIXYZ,1,2,3", std::nullopt},
        DecodeCase{"vhw without heading", "$IIVHW,,T,,M,6.45,N", std::nullopt},
        DecodeCase{"code only", "$IIHDG", std::nullopt},
        // Wind.
        DecodeCase{"vwt left", "$IIVWT,45,L,12.5,N,,M,,K", vals({{"twa", -45}, {"tws", 12.5}}), "$IIVWT"},
        DecodeCase{"vwt right", "$IIVWT,45,R,12.5,N", vals({{"twa", 45}, {"tws", 12.5}}), "$IIVWT"},
        DecodeCase{"vwr empty side", "$IIVWR,30,,8,N", vals({{"awa", 30}, {"aws", 8}}), "$IIVWR"},
        DecodeCase{"vwr side field missing", "$IIVWR,30", std::nullopt},
        DecodeCase{"mwv true 270", "$IIMWV,270,T,10.2,N,A", vals({{"tws", 10.2}, {"twa", -90}}), "$IIMWV"},
        DecodeCase{"mwv 180 stays", "$IIMWV,180,T,10,N,A", vals({{"tws", 10}, {"twa", 180}}), "$IIMWV"},
        DecodeCase{"mwv relative", "$IIMWV,30,R,8.5,N,A*3C", vals({{"aws", 8.5}, {"awa", 30}}), "$IIMWV"},
        DecodeCase{"mwv unit M kept as sent", "$IIMWV,30,T,5.1,M,A", vals({{"tws", 5.1}, {"twa", 30}}), "$IIMWV"},
        DecodeCase{"mwv status V", "$IIMWV,30,R,8.5,N,V", std::nullopt},
        DecodeCase{"mwv empty status", "$IIMWV,30,R,8.5,N,", std::nullopt},
        DecodeCase{"mwv five fields", "$IIMWV,30,R,8.5,N", std::nullopt},
        DecodeCase{"mwd standard", "$WIMWD,270.5,T,268.0,M,15.2,N,7.8,M", vals({{"tws", 15.2}, {"tw_earthbased_angle", 270.5}}), "$WIMWD"},
        DecodeCase{"mwd second flags replace", "$WIMWD,10,T,20,T,5,N,6,N", vals({{"tws", 6}, {"tw_earthbased_angle", 20}}), "$WIMWD"},
        DecodeCase{"mwd no flags: nulls", "$WIMWD,10,M,20,M,5,M,6,M", vals({{"tws", kNull}, {"tw_earthbased_angle", kNull}}), "$WIMWD"},
        DecodeCase{"mwd flagged value not a number", "$WIMWD,,T,20,M,5,N,6,M", std::nullopt},
        DecodeCase{"mwd eight fields", "$WIMWD,270.5,T,268.0,M,15.2,N,7.8", std::nullopt},
        // Current, rudder, heading, rate of turn.
        DecodeCase{"cur true 200", "$IICUR,A,1.0,1,0,200,T,1.5,0,0,T,N", vals({{"t_water_current_dir", -160}, {"water_current_speed", 1.5}}), "$IICUR"},
        DecodeCase{"cur set number 01, relative", "$IICUR,A,1,01,0,45,R,0.7", vals({{"a_water_current_dir", 45}, {"water_current_speed", 0.7}}), "$IICUR"},
        DecodeCase{"cur set number 2", "$IICUR,A,1,2,0,45,T,0.7", std::nullopt},
        DecodeCase{"cur invalid", "$IICUR,V,1,1,0,45,T,0.7", std::nullopt},
        DecodeCase{"rsa", "$IIRSA,-3.5,A,,V", vals({{"rudder_angle", -3.5}}), "$IIRSA"},
        DecodeCase{"hdg", "$HCHDG,98.3,0.0,E,12.6,W*57", vals({{"heading", 98.3}}), "$HCHDG"},
        DecodeCase{"rot", "$TIROT,-12.3,A", vals({{"rate_of_turn", -12.3}}), "$TIROT"},
        // Position and ground track.
        DecodeCase{"rmc", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", vals({{"sog", 22.4}, {"cog", 84.4}}), "$GPRMC"},
        DecodeCase{"rmc void", "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394", std::nullopt},
        DecodeCase{"rmc no course", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394", std::nullopt},
        DecodeCase{"gll north west", "$GPGLL,4916.45,N,12311.12,W,225444,A", vals({{"latitude", 49.0 + 16.45 / 60}, {"longitude", -(123.0 + 11.12 / 60)}}), "$GPGLL"},
        DecodeCase{"gll south east with mode", "$GPGLL,3351.20,S,01824.60,E,101010,A,A*6E", vals({{"latitude", -(33.0 + 51.2 / 60)}, {"longitude", 18.0 + 24.6 / 60}}), "$GPGLL"},
        DecodeCase{"gll without status", "$GPGLL,4916.45,N,12311.12,W", std::nullopt},
        DecodeCase{"gll status V", "$GPGLL,4916.45,N,12311.12,W,225444,V", std::nullopt},
        DecodeCase{"gll truncated latitude", "$GPGLL,49,N,12311.12,W,225444,A", std::nullopt},
        // Partial sentences.
        DecodeCase{"vbw both, status V", "$IIVBW,6.1,0.2,V,6.3,0.1,V", vals({{"boat_speed", 6.1}, {"sog", 6.3}}, true), "$IIVBW"},
        DecodeCase{"vbw ground only", "$IIVBW,,0.2,A,6.3,0.1,A", vals({{"sog", 6.3}}, true), "$IIVBW"},
        DecodeCase{"vbw nothing", "$IIVBW,,,A,,,A", std::nullopt},
        DecodeCase{"vdr all", "$IIVDR,10.5,T,12.0,M,0.8,N", vals({{"set_current_true_deg", 10.5}, {"set_current_mag_deg", 12}, {"drift_current_kn", 0.8}}, true), "$IIVDR"},
        DecodeCase{"vdr drift only", "$IIVDR,,T,,M,0.8,N", vals({{"drift_current_kn", 0.8}}, true), "$IIVDR"},
        DecodeCase{"vdr nothing", "$IIVDR,,T,x,M", std::nullopt},
        // Transducers.
        DecodeCase{"xdr pitch then roll", "$IIXDR,A,2.5,D,PITCH,A,-4.0,D,ROLL*00", vals({{"pitch_deg", 2.5}, {"roll_deg", -4}}, true), "$IIXDR"},
        DecodeCase{"xdr two rolls keep first, heel counts", "$IIXDR,A,3,D,Heel,A,9,D,ROLL", vals({{"roll_deg", 3}}, true), "$IIXDR"},
        DecodeCase{"xdr lower-case, blanks, DEG", "$IIXDR, a ,1.5, deg , boat_roll ", vals({{"roll_deg", 1.5}}, true), "$IIXDR"},
        DecodeCase{"xdr unit not degrees ignored", "$IIXDR,A,1.5,R,ROLL,A,2,D,PITCH", vals({{"pitch_deg", 2}}, true), "$IIXDR"},
        DecodeCase{"xdr bad value skipped", "$IIXDR,A,x,D,ROLL,A,2,D,ROLL", vals({{"roll_deg", 2}}, true), "$IIXDR"},
        DecodeCase{"xdr incomplete trailing group", "$IIXDR,C,20,C,AIR,A,1,D", std::nullopt},
        DecodeCase{"xdr not angular", "$IIXDR,C,20,C,ROLL", std::nullopt}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      // gtest names may hold only letters, digits and underscores, so every other character of the
      // label becomes '_'.
      std::string n = info.param.label;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct NumberCase {
  std::string text;
  std::optional<double> value;
};

// Surrounding blanks, tabs and CR/LF are allowed. nan, inf, hex, '_', an embedded NUL, empty text
// and overflow (1e999, or 400 nines) are refused. Underflow is accepted as zero. Digits past a
// double's precision still count toward the exponent: 400 zeros after the point, then "1e300", is
// 1e-401 times 1e300, which is 1e-101.
TEST(NMEANumber, OnlyFiniteDecimalRealsAreNumbers) {
  const std::vector<NumberCase> cases{
      {"12.5", 12.5},  {" -3 ", -3.0},   {"+4.", 4.0},      {".5", 0.5},      {"1e3", 1000.0},
      {"2.5E-2", 0.025}, {"\t7\r\n", 7.0}, {"1e-999", 0.0}, {"-0.0", -0.0},   {"0e99999", 0.0},
      {"", std::nullopt},      {"  ", std::nullopt},    {"nan", std::nullopt},   {"NaN", std::nullopt},
      {"inf", std::nullopt},   {"-Infinity", std::nullopt}, {"1e999", std::nullopt}, {"-1e309", std::nullopt},
      {"0x1A", std::nullopt},  {"0x1p3", std::nullopt}, {"1_000", std::nullopt}, {"1e", std::nullopt},
      {"1.2.3", std::nullopt}, {"--1", std::nullopt},   {"1 2", std::nullopt},   {".", std::nullopt},
      {"e5", std::nullopt},    {std::string("1\0", 2), std::nullopt},
      {std::string(400, '9'), std::nullopt},
      {"0." + std::string(400, '0') + "1e300", 1e-101},
      {"1" + std::string(400, '0') + "e-300", 1e100},
      {"0." + std::string(400, '0') + "1", 0.0},
  };
  for (const auto& c : cases) {
    double v = 12345;
    const bool ok = NMEA1083ParserImpl::parse_number(c.text, v);
    EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "'";
    if (ok && c.value) {
      // An accepted value must be finite whatever its text.
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_DOUBLE_EQ(v, *c.value) << "'" << c.text << "'";
    }
  }
}

// In VHW the heading field is required, so a bad number there refuses the whole sentence.
TEST(NMEADecoder, NonFiniteTextsNeverReachARecord) {
  NMEA1083ParserImpl parser;
  for (const char* bad : {"nan", "inf", "-inf", "1e999", "0x10"}) {
    const std::string vhw = std::string("$IIVHW,") + bad + ",T,,M,6.0,N";
    EXPECT_FALSE(parser.parse_line(vhw)) << vhw;
    // Where the value is optional, the field is simply not taken.
    const auto vbw = parser.parse_line(std::string("$IIVBW,") + bad + ",0,A,5.5,0,A");
    ASSERT_TRUE(vbw);
    // In VBW the water speed is optional: the record is still made from the sog of 5.5, and the
    // column is absent rather than null.
    EXPECT_FALSE(vbw->contains("boat_speed"));
  }
}

// datetime_log is always 26 characters, "YYYY-MM-DD HH:MM:SS.ffffff". An ISO prefix before the
// sentence gives it: T or a space may separate date and time, a date alone gives midnight, a
// missing fraction is filled with zeros, and a +02:00 offset is dropped without converting. A bare
// time or other text falls back to the clock.
TEST(NMEADecoder, TimeStampComesFromAnIsoPrefixOrTheClock) {
  NMEA1083ParserImpl parser;
  struct Case {
    std::string prefix;
    std::optional<std::string> expected;  // nullopt: the current clock time
  };
  const std::vector<Case> cases{
      {"2025-09-15T18:41:43.123456 - ", "2025-09-15 18:41:43.123456"},
      {"  2025-09-15 18:41:43 - ", "2025-09-15 18:41:43.000000"},
      {"2025-09-15 - ", "2025-09-15 00:00:00.000000"},
      {"2025-09-15T18:41:43+02:00 - ", "2025-09-15 18:41:43.000000"},
      {"18:41:43 - ", std::nullopt},
      {"not a date - ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The clock stamp must fall between the readings taken before and after the parse.
    const Timestamp before = now_local();
    const auto rec = parser.parse_line(c.prefix + "$IIHDG,10,,,,");
    const Timestamp after = now_local();
    ASSERT_TRUE(rec) << c.prefix;
    const std::string stamp = rec->get("datetime_log").as_text();
    ASSERT_EQ(stamp.size(), 26u);
    if (c.expected) {
      EXPECT_EQ(stamp, *c.expected);
    } else {
      // The clock stamp must also read back as ISO 8601.
      const auto t = parse_iso8601(stamp);
      ASSERT_TRUE(t) << stamp;
      EXPECT_LE(before, *t);
      EXPECT_LE(*t, after);
    }
  }
}

}  // namespace
}  // namespace skv
