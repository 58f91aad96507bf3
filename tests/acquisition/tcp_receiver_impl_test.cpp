/*
 * Drives TCPReceiverImpl against a local test server. The fixture routes "$" and "!" lines to one
 * collecting parser and records source events, and each test sends bytes from the server side and
 * waits on what arrives. The tests cover lines split at odd points and their check-file entries,
 * and the loss of a connection by close, reset or silence, reported once and then resumed. They
 * also cover a refused server reported once and waited for, stopping during a long retry delay,
 * overlong lines cut to 8192 bytes, and a decoder that stops its own receiver.
 */
#include "acquisition/tcp_receiver_impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/message_router_impl.h"
#include "core/console.h"
#include "stream_receiver_test_support.h"
#include "tcp_test_support.h"
#include "test_support.h"

namespace skv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TcpReceiver : public ::testing::Test {
 protected:
  // Both prefixes share the one parser, so its texts show the order of all delivered lines.
  TcpReceiver() {
    router->add_route("$", parser);
    router->add_route("!", parser);
  }
  std::unique_ptr<TCPReceiverImpl> receiver_for(int port) {
    auto r = std::make_unique<TCPReceiverImpl>("127.0.0.1", port, dir.str(), router, nullptr);
    r->set_event_handler(events.handler());
    r->set_retry_delays(20ms, 80ms);
    return r;
  }
  // The canonical form that appears in the check-file header and as the Back event's detail.
  std::string address(int port) const { return "tcp://127.0.0.1:" + std::to_string(port); }

  test::TempDir dir;
  console::Capture quiet;
  std::shared_ptr<test::CollectingParser> parser = std::make_shared<test::CollectingParser>();
  std::shared_ptr<MessageRouterImpl> router = std::make_shared<MessageRouterImpl>();
  test::SourceEvents events;
};

TEST_F(TcpReceiver, LinesInOddPiecesReachTheRouterAndTheCheckFile) {
  test::TcpTestServer server;
  auto receiver = receiver_for(server.port());
  ASSERT_TRUE(receiver->connect());
  EXPECT_TRUE(receiver->is_running());
  EXPECT_TRUE(receiver->is_source_up());
  ASSERT_TRUE(server.accept_client());
  // These pieces cover CR LF, LF, a lone CR, a CR LF split across two writes, blank lines, blanks
  // around a line, and a final line with no ending. The expected texts show that blank lines are
  // dropped and surrounding blanks trimmed.
  for (const char* piece : {"$IIVHW,1*00\r\n$IIM", "WV,2*00\n  $GPGLL,3*00 \r", "\n\r\n!AIVDM,4*00\n", "$half-line-never-ended"})
    ASSERT_TRUE(server.send_all(piece));
  const std::vector<std::string> expected{"$IIVHW,1*00", "$IIMWV,2*00", "$GPGLL,3*00", "!AIVDM,4*00"};
  EXPECT_EQ(parser->wait_for(4), expected);
  receiver->disconnect();
  EXPECT_FALSE(receiver->is_running());
  // The fifth text never ends, so it is never delivered or counted.
  EXPECT_EQ(receiver->lines_received(), 4u);
  EXPECT_EQ(events.all().size(), 0u);  // never lost, never back

  const std::string check = test::read_file(receiver->log_file_path());
  const std::string from = "[TCP] Received data from 127.0.0.1:" + std::to_string(server.port()) + ": ";
  EXPECT_EQ(check, "TCP Messages Log - Started at " + address(server.port()) + "\n" + from + expected[0] + "\n" + from +
                       expected[1] + "\n" + from + expected[2] + "\n" + from + expected[3] + "\n");
}

