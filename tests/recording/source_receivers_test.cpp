/*
 * Checks three helpers: the one that turns a parsed source address into console status lines, the
 * one that sends source events to each stream's console and raw log, and the one that builds a
 * receiver of the right kind for each address. NoteLog keeps notes in memory and can be set to
 * throw, so the reporter's logging-error path gets exercised. The receiver test also opens a real
 * UDP socket on a port the system picks.
 */
#include "recording/source_receivers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/message_router_impl.h"
#include "acquisition/serial_receiver_impl.h"
#include "acquisition/tcp_receiver_impl.h"
#include "acquisition/udp_receiver_impl.h"
#include "core/console.h"
#include "test_support.h"

namespace skv {
namespace {

// log returns its line unchanged, and note records the text unless fail is set. When fail is set,
// note throws runtime_error("disk full"), which the reporter must turn into a console line.
class NoteLog : public NMEALoggerInterface {
 public:
  std::string log(std::string_view line) override { return std::string(line); }
  std::string note(std::string_view text) override {
    if (fail) throw std::runtime_error("disk full");
    notes.emplace_back(text);
    return std::string(text);
  }
  void close() override {}
  const std::string& filename() const override { return name_; }
  std::vector<std::string> notes;
  bool fail = false;

 private:
  std::string name_ = "x.txt";
};

TEST(SourceReceivers, ConnectedLinesNameEachKindOfSource) {
  auto line = [](const char* text) { return connected_line("NMEA", parse_source_address(text).address, "UDP"); };
  EXPECT_EQ(line("255.255.255.255:5000"), "✅ Connected to NMEA UDP server at 255.255.255.255:5000");
  EXPECT_EQ(line("tcp://192.168.1.1:10110"), "✅ Connected to NMEA TCP server at 192.168.1.1:10110");
  EXPECT_EQ(line("tcp://[fe80::1]:10110"), "✅ Connected to NMEA TCP server at [fe80::1]:10110");
  // Serial addresses read differently, giving the port and then the baud rate instead of "server
  // at".
  EXPECT_EQ(line("serial:/dev/ttyUSB0@38400"), "✅ Connected to NMEA serial port /dev/ttyUSB0 at 38400 baud");
  EXPECT_EQ(failed_line("AIS", parse_source_address("h:1").address, "UDP"), "❌ AIS UDP connection failed");
}

// Each stream a receiver serves hears of its source, in its console and in its raw log.
TEST(SourceReceivers, EventsBecomeConsoleLinesAndRawLogNotesForEachStream) {
  std::vector<std::string> nmea, ais;
  NoteLog nmea_log, ais_log;
  const SourceEventHandler report = source_event_reporter(
      {{"NMEA", [&](const std::string& l) { nmea.push_back(l); }, &nmea_log},
       {"AIS", [&](const std::string& l) { ais.push_back(l); }, &ais_log}});
  // Only Lost and Back become raw-log notes, which is why nmea_log ends with two notes. LineCut
  // reaches the console only.
  report(SourceEvent::Lost, "[Errno 104] Connection reset by peer");
  report(SourceEvent::Back, "tcp://10.0.0.1:10110");
  report(SourceEvent::LineCut, "8192");
  EXPECT_EQ(nmea, (std::vector<std::string>{
                      "⚠️ NMEA source lost: [Errno 104] Connection reset by peer, retrying",
                      "✅ NMEA source back: tcp://10.0.0.1:10110",
                      "⚠️ NMEA source: a line longer than 8192 bytes was cut to that length (said once per connection)"}));
  EXPECT_EQ(ais[0], "⚠️ AIS source lost: [Errno 104] Connection reset by peer, retrying");
  EXPECT_EQ(nmea_log.notes, (std::vector<std::string>{"NMEA source lost: [Errno 104] Connection reset by peer",
                                                      "NMEA source back: tcp://10.0.0.1:10110"}));
  // Each stream gets its own copy of every note, prefixed with its own name.
  EXPECT_EQ(ais_log.notes.size(), 2u);

  // A note that cannot be written is said, and the other streams still hear of it.
  nmea_log.fail = true;
  nmea.clear();
  report(SourceEvent::Lost, "x");
  // The console line comes first and the logging error second. The exception does not stop the AIS
  // log from getting its third note.
  EXPECT_EQ(nmea, (std::vector<std::string>{"⚠️ NMEA source lost: x, retrying", "❌ Logging error: disk full"}));
  EXPECT_EQ(ais_log.notes.size(), 3u);
  // Without a raw log (no folder chosen), only the console.
  std::vector<std::string> bare;
  // A null logger means the event goes to the console only.
  source_event_reporter({{"NMEA", [&](const std::string& l) { bare.push_back(l); }, nullptr}})(SourceEvent::Back, "a");
  EXPECT_EQ(bare, std::vector<std::string>{"✅ NMEA source back: a"});
}

TEST(SourceReceivers, EachKindGetsItsReceiver) {
  test::TempDir dir;
  console::Capture quiet;
  auto router = std::make_shared<MessageRouterImpl>();
  auto make = [&](const char* text) {
    return make_receiver(parse_source_address(text).address, dir.str(), router, nullptr, {}, -1);
  };
  // Port 0 lets the system choose a free port, so udp_local_port is positive once connect
  // succeeds.
  EXPECT_NE(dynamic_cast<UDPReceiverImpl*>(make("127.0.0.1:0").get()), nullptr);
  EXPECT_NE(dynamic_cast<TCPReceiverImpl*>(make("tcp://127.0.0.1:10110").get()), nullptr);
  const auto serial = make("serial:/dev/ttyUSB7@38400");
  const auto* s = dynamic_cast<SerialReceiverImpl*>(serial.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->baud(), 38400);

  auto udp = make("127.0.0.1:0");
  ASSERT_TRUE(udp->connect());
  EXPECT_TRUE(udp->is_source_up());
  EXPECT_GT(udp_local_port(udp.get()), 0);
  // For a receiver that is not UDP, udp_local_port gives 0.
  EXPECT_EQ(udp_local_port(serial.get()), 0);
  udp->disconnect();
}

}  // namespace
}  // namespace skv
