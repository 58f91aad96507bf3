/*
 * Drives the UDP receiver end to end over the loopback interface. Each test builds a receiver from
 * a temporary configuration and the shared router, connects it, and sends real datagrams from a
 * separate socket. It then checks what the router's parsers collected, what the check file holds
 * and what reached the captured console. CollectingParser stores each routed text under a mutex
 * and wakes waiters, so the test thread can block, with a time limit, until the listener thread
 * has delivered enough texts. Receivers are mostly given port 0, so the system picks a free port,
 * which local_port() reports after connect().
 */
#include "acquisition/udp_receiver_impl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "acquisition/message_router_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "test_support.h"

namespace skv {
namespace {

using namespace std::chrono_literals;

// Splits on newlines. A trailing newline adds no empty last element, because getline fails at the
// end, so check-file contents compare line for line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Collects the texts routed to it; an optional hook runs on the listener thread for each.
class CollectingParser : public MessageParserInterface {
 public:
  // Gives no single records here; tests read what arrived through wait_for instead.
  std::optional<Record> parse_line(std::string_view) override { return std::nullopt; }
  RecordTable process_data(std::string_view data) override {
    // The hook runs before the lock is taken, so a hook that blocks or throws never holds the
    // mutex. A hook that throws leaves that text unrecorded, which the router-error test relies
    // on.
    if (hook) hook(data);
    std::lock_guard lock(mutex_);
    texts_.emplace_back(data);
    cv_.notify_all();
    return {};
  }
  // Waits (bounded, so a broken receiver fails instead of hanging) until n texts arrived.
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    // On timeout it returns the shorter list instead of failing, so the caller's comparison shows
    // what did arrive. wait_for(0) returns a snapshot at once.
    cv_.wait_for(lock, 10s, [&] { return texts_.size() >= n; });
    return texts_;
  }
  // Assign it before connect(), since the listener thread reads it without the lock.
  std::function<void(std::string_view)> hook;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> texts_;
};

// A plain sender on the loopback interface.
class Sender {
 public:
  // Binds to loopback on port 0 so the system assigns a source port, then reads it back with
  // getsockname. This lets tests predict the sender address the receiver logs.
  Sender() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Sender() { ::close(fd_); }
  // One datagram per call; an empty string still sends a zero-length datagram.
  void send(int port, const std::string& data) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

class UDPReceiverTest : public ::testing::Test {
 protected:
  // Replaces the path manager. Call it before make(), which hands the current pm pointer to the
  // receiver.
  void with_config(const std::string& json) { pm = std::make_unique<PathManagerImpl>(test::make_config(root, json)); }
  std::unique_ptr<UDPReceiverImpl> make(std::optional<std::string> host, std::optional<std::int64_t> port) {
    // The log directory is always root/logs; the check file's name is resolved inside it.
    return std::make_unique<UDPReceiverImpl>(std::move(host), port, root.file("logs"), router, pm.get());
  }
  std::vector<std::string> check_lines(const UDPReceiverImpl& r) const { return lines_of(test::read_file(r.log_file_path())); }

