#include "ais/ais_parser_impl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ais_test_payloads.h"
#include "core/console.h"
#include "core/local_time.h"
#include "test_data_dir.h"

namespace skv {
namespace {

const std::string kType1 = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";
const std::string kType5a = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C";
const std::string kType5b = "!AIVDM,2,2,1,A,88888888880,2*25";
const std::string kType21 = "!AIVDM,1,1,,B,E>kb9O9aS@7PUh10dh19@;0Tah2cWrfP:l?M`00003vP100,0*01";

using Names = std::vector<std::string>;

TEST(AISParserImpl, PositionReportGivesItsColumnsInOrder) {
  AISParserImpl parser;
  const Timestamp before = now_local();
  const RecordTable t = parser.process_data(kType1);
  const Timestamp after = now_local();
  ASSERT_EQ(t.num_rows(), 1u);
  EXPECT_EQ(t.column_names(), (Names{"datetime_log", "mmsi", "message_type", "latitude", "longitude", "speed",
                                     "course", "heading", "second"}));
  const Record r = t.row(0);
  EXPECT_EQ(r.get("mmsi"), Value(std::int64_t{477553000}));
  EXPECT_EQ(r.get("message_type"), Value(1));
  EXPECT_EQ(r.get("heading"), Value(181));
  EXPECT_EQ(r.get("second"), Value(15));
  EXPECT_EQ(r.get("course"), Value(51.0));
  // Received now: the text form of the local time, between the two readings.
  const std::string stamp = r.get("datetime_log").as_text();
  ASSERT_EQ(stamp.size(), 26u);
  const auto when = parse_iso8601(stamp);
  ASSERT_TRUE(when);
  EXPECT_LE(before, *when);
  EXPECT_LE(*when, after);
}

TEST(AISParserImpl, StaticDataColumnsOfEachKind) {
  struct Case {
    std::vector<std::string> lines;
    Names columns;
  } cases[] = {
      {{kType5a, kType5b},
       {"datetime_log", "mmsi", "message_type", "shipname", "ship_type", "length", "width", "callsign"}},
      {{"!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"},
       {"datetime_log", "mmsi", "message_type", "latitude", "longitude", "speed", "course", "heading", "shipname",
        "ship_type", "length", "width", "second"}},
      // The aid's name is not taken.
      {{kType21}, {"datetime_log", "mmsi", "message_type", "latitude", "longitude", "length", "width", "second"}},
      {{"!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D"}, {"datetime_log", "mmsi", "message_type", "shipname"}},
      {{"!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40"},
       {"datetime_log", "mmsi", "message_type", "ship_type", "length", "width", "callsign"}},
      {{"!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76"},
       {"datetime_log", "mmsi", "message_type", "latitude", "longitude", "speed", "course"}},
  };
  for (const auto& c : cases) {
    AISParserImpl parser;
    RecordTable t;
    for (const auto& line : c.lines) t = parser.process_data(line);
    ASSERT_EQ(t.num_rows(), 1u) << c.lines.back();
    EXPECT_EQ(t.column_names(), c.columns) << c.lines.back();
  }
}

// process_data builds its table column by column; it must hold exactly parse_line's record.
TEST(AISParserImpl, TableAndRecordAgree) {
  AISParserImpl by_table, by_record;
  for (const std::string& s :
       {kType1, kType5a, kType5b, kType21, std::string("!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76"),
        std::string("!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"),
        std::string("!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40")}) {
    const std::string line = "2025-09-15T18:41:43.25 - " + s;
    const RecordTable t = by_table.process_data(line);
    const auto r = by_record.parse_line(line);
    EXPECT_EQ(t, r ? RecordTable::from_record(*r) : RecordTable{}) << s;
  }
}

TEST(AISParserImpl, TwoFragmentMessageWaitsThenEmptiesTheBuffer) {
  AISParserImpl parser;
  const RecordTable first = parser.process_data(kType5a);
  EXPECT_EQ(first.num_rows(), 0u);
  EXPECT_EQ(first.num_columns(), 0u);
  EXPECT_EQ(parser.pending_fragments(1), 1u);

  const auto r = parser.parse_line(kType5b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("shipname"), Value("EVER DIADEM"));
  EXPECT_EQ(r->get("callsign"), Value("3FOF8"));
  EXPECT_EQ(r->get("length"), Value(295));
  EXPECT_EQ(r->get("width"), Value(32));
  EXPECT_EQ(parser.pending_groups(), 0u);
}

TEST(AISParserImpl, TimeStampPrefix) {
  AISParserImpl parser;
  auto r = parser.parse_line("2025-09-15T18:41:43 - " + kType1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("datetime_log"), Value("2025-09-15 18:41:43.000000"));

  r = parser.parse_line("  2025-09-15 18:41:43.504211  - " + kType1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("datetime_log"), Value("2025-09-15 18:41:43.504211"));

  // A bare time of day (as the raw logs write) is no date: received now, still decoded.
  const Timestamp before = now_local();
  r = parser.parse_line("18:41:43 - " + kType1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("mmsi"), Value(std::int64_t{477553000}));
  EXPECT_LE(before, *parse_iso8601(r->get("datetime_log").as_text()));

  // A reassembled message takes the time of the sentence that completed it.
  EXPECT_FALSE(parser.parse_line("2025-01-01 - " + kType5a));
  r = parser.parse_line("2025-01-02T03:04:05.5 - " + kType5b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("datetime_log"), Value("2025-01-02 03:04:05.500000"));
}

TEST(AISParserImpl, NotAvailableValuesAreKept) {
  AISParserImpl parser;
  const auto line = test::position_report(244123456, 1023, 181 * 600000, 91 * 600000, 3600, 511, 60).sentence();
  const auto r = parser.parse_line(line);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("latitude"), Value(91.0));
  EXPECT_EQ(r->get("longitude"), Value(181.0));
  EXPECT_EQ(r->get("speed"), Value(102.3));
  EXPECT_EQ(r->get("course"), Value(360.0));
  EXPECT_EQ(r->get("heading"), Value(511));
  EXPECT_EQ(r->get("second"), Value(60));
}

TEST(AISParserImpl, NonAisInputGivesAnEmptyTableAndLeavesTheBuffer) {
  AISParserImpl parser;
  ASSERT_FALSE(parser.parse_line(kType5a));
  console::Capture capture;
  for (const char* line : {"$IIVHW,245.1,T,,M,6.54,N,,K*53", "!AIVDM,garbled", "!AIVDM,2,1,1,A,5~~,0*00", "",
                           "!AIVDMX,1,1,,A,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", "!ABVDM,1,1,,A,177KQJ,0"}) {
    const RecordTable t = parser.process_data(line);
    EXPECT_EQ(t.num_rows(), 0u) << line;
    EXPECT_EQ(t.num_columns(), 0u) << line;
  }
  EXPECT_TRUE(capture.lines().empty());  // rejected sentences are not reported
  EXPECT_EQ(parser.pending_fragments(1), 1u);
  EXPECT_TRUE(parser.parse_line(kType5b));
}

TEST(AISParserImpl, FragmentsGroupByIdAloneInArrivalOrder) {
  // Two first fragments under one id are joined as one message; when that does not decode the
  // group is emptied, nothing is returned, and the failure is reported.
  {
    AISParserImpl parser;
    console::Capture capture;
    EXPECT_FALSE(parser.parse_line("!AIVDM,2,1,3,A,1,0*00"));
    EXPECT_FALSE(parser.parse_line("!AIVDM,2,1,3,B,1,0*00"));
    EXPECT_EQ(parser.pending_groups(), 0u);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("Exception in _process_complete_message: PayloadTooShort - ", 0), 0u)
        << capture.lines()[0];
  }
  // Channel and fragment numbers are not compared: the second half first, then the first half,
  // is joined in that order (and decodes as whatever that order spells).
  {
    AISParserImpl parser;
    EXPECT_FALSE(parser.parse_line("!AIVDM,2,2,1,B,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"));
    const auto r = parser.parse_line("!AIVDM,2,1,1,A,88888888880,2");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get("message_type"), Value(5));
    EXPECT_EQ(r->get("shipname"), Value("EVER DIADEM"));
  }
  // Completion counts what the first sentence announced; later counts are not compared.
  {
    AISParserImpl parser;
    EXPECT_FALSE(parser.parse_line("!AIVDM,2,1,4,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"));
    EXPECT_TRUE(parser.parse_line("!AIVDM,3,2,4,A,88888888880,2"));
    EXPECT_EQ(parser.pending_groups(), 0u);
  }
  // A single-sentence message never touches a waiting group with an empty id.
  {
    AISParserImpl parser;
    EXPECT_FALSE(parser.parse_line("!AIVDM,2,1,,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"));
    EXPECT_TRUE(parser.parse_line(kType1));
    EXPECT_EQ(parser.pending_fragments(-1), 1u);
    EXPECT_TRUE(parser.parse_line("!AIVDM,2,2,,A,88888888880,2"));
  }
}

