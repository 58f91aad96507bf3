/*
 * Tests parse_source_address, which reads a source text as UDP, TCP or serial and fills host and
 * port, or device and baud. It also tests the address's text(), whose canonical form must parse
 * back to itself, and the error kinds and problem texts for refused input. source_problem_text is
 * checked to build a full user message from a failed parse. same_source is checked to tell when
 * two addresses would need one receiver, including a serial device reached through a symlink.
 */
#include "acquisition/source_address.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace skv {
namespace {

TEST(SourceAddress, ReadsEachKindAndWritesItBack) {
  struct Case {
    const char* text;
    SourceKind kind;
    const char* host_or_device;
    std::int64_t port_or_baud;
    const char* canonical;
  } cases[] = {
      {"127.0.0.1:5000", SourceKind::Udp, "127.0.0.1", 5000, "127.0.0.1:5000"},
      {"  10.0.0.1 : 10110 ", SourceKind::Udp, "10.0.0.1 ", 10110, "10.0.0.1 :10110"},  // as the UDP field always read it
      {":5000", SourceKind::Udp, "", 5000, ":5000"},
      {"h:+7", SourceKind::Udp, "h", 7, "h:7"},
      {"h:-1", SourceKind::Udp, "h", -1, "h:-1"},  // a port out of range fails at bind, as it always did
      {"udp://255.255.255.255:1024", SourceKind::Udp, "255.255.255.255", 1024, "255.255.255.255:1024"},
      {"UDP://h:1", SourceKind::Udp, "h", 1, "h:1"},
      {"tcp://192.168.1.1:10110", SourceKind::Tcp, "192.168.1.1", 10110, "tcp://192.168.1.1:10110"},
      {" TCP://gateway.local:2000 ", SourceKind::Tcp, "gateway.local", 2000, "tcp://gateway.local:2000"},
      {"tcp://[fe80::1]:10110", SourceKind::Tcp, "fe80::1", 10110, "tcp://[fe80::1]:10110"},
      {"serial:/dev/ttyUSB0", SourceKind::Serial, "/dev/ttyUSB0", 4800, "serial:/dev/ttyUSB0@4800"},
      {"serial:/dev/ttyUSB0@38400", SourceKind::Serial, "/dev/ttyUSB0", 38400, "serial:/dev/ttyUSB0@38400"},
      {"Serial:/dev/serial/by-id/usb-FTDI_x@a-if00@4800", SourceKind::Serial, "/dev/serial/by-id/usb-FTDI_x@a-if00",
       4800, "serial:/dev/serial/by-id/usb-FTDI_x@a-if00@4800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedSource p = parse_source_address(c.text);
    // Streaming p.problem shows the parser's reason when a case fails.
    ASSERT_EQ(p.error, SourceAddressError::None) << p.problem;
    EXPECT_EQ(p.address.kind, c.kind);
    // Serial addresses fill device and baud while UDP and TCP fill host and port, so only the pair
    // the kind uses is compared.
    if (c.kind == SourceKind::Serial) {
      EXPECT_EQ(p.address.device, c.host_or_device);
      EXPECT_EQ(p.address.baud, c.port_or_baud);
    } else {
      EXPECT_EQ(p.address.host, c.host_or_device);
      EXPECT_EQ(p.address.port, c.port_or_baud);
    }
    EXPECT_EQ(p.address.text(), c.canonical);
    // Parsing the canonical text again must succeed and give the same text, so text() output
    // round-trips for every case.
    const ParsedSource again = parse_source_address(p.address.text());
    EXPECT_EQ(again.error, SourceAddressError::None);
    EXPECT_EQ(again.address.text(), c.canonical);
  }
}

// Bare host:port texts fail only with Format or Port and expect no particular problem text. Texts
// with a scheme, a serial prefix or a bare device path fail with Source and a problem naming the
// rule that was broken, such as the port range 1 to 65535 or the list of accepted bauds.
TEST(SourceAddress, RefusesWithTheReasonAndKeepsTheUdpFieldsOwnErrors) {
  struct Case {
    const char* text;
    SourceAddressError error;
    const char* problem_part;
  } cases[] = {
      // UDP texts keep the two errors the UDP field always had.
      {"127.0.0.1", SourceAddressError::Format, ""},
      {"a:b:c", SourceAddressError::Format, ""},
      {"", SourceAddressError::Format, ""},
      {"h:port", SourceAddressError::Port, ""},
      {"h:", SourceAddressError::Port, ""},
      {"h:+", SourceAddressError::Port, ""},
      {"h:5 0", SourceAddressError::Port, ""},
      {"h:5.5", SourceAddressError::Port, ""},
      {"udp://nocolon", SourceAddressError::Source, "udp://host:port"},
      {"tcp://", SourceAddressError::Source, "host and port are missing"},
      {"tcp://host", SourceAddressError::Source, "port is missing"},
      {"tcp://:10110", SourceAddressError::Source, "host is missing"},
      {"tcp://h:0", SourceAddressError::Source, "1 to 65535"},
      {"tcp://h:65536", SourceAddressError::Source, "1 to 65535"},
      {"tcp://h:-1", SourceAddressError::Source, "1 to 65535"},
      {"tcp://h:10110/x", SourceAddressError::Source, "1 to 65535"},
      {"tcp://fe80::1:10110", SourceAddressError::Source, "brackets"},
      {"tcp://[fe80::1:10110", SourceAddressError::Source, "closing"},
      {"tcp://my host:1", SourceAddressError::Source, "without blanks"},
      {"tcp://u@h:1", SourceAddressError::Source, "without blanks"},
      {"serial:", SourceAddressError::Source, "device is missing"},
      {"serial:@4800", SourceAddressError::Source, "device is missing"},
      {"serial:ttyUSB0", SourceAddressError::Source, "absolute path"},
      {"serial:/dev/ttyUSB0@38401", SourceAddressError::Source, "4800, 9600"},
      {"serial:/dev/ttyUSB0@fast", SourceAddressError::Source, "4800, 9600"},
      {"serial:/dev/ttyUSB0@", SourceAddressError::Source, "4800, 9600"},
      {"serial:/dev/tty USB0", SourceAddressError::Source, "blanks"},
      {"/dev/ttyUSB0", SourceAddressError::Source, "serial:/dev/ttyUSB0"},
      {"tcp-listen://10110", SourceAddressError::Source, "not a kind of source"},
      {"http://h:80", SourceAddressError::Source, "not a kind of source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedSource p = parse_source_address(c.text);
    EXPECT_EQ(p.error, c.error) << p.problem;
    // An empty problem_part is found at position 0 of any string, so the Format and Port cases
    // check only the error kind.
    EXPECT_NE(p.problem.find(c.problem_part), std::string::npos) << p.problem;
  }
  const ParsedSource bad = parse_source_address(" tcp://host ");
  // The message trims the blanks from the quoted text, names the source as given by the first
  // argument, and ends with the accepted forms.
  EXPECT_EQ(source_problem_text("NMEA", " tcp://host ", bad),
            "Invalid NMEA source \"tcp://host\": the port is missing (a TCP source is written tcp://host:port). "
            "Accepted: host:port or udp://host:port (UDP), tcp://host:port, serial:DEVICE[@BAUD]");
}

TEST(SourceAddress, SameSourceIsWhatOneReceiverMustServe) {
  auto src = [](const char* text) { return parse_source_address(text).address; };
  test::TempDir dir;
  const auto device = dir.path() / "ttyFAKE";
  // The device file must exist so that the symlink resolves when serial devices are compared
  // through it.
  test::write_file(device, "");
  const auto link = dir.path() / "by-id";
  std::filesystem::create_symlink(device, link);

  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"255.255.255.255:1024", ":1024", true},
      // Every "all interfaces" form binds one socket address: two receivers would split it.
      {"255.255.255.255:1024", "0.0.0.0:1024", true},
      {"udp://0.0.0.0:1024", ":1024", true},
      {"localhost:1024", "127.0.0.1:1024", true},
      {"0.0.0.0:1024", "127.0.0.1:1024", false},
      {"LocalHost:5000", "udp://127.0.0.1:5000", true},
      {"127.0.0.1:0", "127.0.0.1:0", false},  // each gets a port of its own
      {"127.0.0.1:5000", "127.0.0.1:5001", false},
      {"127.0.0.1:5000", "10.0.0.1:5000", false},
      {"tcp://GATEWAY:10110", "tcp://gateway:10110", true},
      {"tcp://localhost:10110", "tcp://127.0.0.1:10110", true},
      {"tcp://h:10110", "tcp://h:10111", false},
      {"tcp://127.0.0.1:10110", "127.0.0.1:10110", false},  // TCP and UDP never share
      {"serial:/dev/ttyUSB0@4800", "serial:/dev/ttyUSB0@38400", true},
      {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB1", false},
      {"serial:" + device.string(), "serial:" + link.string(), true},
  };
  // Every text here parses, so src can take the address without checking the error.
  for (const auto& c : cases) EXPECT_EQ(same_source(src(c.a.c_str()), src(c.b.c_str())), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace skv
