// Field-by-field decoding of well-known public AIS sentences.
//
// The expected values were worked out independently of this decoder, by hand from the ITU-R
// M.1371 bit layout (field offsets and widths, two's complement positions, 1/10000 minute or
// 1/10 minute units, six-bit text), and they agree with the published decoded examples of these
// sentences (the type 1 "477553000 moored in Seattle", the type 5 "EVER DIADEM" pair, the type 19
// "CAPT.J.RIMES", the type 24 "PROGUY"/"TC6163" pair, the type 27 "206914217" report).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ais/ais_payload_decoder.h"
#include "ais_test_payloads.h"

namespace skv::ais {
namespace {

struct Expected {
  const char* what;
  std::vector<std::string> sentences;
  int type;
  std::int64_t mmsi;
  std::optional<double> lat, lon, speed, course;
  std::optional<std::int64_t> heading;
  std::optional<std::string> shipname;
  std::optional<std::int64_t> ship_type, length, width;
  std::optional<std::string> callsign;
  std::optional<std::int64_t> second;
};

// Parses, joins when needed, and decodes the sentences as one message.
std::optional<AisMessage> decode_sentences(const std::vector<std::string>& sentences, AisFailure* why) {
  std::vector<AisFragment> fragments;
  for (const auto& s : sentences) {
    auto parsed = parse_ais_sentence(s, why);
    if (!parsed) return std::nullopt;
    fragments.push_back(AisFragment::from(*parsed));
  }
  int fill = 0;
  auto joined = join_ais_fragments(fragments, &fill, why);
  if (!joined) return std::nullopt;
  return decode_ais_payload(*joined, fill, why);
}

void expect_near(const std::optional<double>& got, const std::optional<double>& want, const char* field) {
  ASSERT_EQ(got.has_value(), want.has_value()) << field;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-6) << field;
  }
}

