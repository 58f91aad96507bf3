/*
 * Tests LogReplayer::run, which reads a sectioned NMEA log and sends its entries to a host and
 * port, or serves them to TCP clients, reporting each send through on_sent and its totals in
 * ReplayStats. Each test passes a wait callback that gets the next delay in nanoseconds; returning
 * false stops the replay, and speed 0 skips the real wait while still reporting speed-1 times. The
 * schedule helper turns a log into its list of message and replay time, so pacing rules can be
 * checked without waiting. The other tests cover TCP serving, stopping while waiting for a client,
 * and option or input errors that make run return false with a reason.
 */
#include "cli/log_replayer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tcp_test_support.h"
#include "test_support.h"
#include "udp_test_support.h"

namespace skv::cli {
namespace {

// The dashed line under each "Started at" header in these logs.
const std::string kSep(51, '-');

// The replay times of a log's messages, without waiting for them and sending to a closed port.
std::vector<std::pair<std::string, double>> schedule(const std::string& log_text, ReplayOptions o,
                                                      std::size_t stop_after = 0) {
  test::TempDir dir;
  test::write_file(dir.file("log.txt"), log_text);
  o.log_path = dir.file("log.txt");
  o.host = "127.0.0.1";
  // Port 9 is the discard port: the sends go nowhere, and only the reported times matter.
  o.port = 9;  // discard: nothing listens, nothing waits
  std::vector<std::pair<std::string, double>> sent;
  o.on_sent = [&](const std::string& m, double at) { sent.emplace_back(m, at); };
  ReplayStats stats;
  std::string error;
  // Returning false once stop_after messages were sent is what ends a looping replay; zero puts no
  // limit on the sends.
  const bool ok = LogReplayer::run(
      o, [&](std::chrono::nanoseconds) { return stop_after == 0 || sent.size() < stop_after; }, stats, error);
  EXPECT_TRUE(ok) << error;
  return sent;
}

using Times = std::vector<std::pair<std::string, double>>;

TEST(LogReplayer, SpreadsEachLoggedSecondAndChainsBlocks) {
  // Times count from the first entry, not from the header: a, b and c share 23:59:58 and are
  // spread a third of a second apart, d follows at 1.0, e at 00:00:02 lands 3 s after d at 4.0,
  // and the next block starts one second after e.
  const std::string log = "NMEA Log - Started at 2025-09-15 23:59:57\n" + kSep +
                          "\n23:59:58 - a\n23:59:58 - b\n23:59:58 - c\n23:59:59 - d\n00:00:02 - e\n" + kSep +
                          "\nNMEA Log - Ended at 2025-09-16 00:00:03\nNMEA Log - Started at 2025-09-16 10:00:00\n" +
                          kSep + "\n10:00:00 - f\n10:00:00 - g\n";
  ReplayOptions o;
  o.speed = 0;  // the times are those of speed 1; speed 0 only does not wait for them
  const Times got = schedule(log, o);
  const Times expected = {{"a", 0.0}, {"b", 1.0 / 3}, {"c", 2.0 / 3}, {"d", 1.0}, {"e", 4.0},  // across midnight
                          {"f", 5.0}, {"g", 5.5}};  // the next block one second later
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, expected[i].first);
    EXPECT_NEAR(got[i].second, expected[i].second, 1e-9) << got[i].first;
  }
}

TEST(LogReplayer, NeverGoesBackWhenTheClockWasSetBack) {
  // c logs 02:00:00 after b's 02:59:59, so its time would be earlier than b's; it is sent at b's
  // time instead.
  const std::string log = "NMEA Log - Started at 2025-10-26 02:59:00\n" + kSep +
                          "\n02:59:58 - a\n02:59:59 - b\n02:00:00 - c\n02:00:01 - d\n";
  const Times got = schedule(log, ReplayOptions{});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[1].second, 1.0, 1e-9);
  EXPECT_NEAR(got[2].second, 1.0, 1e-9);  // at once
  EXPECT_NEAR(got[3].second, 1.0, 1e-9);  // still behind the last one sent
}

TEST(LogReplayer, FixedRateAndLoopPasses) {
  const std::string log = "NMEA Log - Started at 2025-09-15 10:00:00\n" + kSep + "\n10:00:01 - a\n10:00:09 - b\n";
  ReplayOptions rate;
  // Four messages a second regardless of the logged times, so a pass of two entries takes 0.5 s
  // and the loop starts a again at 0.5.
  rate.rate = 4;
  rate.loop = true;
  const Times got = schedule(log, rate, 5);
  ASSERT_EQ(got.size(), 5u);
  const Times expected = {{"a", 0.0}, {"b", 0.25}, {"a", 0.5}, {"b", 0.75}, {"a", 1.0}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, expected[i].first);
    EXPECT_NEAR(got[i].second, expected[i].second, 1e-9);
  }

  ReplayOptions paced;
  paced.loop = true;
  const Times looped = schedule(log, paced, 3);
  ASSERT_EQ(looped.size(), 3u);
  // Paced by the log, b comes 8 s after a (10:00:01 to 10:00:09), and the second pass starts one
  // second later, at 9.0.
  EXPECT_NEAR(looped[1].second, 8.0, 1e-9);
  EXPECT_NEAR(looped[2].second, 9.0, 1e-9);  // the next pass one second after the last entry
}

// Everything a TCP client is sent, until the server hangs up.
std::string read_to_end(int fd) {
  std::string all;
  char buf[4096];
  // recv returns 0 once the server closes the connection, and a negative value on error; both end
  // the loop.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  return all;
}