// However the connection goes (closed, reset, or silent past the limit), the loss is reported once
// with its reason, the receiver connects again by itself, and what is sent afterwards arrives.
TEST_F(TcpReceiver, ALostConnectionIsReportedOnceAndResumed) {
  enum class Loss { Closed, Reset, Silent };
  struct Case {
    const char* name;
    Loss loss;
    const char* reason;
  } cases[] = {
      {"closed by the server", Loss::Closed, "the server closed the connection"},
      {"reset", Loss::Reset, "Connection reset by peer"},
      {"silent", Loss::Silent, "no data for 0.3 s"},
  };
  // Each case builds its own events, parser, router and server, so nothing from one kind of loss
  // carries into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SourceEvents seen;
    auto parser_here = std::make_shared<test::CollectingParser>();
    auto router_here = std::make_shared<MessageRouterImpl>();
    router_here->add_route("$", parser_here);
    test::TcpTestServer server;
    // The host is given as "localhost", and the Back detail checked below keeps that name rather
    // than a resolved address.
    TCPReceiverImpl receiver("localhost", server.port(), dir.str(), router_here, nullptr);
    // The default silence limit is 15 s; only the silent case shortens it, to 300 ms, which
    // appears in the reason as 0.3 s.
    EXPECT_EQ(receiver.silence_timeout(), 15s);
    receiver.set_event_handler(seen.handler());
    receiver.set_retry_delays(20ms, 80ms);
    if (c.loss == Loss::Silent) receiver.set_silence_timeout(300ms);
    ASSERT_TRUE(receiver.connect());
    ASSERT_TRUE(server.accept_client());
    // "$PARTIAL-LINE" has no ending when the connection goes, and the final check expects only
    // $BEFORE and $AFTER, so it is never delivered.
    ASSERT_TRUE(server.send_all("$BEFORE\r\n$PARTIAL-LINE"));
    ASSERT_EQ(parser_here->wait_for(1).size(), 1u);
    if (c.loss == Loss::Closed) server.close_client();
    if (c.loss == Loss::Reset) server.close_client(true);
    ASSERT_TRUE(seen.wait_for(SourceEvent::Lost, 1));
    EXPECT_FALSE(receiver.is_source_up());
    EXPECT_TRUE(receiver.is_running());
    // In the silent case the old client socket is still open, so it is closed before the
    // reconnection is accepted.
    server.close_client();
    ASSERT_TRUE(server.accept_client());
    ASSERT_TRUE(seen.wait_for(SourceEvent::Back, 1));
    ASSERT_TRUE(server.send_all("$AFTER\r\n"));
    EXPECT_EQ(parser_here->wait_for(2), (std::vector<std::string>{"$BEFORE", "$AFTER"}));
    receiver.disconnect();
    const auto all = seen.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, SourceEvent::Lost);
    EXPECT_NE(all[0].second.find(c.reason), std::string::npos) << all[0].second;
    EXPECT_EQ(all[1], std::make_pair(SourceEvent::Back, std::string("tcp://localhost:") + std::to_string(server.port())));
    // times_lost counts the one loss, although reconnecting may take several attempts.
    EXPECT_EQ(receiver.times_lost(), 1u);
  }
}

TEST_F(TcpReceiver, AServerNotThereYetIsReportedOnceAndWaitedFor) {
  // No server listens on this port yet, so each attempt is refused until one is opened on it
  // below.
  const int port = test::refused_tcp_port();
  auto receiver = receiver_for(port);
  ASSERT_TRUE(receiver->connect());  // recording may start before the multiplexer is up
  EXPECT_TRUE(receiver->is_running());
  EXPECT_FALSE(receiver->is_source_up());
  // Said by connect() itself, before it returned.
  ASSERT_EQ(events.all().size(), 1u);
  EXPECT_EQ(events.all()[0].first, SourceEvent::Lost);
  EXPECT_NE(events.all()[0].second.find("Connection refused"), std::string::npos) << events.all()[0].second;
  std::this_thread::sleep_for(400ms);  // several attempts fail meanwhile: none is said again
  EXPECT_EQ(events.all().size(), 1u);

  // Opening the server on that same port lets the next retry connect, which must give exactly one
  // Back event.
  test::TcpTestServer server(port);
  ASSERT_TRUE(events.wait_for(SourceEvent::Back, 1));
  EXPECT_EQ(events.all()[1].second, address(port));
  ASSERT_TRUE(server.accept_client());
  ASSERT_TRUE(server.send_all("$FIRST\n"));
  EXPECT_EQ(parser->wait_for(1), std::vector<std::string>{"$FIRST"});
  receiver->disconnect();
  EXPECT_EQ(events.all().size(), 2u);
}