TEST(AisPayloadDecoder, DecodesPublicSampleSentencesFieldByField) {
  const std::vector<Expected> cases = {
      {"type 1 Class A position", {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C"}, 1, 477553000,
       47.582833, -122.345833, 0.0, 51.0, 181, {}, {}, {}, {}, {}, 15},
      {"type 5 static data in two fragments",
       {"!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
        "!AIVDM,2,2,1,A,88888888880,2*25"},
       5, 351759000, {}, {}, {}, {}, {}, "EVER DIADEM", 70, 225 + 70, 1 + 31, "3FOF8", {}},
      {"type 18 Class B position", {"!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C"}, 18, 338087471,
       40.68454, -74.072132, 0.1, 79.6, 511, {}, {}, {}, {}, {}, 49},
      {"type 19 extended Class B", {"!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"}, 19,
       367059850, 29.543695, -88.810392, 8.7, 335.9, 511, "CAPT.J.RIMES", 70, 5 + 21, 4 + 4, {}, 46},
      // The aid's name is not taken; its dimensions are all zero; second 61 is a positioning state.
      {"type 21 aid to navigation", {"!AIVDM,1,1,,B,E>kb9O9aS@7PUh10dh19@;0Tah2cWrfP:l?M`00003vP100,0*01"}, 21,
       993692028, 37.805622, -122.369867, {}, {}, {}, {}, {}, 0, 0, {}, 61},
      {"type 24 part A", {"!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D"}, 24, 271041815, {}, {}, {}, {}, {},
       "PROGUY", {}, {}, {}, {}, {}},
      {"type 24 part B", {"!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40"}, 24, 271041815, {}, {}, {}, {}, {}, {},
       60, 0 + 15, 0 + 5, "TC6163", {}},
      // Long-range report: 1/10 minute positions, whole knots and degrees, no heading or second.
      {"type 27 long range", {"!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76"}, 27, 206914217, 4.84, 137.023333, 57.0,
       167.0, {}, {}, {}, {}, {}, {}, {}},
      {"type 4 base station", {"!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D"}, 4, 3669702, 36.883767,
       -76.352362, {}, {}, {}, {}, {}, {}, {}, {}, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AisFailure why;
    const auto m = decode_sentences(c.sentences, &why);
    ASSERT_TRUE(m) << why.type << ": " << why.message;
    EXPECT_EQ(m->message_type, c.type);
    EXPECT_EQ(m->mmsi, c.mmsi);
    expect_near(m->latitude, c.lat, "latitude");
    expect_near(m->longitude, c.lon, "longitude");
    expect_near(m->speed, c.speed, "speed");
    expect_near(m->course, c.course, "course");
    EXPECT_EQ(m->heading, c.heading);
    EXPECT_EQ(m->shipname, c.shipname);
    EXPECT_EQ(m->ship_type, c.ship_type);
    EXPECT_EQ(m->length, c.length);
    EXPECT_EQ(m->width, c.width);
    EXPECT_EQ(m->callsign, c.callsign);
    EXPECT_EQ(m->second, c.second);
  }
}

TEST(AisPayloadDecoder, KeepsNotAvailableValuesAsScaled) {
  // Latitude 91, longitude 181, speed 1023 (102.3 kn), course 3600 (360.0), heading 511, second 60.
  const auto b = test::position_report(244123456, 1023, 181 * 600000, 91 * 600000, 3600, 511, 60);
  int fill = 0;
  const auto m = decode_ais_payload(b.armoured(&fill), fill);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->latitude, 91.0);
  EXPECT_EQ(*m->longitude, 181.0);
  EXPECT_DOUBLE_EQ(*m->speed, 102.3);
  EXPECT_EQ(*m->course, 360.0);
  EXPECT_EQ(*m->heading, 511);
  EXPECT_EQ(*m->second, 60);
}

TEST(AisPayloadDecoder, SignedPositionsAtTheirExtremes) {
  // South and west are negative; the most negative raw values must not wrap.
  struct Case {
    std::int64_t lon, lat;
  } cases[] = {{-180 * 600000, -90 * 600000}, {-(std::int64_t{1} << 27), -(std::int64_t{1} << 26)}, {1, -1}};
  for (const auto& c : cases) {
    const auto b = test::position_report(1, 0, c.lon, c.lat, 0, 0, 0);
    int fill = 0;
    const auto m = decode_ais_payload(b.armoured(&fill), fill);
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(*m->longitude, static_cast<double>(c.lon) / 600000.0);
    EXPECT_DOUBLE_EQ(*m->latitude, static_cast<double>(c.lat) / 600000.0);
  }
}

TEST(AisPayloadDecoder, SixBitTextDropsPaddingAndTrailingBlanksOnly) {
  struct Case {
    std::string field, expected;
  } cases[] = {{"SEA LION", "SEA LION"}, {"SEA LION   ", "SEA LION"}, {" LEAD", " LEAD"},
               {"A@B", "A@B"}, {"", ""}, {"!\"#?[]^_", "!\"#?[]^_"}};
  for (const auto& c : cases) {
    test::PayloadBuilder b;  // type 24 part A: name in bits 40..159
    b.u(6, 24).u(2, 0).u(30, 123456789).u(2, 0).text(20, c.field);
    int fill = 0;
    const auto m = decode_ais_payload(b.armoured(&fill), fill);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shipname, c.expected) << c.field;
  }
}

TEST(AisPayloadDecoder, AuxiliaryCraftPartBHasNoDimensions) {
  // Craft associated with a mother ship (MMSI 98xxxxxxx) carry the mother ship's MMSI where
  // others carry their dimensions.
  test::PayloadBuilder b;
  b.u(6, 24).u(2, 0).u(30, 981234567).u(2, 1).u(8, 37).text(3, "ABC").u(4, 0).u(20, 0).text(7, "CALL")
      .u(30, 211000000).u(6, 0);
  int fill = 0;
  const auto m = decode_ais_payload(b.armoured(&fill), fill);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ship_type, 37);
  EXPECT_EQ(m->callsign, "CALL");
  EXPECT_FALSE(m->length);
  EXPECT_FALSE(m->width);
}