TEST(LogReplayer, ServesEachTcpClientOneCrlfLinePerMessage) {
  test::TempDir dir;
  // The notes after "#" are not sent. The last entry holds escaped CR LF in the log and is counted
  // as one send, yet it reaches each client as two lines.
  test::write_file(dir.file("log.txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n" + kSep +
                                            "\n10:00:00 - $A\n10:00:00 # NMEA source lost: x, retrying\n"
                                            "10:00:01 # NMEA source back: tcp://h:1\n10:00:01 - !B\n"
                                            "10:00:02 - \\$C\\r\\n$D\n");
  ReplayOptions o;
  o.log_path = dir.file("log.txt");
  o.tcp_listen = true;
  o.host = "127.0.0.1";
  o.speed = 0;
  int clients[2] = {-1, -1};
  int listened = 0;
  // Called with the listening port before any message goes out, so connecting here makes both
  // clients see the whole replay.
  o.on_listening = [&](int port) {
    // Both connect before the replay starts (the listening socket takes them in): both get it all.
    listened = port;
    for (int& fd : clients) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in to = test::loopback(port);
      ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    }
  };
  ReplayStats stats;
  std::string error;
  ASSERT_TRUE(LogReplayer::run(o, [](std::chrono::nanoseconds) { return true; }, stats, error)) << error;
  EXPECT_GT(listened, 0);
  EXPECT_EQ(stats.sent, 3u);  // the notes are not messages
  EXPECT_EQ(stats.clients, 2u);
  for (const int fd : clients) {
    EXPECT_EQ(read_to_end(fd), "$A\r\n!B\r\n$C\r\n$D\r\n");
    ::close(fd);
  }
}

TEST(LogReplayer, ATcpReplayWaitsForItsFirstClientAndCanBeStoppedMeanwhile) {
  test::TempDir dir;
  test::write_file(dir.file("log.txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n" + kSep + "\n10:00:00 - $A\n");
  ReplayOptions o;
  o.log_path = dir.file("log.txt");
  o.tcp_listen = true;
  int waits = 0;
  ReplayStats stats;
  std::string error;
  // No client ever connects, so the replay keeps waiting; the third call returns false, which ends
  // the run as a success with stats.stopped set and nothing sent.
  ASSERT_TRUE(LogReplayer::run(o, [&](std::chrono::nanoseconds) { return ++waits < 3; }, stats, error)) << error;
  EXPECT_TRUE(stats.stopped);
  EXPECT_EQ(stats.sent, 0u);
  EXPECT_EQ(stats.clients, 0u);

  // A port taken by someone else, and a log that cannot be read, are said before any wait.
  test::TcpTestServer taken;
  o.port = taken.port();
  o.host = "127.0.0.1";
  EXPECT_FALSE(LogReplayer::run(o, [](std::chrono::nanoseconds) { return true; }, stats, error));
  EXPECT_NE(error.find("cannot listen on TCP port " + std::to_string(taken.port())), std::string::npos) << error;
  o.log_path = dir.file("missing.txt");
  // The callback fails the test if it is ever called, proving the unreadable log is reported
  // before any wait.
  EXPECT_FALSE(LogReplayer::run(o, [](std::chrono::nanoseconds) { ADD_FAILURE() << "waited"; return false; }, stats, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(LogReplayer, RefusesWhatItCannotReplay) {
  test::TempDir dir;
  test::write_file(dir.file("empty.txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n" + kSep + "\n");
  struct Case {
    std::string log, host;
    int port;
    std::string expected;
    // Pacing defaults to speed 1 with no fixed rate; the cases that test pacing change one of the
    // two.
    double speed = 1.0;
    std::optional<double> rate = std::nullopt;
  };
  const std::string fine = dir.file("fine.txt");
  test::write_file(fine, "NMEA Log - Started at 2025-09-15 10:00:00\n" + kSep + "\n10:00:00 - $A\n");
  // Speed 1e-14 stretches one logged second to 1e14 s, and rate 1e-10 puts 1e10 s between
  // messages.
  const std::vector<Case> cases = {
      // Pacing that would wait for centuries (beyond the clock's range) or that is not a number.
      {fine, "127.0.0.1", 5000, "cannot be honoured", 1e-14},
      {fine, "127.0.0.1", 5000, "cannot be honoured", std::numeric_limits<double>::quiet_NaN()},
      {fine, "127.0.0.1", 5000, "cannot be honoured", 1.0, 1e-10},
      {fine, "127.0.0.1", 5000, "cannot be honoured", 1.0, std::numeric_limits<double>::infinity()},
      {dir.file("missing.txt"), "127.0.0.1", 5000, "cannot read"},
      {dir.file("empty.txt"), "127.0.0.1", 5000, "no \"HH:MM:SS - \" entries"},
      {dir.file("empty.txt"), "no.such.host.invalid", 5000, "cannot resolve"},
      {dir.file("empty.txt"), "127.0.0.1", 70000, "outside 1-65535"},
  };
  for (const Case& c : cases) {
    ReplayOptions o;
    o.log_path = c.log;
    o.host = c.host;
    o.port = c.port;
    o.speed = c.speed;
    o.rate = c.rate;
    o.loop = true;  // an empty log must not loop forever
    ReplayStats stats;
    std::string error;
    // Each case must fail and name its reason in error, with loop set so that a log without
    // entries would otherwise never end.
    EXPECT_FALSE(LogReplayer::run(o, [](std::chrono::nanoseconds) { return true; }, stats, error)) << c.log;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace skv::cli
