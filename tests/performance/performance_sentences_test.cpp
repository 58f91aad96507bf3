#include "performance/performance_sentences.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "performance/own_echo_filter.h"
#include "performance/performance_sender.h"
#include "udp_test_support.h"

namespace skv::performance {
namespace {

Timestamp at(double seconds) { return Timestamp{1'700'000'000'000'000 + static_cast<std::int64_t>(seconds * 1e6)}; }

// The fields of a sentence between '$' and '*', after checking its checksum by hand.
std::vector<std::string> checked_fields(const std::string& sentence) {
  EXPECT_EQ(sentence.front(), '$');
  const auto star = sentence.find('*');
  EXPECT_EQ(star, sentence.size() - 3) << sentence;
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  EXPECT_EQ(std::strtoul(sentence.substr(star + 1).c_str(), nullptr, 16), sum) << sentence;
  std::vector<std::string> fields;
  std::string body = sentence.substr(1, star - 1);
  std::size_t start = 0;
  for (std::size_t comma; (comma = body.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(body.substr(start, comma - start));
  fields.push_back(body.substr(start));
  return fields;
}

PerformanceState sailing() {
  PerformanceState s;
  s.tw_source = TwSource::Computed;
  s.twa = -30.0;
  s.tws = 12.346;
  s.twd = 359.97;
  s.vmg = 5.126;
  s.target_speed = 6.5;
  s.percent_target_speed = 98.26;
  s.target_twa = -42.0;
  s.target_vmg = 4.83;
  return s;
}

TEST(PerformanceSentences, Checksum) {
  EXPECT_EQ(with_checksum("A"), "$A*41");
  EXPECT_EQ(with_checksum("AB"), "$AB*03");
  EXPECT_EQ(nmea_checksum(""), 0);
}

TEST(PerformanceSentences, MwvAndMwdReadBackThroughTheDecoder) {
  NMEA1083ParserImpl decoder;
  const PerformanceState s = sailing();
  const std::string mwv = *format_mwv(s, "II");
  EXPECT_EQ(checked_fields(mwv), (std::vector<std::string>{"IIMWV", "330.0", "T", "12.35", "N", "A"}));
  const auto wind = decoder.parse_line(mwv);
  ASSERT_TRUE(wind);
  EXPECT_DOUBLE_EQ(wind->get("twa").as_double(), -30.0);
  EXPECT_DOUBLE_EQ(wind->get("tws").as_double(), 12.35);
  EXPECT_EQ(wind->get("code").as_text(), "$IIMWV");

  const std::string mwd = *format_mwd(s, "YD");
  EXPECT_EQ(checked_fields(mwd), (std::vector<std::string>{"YDMWD", "0.0", "T", "", "M", "12.35", "N", "6.35", "M"}));
  const auto direction = decoder.parse_line(mwd);
  ASSERT_TRUE(direction);
  EXPECT_DOUBLE_EQ(direction->get("tw_earthbased_angle").as_double(), 0.0);
  EXPECT_DOUBLE_EQ(direction->get("tws").as_double(), 12.35);

  // MWV only for a computed wind: the instruments already send theirs.
  PerformanceState instrument = s;
  instrument.tw_source = TwSource::Instrument;
  EXPECT_FALSE(format_mwv(instrument, "II"));
  EXPECT_TRUE(format_mwd(instrument, "II"));
}

TEST(PerformanceSentences, VpwAndXdrFields) {
  const PerformanceState s = sailing();
  EXPECT_EQ(checked_fields(*format_vpw(s, "II")), (std::vector<std::string>{"IIVPW", "5.13", "N", "2.64", "M"}));
  EXPECT_EQ(checked_fields(*format_xdr(s, "II")),
            (std::vector<std::string>{"IIXDR", "G", "6.50", "N", "TGTSPD", "G", "98.3", "P", "PERFPCT", "A", "-42.0", "D",
                                      "TGTTWA", "G", "4.83", "N", "TGTVMG"}));
  // Unknown values leave their field empty; with none known there is no XDR.
  PerformanceState partial;
  partial.target_speed = 7.0;
  EXPECT_EQ(checked_fields(*format_xdr(partial, "II")),
            (std::vector<std::string>{"IIXDR", "G", "7.00", "N", "TGTSPD", "G", "", "P", "PERFPCT", "A", "", "D", "TGTTWA",
                                      "G", "", "N", "TGTVMG"}));
  EXPECT_TRUE(performance_sentences(PerformanceState{}, "II").empty());
  // A tiny negative VMG is written 0.00, not -0.00.
  PerformanceState beam;
  beam.vmg = -0.001;
  EXPECT_EQ(checked_fields(*format_vpw(beam, "II"))[1], "0.00");
  // The decoder ignores the XDR groups (none is a heel or pitch): nothing comes back into the engine.
  NMEA1083ParserImpl decoder;
  EXPECT_FALSE(decoder.parse_line(*format_xdr(s, "II")));
}

TEST(OwnEcho, SameTextWithinASecond) {
  OwnEchoFilter filter;
  const std::string sent = "$IIMWV,330.0,T,12.35,N,A*2B";
  filter.note_sent(sent + "\r\n", at(10));
  EXPECT_TRUE(filter.is_own_echo(sent, at(10.2)));
  EXPECT_TRUE(filter.is_own_echo(" " + sent + "\r\n", at(9.5)));
  EXPECT_FALSE(filter.is_own_echo(sent, at(11.5)));                            // too late
  EXPECT_FALSE(filter.is_own_echo("$WIMWV,330.0,T,12.35,N,A*2B", at(10.2)));   // another talker
  EXPECT_FALSE(filter.is_own_echo("$IIMWV,331.0,T,12.35,N,A*2A", at(10.2)));   // other values
  EXPECT_FALSE(filter.is_own_echo("", at(10)));
  // Old sentences are forgotten as new ones are noted.
  for (int i = 0; i < 200; ++i) filter.note_sent("$IIVPW," + std::to_string(i) + ",N,,M*00", at(20 + i * 0.01));
  EXPECT_FALSE(filter.is_own_echo(sent, at(10.2)));
  EXPECT_TRUE(filter.is_own_echo("$IIVPW,199,N,,M*00", at(22)));
}

// The sender through a loopback socket: one datagram per sentence, once a second, each noted for
// the echo filter.
TEST(PerformanceSender, SendsOnceASecondOverUdp) {
  const int port = test::free_udp_port();
  const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(rx, 0);
  sockaddr_in a = test::loopback(port);
  ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  timeval limit{5, 0};
  ::setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  auto receive = [rx] {
    char buf[512];
    const ssize_t n = ::recv(rx, buf, sizeof buf, 0);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
  };

  auto echo = std::make_shared<OwnEchoFilter>();
  PerformanceSender sender({"127.0.0.1", static_cast<std::uint16_t>(port)}, "II", echo);
  const PerformanceState s = sailing();
  EXPECT_EQ(sender.offer(s, at(0)), 4);
  const std::vector<std::string> expected = performance_sentences(s, "II");
  for (const std::string& e : expected) {
    const std::string got = receive();
    EXPECT_EQ(got, e + "\r\n");
    EXPECT_TRUE(echo->is_own_echo(got, at(0.3)));
  }
  EXPECT_EQ(sender.offer(s, at(0.5)), 0);  // within the second
  EXPECT_EQ(sender.offer(s, at(1.0)), 4);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(receive(), expected[i] + "\r\n");
  EXPECT_EQ(sender.errors(), 0u);
  ::close(rx);
}

}  // namespace
}  // namespace skv::performance