TEST(AisPayloadDecoder, OtherTypesGiveIdentityOnly) {
  test::PayloadBuilder b;  // type 8 binary broadcast with some application data
  b.u(6, 8).u(2, 0).u(30, 2655619).u(2, 0).u(16, 0xFFFF).u(40, 0);
  int fill = 0;
  const auto m = decode_ais_payload(b.armoured(&fill), fill);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message_type, 8);
  EXPECT_EQ(m->mmsi, 2655619);
  EXPECT_FALSE(m->latitude || m->speed || m->course || m->heading || m->shipname || m->second);
}

TEST(AisPayloadDecoder, RejectsMalformedSentences) {
  const char* bad[] = {
      "",
      "!AIVDM",
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH",               // fill bits missing
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0,0*00",       // a field too many
      "!AIVDX,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",         // not VDM/VDO
      "$AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",
      "!AIVDM,0,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",         // count 0
      "!AIVDM,10,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",        // count not a digit
      "!AIVDM,2,3,1,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",        // number beyond count
      "!AIVDM,2,0,1,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",
      "!AIVDM,2,1,12,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",       // id not one digit
      "!AIVDM,2,1,x,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00",
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKX~,0*00",        // "~" is no armour character
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH ,0*00",        // nor is a blank
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,6*00",         // fill bits above 5
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,-1*00",
      "!AIVDM,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,*00",
  };
  for (const char* s : bad) {
    AisFailure why;
    EXPECT_FALSE(parse_ais_sentence(s, &why)) << s;
    EXPECT_EQ(why.type, "MalformedSentence") << s;
  }
}

TEST(AisPayloadDecoder, AcceptsSentencesWithoutOrWithWrongChecksumAndLineEnds) {
  for (const char* s : {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*FF",
                        "!AIVDO,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n"}) {
    const auto p = parse_ais_sentence(s);
    ASSERT_TRUE(p) << s;
    EXPECT_TRUE(p->is_single());
    EXPECT_EQ(p->payload, "177KQJ5000G?tO`K>RA1wUbN0TKH");
  }
}

TEST(AisPayloadDecoder, ShortPayloadsAndUndefinedTypesFail) {
  struct Case {
    std::string payload;
    int fill;
    const char* type;
  } cases[] = {
      {"", 0, "PayloadTooShort"},
      {"1", 0, "PayloadTooShort"},
      {"177", 2, "PayloadTooShort"},                       // 16 bits
      {"177KQJ", 0, "PayloadTooShort"},                    // 36 bits: no whole MMSI
      {"177KQJ5000G?tO`K>RA", 0, "PayloadTooShort"},       // a type 1 cut at 114 bits
      {"55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216", 0, "PayloadTooShort"},  // a type 5 cut inside its dimensions
      {"0000000", 0, "UnknownMessageType"},                // type 0
      {"h000000", 0, "UnknownMessageType"},                // type 48
      {"1", 5, "PayloadTooShort"},
  };
  for (const auto& c : cases) {
    AisFailure why;
    EXPECT_FALSE(decode_ais_payload(c.payload, c.fill, &why)) << c.payload;
    EXPECT_EQ(why.type, c.type) << c.payload << " " << why.message;
  }
  AisFailure why;
  EXPECT_FALSE(decode_ais_payload("1", 7, &why));  // fill beyond the payload
}

TEST(AisPayloadDecoder, JoinRefusesFillBitsInsideTheMessage) {
  int fill = -1;
  auto ok = join_ais_fragments({{"ABC", 0}, {"DE", 4}}, &fill);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "ABCDE");
  EXPECT_EQ(fill, 4);

  AisFailure why;
  EXPECT_FALSE(join_ais_fragments({{"ABC", 2}, {"DE", 0}}, &fill, &why));
  EXPECT_EQ(why.type, "ImpossibleJoin");
  EXPECT_FALSE(join_ais_fragments({}, &fill, &why));
}

}  // namespace
}  // namespace skv::ais
