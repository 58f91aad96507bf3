#include "core/position_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace skv {
namespace {

struct CoordinateCase {
  double degrees;
  CoordinateAxis axis;
  PositionFormat format;
  const char* expected;
};

constexpr auto Lat = CoordinateAxis::Latitude;
constexpr auto Lon = CoordinateAxis::Longitude;
constexpr auto Dm = PositionFormat::DegreesMinutes;
constexpr auto D5 = PositionFormat::Decimal5;
constexpr auto Dec = PositionFormat::Decimal;

TEST(PositionText, FormatsCoordinates) {
  const CoordinateCase cases[] = {
      // The sea's convention: two digits of latitude, three of longitude, minutes to 1/1000.
      {47.582833333333333, Lat, Dm, "47°34.970'N"},
      {-3.2083333333333335, Lon, Dm, "003°12.500'W"},
      {3.2083333333333335, Lon, Dm, "003°12.500'E"},
      {-33.5, Lat, Dm, "33°30.000'S"},
      {5.0, Lat, Dm, "05°00.000'N"},
      // 59.99996' rounds to the next degree, never to 60.000'.
      {47.0 + 59.99996 / 60.0, Lat, Dm, "48°00.000'N"},
      {-(12.0 + 59.9996 / 60.0), Lon, Dm, "013°00.000'W"},
      {47.0 + 59.9994 / 60.0, Lat, Dm, "47°59.999'N"},
      // Poles, the antimeridian, the origin; a value that rounds to zero reads N/E.
      {90.0, Lat, Dm, "90°00.000'N"},
      {-90.0, Lat, Dm, "90°00.000'S"},
      {180.0, Lon, Dm, "180°00.000'E"},
      {-180.0, Lon, Dm, "180°00.000'W"},
      {0.0, Lat, Dm, "00°00.000'N"},
      {-0.0, Lon, Dm, "000°00.000'E"},
      {-0.0000001, Lat, Dm, "00°00.000'N"},
      // Five decimals.
      {47.582833333333333, Lat, D5, "47.58283"},
      {-3.2083333333333335, Lon, D5, "-3.20833"},
      {-0.000001, Lon, D5, "0.00000"},
      {-180.0, Lon, D5, "-180.00000"},
      // Decimal: today's text, the stored number as it reads back.
      {47.58283333333333, Lat, Dec, "47.58283333333333"},
      {-3.0, Lon, Dec, "-3.0"},
      // Out of range (AIS "not available" is 91 / 181): the stored number, whatever the form.
      {91.0, Lat, Dm, "91.0"},
      {181.0, Lon, D5, "181.0"},
      {-90.5, Lat, D5, "-90.5"},
      {120.0, Lon, Dm, "120°00.000'E"},
      {120.0, Lat, Dm, "120.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_coordinate(c.degrees, c.axis, c.format), c.expected)
        << c.degrees << " as " << position_format_name(c.format);
  }
}

TEST(PositionText, NotANumberShowsNothing) {
  for (const auto format : {Dec, Dm, D5}) {
    EXPECT_EQ(format_coordinate(std::numeric_limits<double>::quiet_NaN(), Lat, format), "");
    EXPECT_EQ(format_coordinate(std::numeric_limits<double>::infinity(), Lon, format), "");
  }
}

TEST(PositionText, StoredCellsKeepTheirKind) {
  EXPECT_EQ(format_coordinate(Value(47.5), Lat, Dm), "47°30.000'N");
  EXPECT_EQ(format_coordinate(Value(std::int64_t{47}), Lat, Dec), "47");
  EXPECT_EQ(format_coordinate(Value(std::int64_t{47}), Lat, Dm), "47°00.000'N");
  EXPECT_EQ(format_coordinate(Value(std::int64_t{91}), Lat, Dm), "91");
  EXPECT_EQ(format_coordinate(Value(), Lat, Dm), "");
  EXPECT_EQ(format_coordinate(Value("47 34.9 N"), Lat, Dm), "47 34.9 N");
}

TEST(PositionText, ConfigurationWords) {
  for (const auto format : {Dec, Dm, D5}) EXPECT_EQ(parse_position_format(position_format_name(format)), format);
  EXPECT_FALSE(parse_position_format("DM").has_value());
  EXPECT_FALSE(parse_position_format("").has_value());
}

}  // namespace
}  // namespace skv