  test::TempDir root;
  std::unique_ptr<PathManagerImpl> pm = std::make_unique<PathManagerImpl>(test::make_config(root));
  std::shared_ptr<MessageRouterImpl> router = std::make_shared<MessageRouterImpl>();
  // Two parsers make routing visible: nmea takes the '$' route and other is the catch-all.
  std::shared_ptr<CollectingParser> nmea = std::make_shared<CollectingParser>();
  std::shared_ptr<CollectingParser> other = std::make_shared<CollectingParser>();
};

TEST_F(UDPReceiverTest, CreationTakesItsSettingsFromTheConfigurationFile) {
  struct Case {
    std::string json;
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    std::string want_host;
    std::int64_t want_port;
    bool specific;
    std::int64_t want_max;
    std::string want_file;
  };
  const std::vector<Case> cases{
      {"{}", std::nullopt, std::nullopt, "255.255.255.255", 1024, false, 15, "checkMessage.txt"},
      {R"({"udp":{"maxMessagesToLog":3,"defaultHost":"LocalHost","defaultPort":5000,"logFilePath":"check.log"}})",
       std::nullopt, std::nullopt, "127.0.0.1", 5000, true, 3, "check.log"},
      {"{}", "", 6000, "", 6000, false, 15, "checkMessage.txt"},
      {"{}", "LOCALHOST", 6001, "127.0.0.1", 6001, true, 15, "checkMessage.txt"},
      {"{}", "192.168.1.10", 6002, "192.168.1.10", 6002, true, 15, "checkMessage.txt"},
  };
  for (const auto& c : cases) {
    with_config(c.json);
    const auto r = make(c.host, c.port);
    EXPECT_EQ(r->host(), c.want_host) << c.json;
    EXPECT_EQ(r->port(), c.want_port) << c.json;
    EXPECT_EQ(r->listen_on_specific_address(), c.specific) << c.json;
    EXPECT_EQ(r->max_messages_to_log(), c.want_max) << c.json;
    // The configured file name is placed under the log directory passed to the constructor.
    EXPECT_EQ(r->log_file_path(), root.file("logs/" + c.want_file)) << c.json;
  }
  // Construction alone creates the log directory, before any connect().
  EXPECT_TRUE(std::filesystem::is_directory(root.file("logs")));
}

TEST_F(UDPReceiverTest, AnUnreadableSettingPrintsTheErrorAndUsesDefaults) {
  // A wrongly typed maxMessagesToLog drops the whole udp section, so even the valid defaultPort
  // 5000 is ignored and port 1024 results.
  with_config(R"({"udp":{"maxMessagesToLog":"many","defaultPort":5000}})");
  console::Capture cap;
  const auto r = make(std::nullopt, std::nullopt);
  EXPECT_TRUE(cap.contains("[Config load error] ")) << testing::PrintToString(cap.lines());
  EXPECT_EQ(r->max_messages_to_log(), 15);
  EXPECT_EQ(r->port(), 1024);
}

TEST_F(UDPReceiverTest, ReceivesCleansRoutesAndWritesTheFirstDatagramsToTheCheckFile) {
  with_config(R"({"udp":{"maxMessagesToLog":3}})");
  router->add_route("$", nmea);
  router->add_route("", other);  // catches whatever the NMEA route does not
  console::Capture cap;
  // The listening message and check-file header show the requested port 0, while local_port()
  // gives the bound one.
  const auto r = make("localhost", 0);
  ASSERT_TRUE(r->connect());
  EXPECT_TRUE(cap.contains("[UDP] Listening on specific address: 127.0.0.1:0"));
  const int port = r->local_port();
  ASSERT_GT(port, 0);

  Sender s;
  s.send(port, "  $IIVHW,245.1,T,,M,6.45,N*55\r\n");
  s.send(port, "   \t ");
  s.send(port, "x$IIHDG,1");
  s.send(port, "$II\xff\xfeHDG,\xc3(2\r\n");
  s.send(port, "");  // skipped
  s.send(port, "$IIHDG,5");
  // Texts arrive trimmed and without their ill-formed bytes. The whitespace-only datagram becomes
  // an empty text at the catch-all, the leading 'x' misses the '$' route, and the empty datagram
  // reaches neither parser.
  EXPECT_EQ(nmea->wait_for(3), (std::vector<std::string>{"$IIVHW,245.1,T,,M,6.45,N*55", "$IIHDG,(2", "$IIHDG,5"}));
  EXPECT_EQ(other->wait_for(2), (std::vector<std::string>{"", "x$IIHDG,1"}));

  const std::string from = "[UDP] Received data from 127.0.0.1:" + std::to_string(s.port()) + ": ";
  // With maxMessagesToLog 3, only the header and the first three datagrams are written; the
  // whitespace-only one logs as a bare prefix.
  EXPECT_EQ(check_lines(*r), (std::vector<std::string>{"UDP Messages Log - Started at 127.0.0.1:0",
                                                       from + "$IIVHW,245.1,T,,M,6.45,N*55", from, from + "x$IIHDG,1"}));

  // A new connect truncates the file and starts counting again.
  r->disconnect();
  // Reconnecting truncates the check file and restarts the count, so only the header and the new
  // datagram remain.
  EXPECT_FALSE(r->is_running());
  ASSERT_TRUE(r->connect());
  s.send(r->local_port(), "$IIHDG,6");
  // Waits for the fourth nmea text so the datagram is handled before disconnecting and reading the
  // file.
  nmea->wait_for(4);
  r->disconnect();
  EXPECT_EQ(check_lines(*r), (std::vector<std::string>{"UDP Messages Log - Started at 127.0.0.1:0", from + "$IIHDG,6"}));
}

// Datagrams the system drops for a full queue are counted (learnt with the next one read, or
// from the quiet socket a second later): what was sent is what was handled plus what was dropped.
TEST_F(UDPReceiverTest, DatagramsTheSystemDropsAreCounted) {
  router->add_route("$", nmea);
  std::atomic<bool> released{false};
  // The hook stalls the listener, so the burst overflows the tiny receive queue and the system
  // drops datagrams.
  nmea->hook = [&](std::string_view) {
    while (!released) std::this_thread::sleep_for(1ms);
  };
  const auto r = make("localhost", 0);
  r->set_receive_buffer_bytes(1);  // the system's smallest queue
  std::atomic<std::uint64_t> told{0};
  // The handler receives the running total, so its last value should equal dropped_datagrams().
  r->set_drop_handler([&](std::uint64_t total) { told = total; });
  console::Capture quiet;
  ASSERT_TRUE(r->connect());
  Sender s;
  constexpr std::size_t kBurst = 300;
  for (std::size_t i = 0; i < kBurst; ++i) s.send(r->local_port(), "$IIHDG," + std::to_string(i));
  // Gives the burst time to reach the stalled socket before releasing the listener.
  std::this_thread::sleep_for(50ms);
  released = true;
  // The last of the burst were dropped with nothing after them: the quiet socket tells.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls every 5 ms, for at most 10 s, until handled texts plus reported drops cover the whole
  // burst.
  while (std::chrono::steady_clock::now() < deadline && nmea->wait_for(0).size() + told.load() < kBurst)
    std::this_thread::sleep_for(5ms);
  EXPECT_GT(r->dropped_datagrams(), 0u);
  // Each datagram is either handled or counted as dropped, exactly once: for example, 40 handled
  // plus 260 dropped makes 300.
  EXPECT_EQ(nmea->wait_for(0).size() + r->dropped_datagrams(), kBurst);
  EXPECT_EQ(told.load(), r->dropped_datagrams());
  s.send(r->local_port(), "$END");
  // Waits until $END is handled too, when the handled count reaches kBurst + 1 minus the drops.
  nmea->wait_for(kBurst + 1 - r->dropped_datagrams());
  r->disconnect();
  EXPECT_EQ(nmea->wait_for(0).back(), "$END");
  EXPECT_EQ(nmea->wait_for(0).size() + r->dropped_datagrams(), kBurst + 1);
}

TEST_F(UDPReceiverTest, BroadcastHostListensOnEveryInterface) {
  router->add_route("$", nmea);
  std::vector<std::unique_ptr<UDPReceiverImpl>> receivers;
  // Each host gets its own receiver on its own port; the vector keeps both running until the end.
  for (const std::string host : {"255.255.255.255", ""}) {
    console::Capture cap;
    receivers.push_back(make(host, 0));
    ASSERT_TRUE(receivers.back()->connect()) << host;
    EXPECT_TRUE(cap.contains("[UDP] Listening for broadcast on port: 0"));
    Sender().send(receivers.back()->local_port(), "$IIHDG,7");
  }
  EXPECT_EQ(nmea->wait_for(2).size(), 2u);
}

TEST_F(UDPReceiverTest, RouterErrorsAndAMissingRouterAreReportedAndReceptionGoesOn) {
  // Only $BOOM throws, before anything is recorded, so nmea sees just the following datagram.
  nmea->hook = [](std::string_view text) {
    if (text == "$BOOM") throw std::runtime_error("decoder failed");
  };
  router->add_route("$", nmea);
  console::Capture cap;
  const auto r = make("127.0.0.1", 0);
  ASSERT_TRUE(r->connect());
  Sender s;
  s.send(r->local_port(), "$BOOM");
  s.send(r->local_port(), "$IIHDG,8");
  EXPECT_EQ(nmea->wait_for(1), std::vector<std::string>{"$IIHDG,8"});
  // The receiver catches the parser's exception, prints it and keeps reading.
  EXPECT_TRUE(cap.contains("[UDP router error] decoder failed"));
  r->disconnect();

  // With a null router the datagram only yields a warning. The loop polls for up to 10 s because
  // the listener thread prints it.
  UDPReceiverImpl no_router("127.0.0.1", 0, root.file("logs"), nullptr, pm.get());
  ASSERT_TRUE(no_router.connect());
  s.send(no_router.local_port(), "$IIHDG,9");
  for (int i = 0; i < 1000 && !cap.contains("[Warning]"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(cap.contains("[Warning] No message router configured. Message ignored."));
}

TEST_F(UDPReceiverTest, BindFailuresReturnFalseWithTheReasonAndLeaveNothingRunning) {
  // A port held by a socket without reuse options.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  const int busy = ntohs(a.sin_port);

  struct Case {
    std::string host;
    std::int64_t port;
    std::string line;
  };
  // Each failure prints exactly one line: a port already held, an address not assigned locally,
  // and a port above 65535, which is rejected with a connection error rather than a bind error.
  const std::vector<Case> cases{
      {"127.0.0.1", busy,
       "[UDP bind error] Address already in use (errno 98) (address 127.0.0.1:" + std::to_string(busy) + ")"},
      {"192.0.2.1", 5000, "[UDP bind error] Cannot assign requested address (errno 99) (address 192.0.2.1:5000)"},
      {"127.0.0.1", 70000, "[UDP connection error] port must be 0-65535, got 70000"},
  };
  for (const auto& c : cases) {
    console::Capture cap;
    const auto r = make(c.host, c.port);
    EXPECT_FALSE(r->connect());
    EXPECT_FALSE(r->is_running());
    // local_port() reads 0 when nothing is bound.
    EXPECT_EQ(r->local_port(), 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    r->disconnect();  // harmless on a receiver that never started
  }
  ::close(holder);
}

TEST_F(UDPReceiverTest, APrivilegedPortWithoutTheRightPrintsThePermissionHint) {
  const std::string hint =
      "[Hint] Permission denied. Try port 1024 or above, or run the application with elevated privileges.";
  // Returns 0 for the expected two lines, 1 if the bind succeeded, and 2 or 3 for wrong output;
  // these codes double as the child's exit status.
  auto attempt = [&]() -> int {
    console::Capture cap;
    UDPReceiverImpl r("127.0.0.1", 1023, root.file("logs"), router, pm.get());
    if (r.connect()) return 1;
    const auto lines = cap.lines();
    // rfind at position 0 tests that the line begins with the error text.
    if (lines.size() != 2 || lines[0].rfind("[UDP bind error] Permission denied (errno 13) (address 127.0.0.1:1023)", 0) != 0)
      return 2;
    return lines[1] == hint ? 0 : 3;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(attempt(), 0);
    return;
  }
  // As root, try from a child process that gave up its rights.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
    ::_exit(attempt());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 1 means an ordinary user may bind the port here, so the test is skipped rather than
  // failed.
  if (WEXITSTATUS(status) == 1) GTEST_SKIP() << "this system lets anyone bind low ports";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UDPReceiverTest, DisconnectIsIdempotentAndWorksFromTheListenerThread) {
  // Held as shared_ptr so the hook can reach the receiver; make()'s unique_ptr converts on
  // assignment.
  std::shared_ptr<UDPReceiverImpl> r;
  nmea->hook = [&](std::string_view text) {
    // Stops the receiver from inside the listener thread while it handles a datagram.
    if (text == "$STOP") r->disconnect();
  };
  router->add_route("$", nmea);
  r = make("127.0.0.1", 0);
  ASSERT_TRUE(r->connect());
  Sender().send(r->local_port(), "$STOP");
  nmea->wait_for(1);
  // Polls for up to 10 s, since the stop is started on the listener thread.
  for (int i = 0; i < 1000 && r->is_running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(r->is_running());
  // Further disconnects on a stopped receiver must have no effect.
  r->disconnect();
  r->disconnect();

  // The receiver can be connected again and stopped from the owner while silent.
  ASSERT_TRUE(r->connect());
  EXPECT_TRUE(r->is_running());
  std::this_thread::sleep_for(50ms);  // let the listener block in its read
  // The listener is blocked reading a silent socket, so disconnect has to wake it to stop.
  r->disconnect();
  EXPECT_FALSE(r->is_running());
  EXPECT_EQ(r->local_port(), 0);
}

TEST_F(UDPReceiverTest, ConnectingAgainWhileRunningReplacesTheListener) {
  router->add_route("$", nmea);
  const auto r = make("127.0.0.1", 0);
  ASSERT_TRUE(r->connect());
  // A second connect on a running receiver replaces the listener; the datagram goes to the new
  // local_port and is handled once.
  ASSERT_TRUE(r->connect());
  Sender().send(r->local_port(), "$IIHDG,1");
  EXPECT_EQ(nmea->wait_for(1).size(), 1u);
  // Destroying a running receiver stops and joins its listener.
}

}  // namespace
}  // namespace skv