TEST(AISParserImpl, FailedJoinEmptiesTheGroupSilently) {
  AISParserImpl parser;
  console::Capture capture;
  EXPECT_FALSE(parser.parse_line("!AIVDM,2,1,6,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,3"));
  EXPECT_FALSE(parser.parse_line("!AIVDM,2,2,6,A,88888888880,2*25"));
  EXPECT_EQ(parser.pending_groups(), 0u);
  EXPECT_TRUE(capture.lines().empty());
}

// The decoder faces whatever a radio receiver hands over: a corpus of malformed sentences, then
// generated floods, must give no row and never grow the buffer beyond one group per id.
TEST(AISParserImpl, MalformedCorpusYieldsNothingAndStaysBounded) {
  AISParserImpl parser;
  console::Capture capture;  // decoding failures are reported; keep them off the test output
  auto check = [&](const std::string& line) {
    const RecordTable t = parser.process_data(line);
    EXPECT_EQ(t.num_rows(), 0u) << line;
    EXPECT_LE(parser.pending_groups(), 11u);
    for (int id = -1; id <= 9; ++id) EXPECT_LE(parser.pending_fragments(id), 8u);
  };

  std::ifstream corpus(std::string(SKV_TEST_DATA_DIR) + "/ais/malformed_sentences.txt");
  ASSERT_TRUE(corpus.good());
  std::size_t lines = 0;
  for (std::string line; std::getline(corpus, line); ++lines) check(line);
  EXPECT_GT(lines, 30u);

  // Payloads of 0 to 20 bits, as singles and as the last of two fragments.
  for (int bits = 0; bits <= 20; ++bits) {
    const int chars = (bits + 5) / 6;
    const int fill = chars * 6 - bits;
    if (fill > 5) continue;
    const std::string payload(static_cast<std::size_t>(chars), '1');
    check("!AIVDM,1,1,,A," + payload + "," + std::to_string(fill));
    check("!AIVDM,2,1,2,A,,0");
    check("!AIVDM,2,2,2,A," + payload + "," + std::to_string(fill));
  }
  // A thousand fragments under one id, each announcing nine parts: groups complete and leave.
  for (int k = 0; k < 1000; ++k) check("!AIVDM,9," + std::to_string(k % 9 + 1) + ",5,A,1,0");
  // Every id and the empty id waiting at once is the most the buffer ever holds.
  for (int id = -1; id <= 9; ++id)
    check("!AIVDM,9,1," + (id < 0 ? std::string() : std::to_string(id)) + ",A,1,0");
  EXPECT_EQ(parser.pending_groups(), 11u);
  EXPECT_TRUE(parser.parse_line(kType1));  // still decoding
}

}  // namespace
}  // namespace skv