TEST_F(TcpReceiver, DisconnectDuringABackOffDelayDoesNotWaitForIt) {
  const int port = test::refused_tcp_port();
  for (const bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "destructor" : "disconnect()");
    auto receiver = receiver_for(port);
    // With 60 s delays the listener sits in its first back-off wait for the rest of the test.
    receiver->set_retry_delays(60s, 60s);
    ASSERT_TRUE(receiver->connect());
    ASSERT_FALSE(receiver->is_source_up());
    std::this_thread::sleep_for(50ms);  // the listener is in its 60 s delay now
    const auto start = Clock::now();
    // Both the destructor and disconnect() must break out of that wait rather than sit it out.
    if (by_destructor) receiver.reset();
    else receiver->disconnect();
    // Far below the delay, far above any scheduling hiccup.
    EXPECT_LT(Clock::now() - start, 10s);
    // After reset the pointer is empty, so is_running is only checked on the disconnect() path.
    if (receiver) {
      EXPECT_FALSE(receiver->is_running());
    }
  }
}

TEST_F(TcpReceiver, LongLinesAreCutCountedAndReportedOnce) {
  test::TcpTestServer server;
  auto receiver = receiver_for(server.port());
  ASSERT_TRUE(receiver->connect());
  ASSERT_TRUE(server.accept_client());
  // Both lines exceed the limit, one by far and one by a little. Each arrives as "$" plus its
  // first 8191 characters, 8192 bytes in all, and the rest up to the line end is dropped, so $A
  // and $B arrive whole.
  const std::string x(20000, 'x'), y(9000, 'y');
  ASSERT_TRUE(server.send_all("$" + x + "\n$A\r\n$" + y + "\r\n$B\n"));
  const auto texts = parser->wait_for(4);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "$" + x.substr(0, 8191));
  EXPECT_EQ(texts[1], "$A");
  EXPECT_EQ(texts[2], "$" + y.substr(0, 8191));
  EXPECT_EQ(texts[3], "$B");
  EXPECT_EQ(receiver->lines_cut(), 2u);
  receiver->disconnect();
  ASSERT_EQ(events.all().size(), 1u);
  // Two lines are cut but only one LineCut event is raised, with the limit as its detail, while
  // lines_cut counts both.
  EXPECT_EQ(events.all()[0], std::make_pair(SourceEvent::LineCut, std::string("8192")));
  EXPECT_TRUE(quiet.contains("[TCP] A line longer than 8192 bytes was cut to that length"));
}

// A decoder may stop its own receiver (the listener thread then only leaves its loop).
TEST_F(TcpReceiver, ADecoderMayDisconnectItsOwnReceiver) {
  test::TcpTestServer server;
  auto receiver = receiver_for(server.port());
  // The hook runs inside process_data on the listener thread, so disconnect() is called from the
  // thread it stops, and the test passes only if that call returns.
  parser->hook = [&](std::string_view) { receiver->disconnect(); };
  ASSERT_TRUE(receiver->connect());
  ASSERT_TRUE(server.accept_client());
  ASSERT_TRUE(server.send_all("$ONE\n"));
  ASSERT_EQ(parser->wait_for(1).size(), 1u);
  // The stop is polled with a 10 s deadline instead of a fixed sleep.
  const auto deadline = Clock::now() + 10s;
  while (receiver->is_running() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(receiver->is_running());
  // Sent after the stop, this line must not reach the parser, as the last check expects only $ONE.
  ASSERT_TRUE(server.send_all("$TWO\n"));
  receiver.reset();  // joins the finished listener
  EXPECT_EQ(parser->texts(), std::vector<std::string>{"$ONE"});
}

}  // namespace
}  // namespace skv
