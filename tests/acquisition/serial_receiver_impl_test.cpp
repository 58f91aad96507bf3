/*
 * Runs SerialReceiverImpl against pseudo-terminal pairs. The test writes an instrument's bytes
 * into the master side, and the receiver reads the slave side through a router that sends "$"
 * lines to a collecting parser. Every receiver reports source events to a recorder and uses short
 * retry delays, so reconnection shows up quickly. The tests check the terminal settings the
 * receiver leaves on the port, line splitting over three kinds of ending, and the check-file
 * header. They also check that an unplug and a replug behind one symlink each give one event, and
 * that unusable devices give one Lost event with its reason.
 */
#include "acquisition/serial_receiver_impl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/message_router_impl.h"
#include "core/console.h"
#include "stream_receiver_test_support.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A pseudo-terminal pair standing in for a serial adapter: the receiver opens the slave side as it
// would /dev/ttyUSB0, the test writes the instrument's bytes into the master side. Closing the
// master is the adapter being unplugged.
class PtyPair {
 public:
  PtyPair() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    // The slave side can be opened only after both grantpt and unlockpt succeed. Any failure
    // throws, so the test errors out instead of running against no device.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    slave_path_ = name;
  }
  ~PtyPair() { unplug(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // A write to the master may take fewer bytes than offered, so the loop drops what was written
  // and writes the rest. A result of zero or less ends it with false, for example once the master
  // is closed.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Setting master_ to -1 means a second call, such as the one from the destructor after a test
  // unplugs, does not close the descriptor twice.
  void unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_;
  std::string slave_path_;
};

class SerialReceiver : public ::testing::Test {
 protected:
  // Only "$" lines reach the parser by default; a test that sends other starting characters adds
  // its own route.
  SerialReceiver() { router->add_route("$", parser); }
  std::unique_ptr<SerialReceiverImpl> receiver_for(const std::string& device, int baud) {
    auto r = std::make_unique<SerialReceiverImpl>(device, baud, dir.str(), router, nullptr);
    r->set_event_handler(events.handler());
    // Short delays keep the reconnection tests within their waits.
    r->set_retry_delays(20ms, 80ms);
    return r;
  }

  test::TempDir dir;
  console::Capture quiet;
  std::shared_ptr<test::CollectingParser> parser = std::make_shared<test::CollectingParser>();
  std::shared_ptr<MessageRouterImpl> router = std::make_shared<MessageRouterImpl>();
  test::SourceEvents events;
};

TEST_F(SerialReceiver, ReadsLinesFromAPortSetTo38400Baud8N1Raw) {
  PtyPair pty;
  auto receiver = receiver_for(pty.slave_path(), 38400);
  ASSERT_TRUE(receiver->connect());
  EXPECT_TRUE(receiver->is_source_up());
  EXPECT_EQ(receiver->silence_timeout(), 0ms);  // a quiet port is not a lost one

  // The settings as the port holds them, read through a descriptor of the test's own.
  const int fd = ::open(pty.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
  // CSIZE masks the character-size bits, which must read CS8.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // No parity, one stop bit and no RTS/CTS flow control: the "N1" of 8N1.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // Raw mode: no line editing, no echo and no signal characters, so every byte arrives as sent.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);  // a CR reaches the receiver as a CR

  std::string stream;
  std::vector<std::string> expected;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("!AIVDM,1,1,,A," + std::to_string(i) + ",0*00");
    stream += expected.back() + ends[i % 3];
  }
  // The AIVDM lines start with "!", which the fixture does not route.
  router->add_route("!", parser);
  // Pieces of 777 bytes cut lines and CR LF pairs at arbitrary points, so the receiver must join
  // text across reads.
  for (std::size_t at = 0; at < stream.size(); at += 777) ASSERT_TRUE(pty.write_all(stream.substr(at, 777)));
  EXPECT_EQ(parser->wait_for(expected.size()), expected);
  receiver->disconnect();
  EXPECT_TRUE(events.all().empty());
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // header followed by the first line.
  EXPECT_EQ(test::read_file(receiver->log_file_path()).rfind("Serial Messages Log - Started at serial:" + pty.slave_path() +
                                                                 "@38400\n[Serial] Received data from " + pty.slave_path() +
                                                                 ": !AIVDM,1,1,,A,0,0*00\n",
                                                             0),
            0u);
}

// The adapter is unplugged, then plugged in again (it comes back under the same stable name, as
// /dev/serial/by-id/... does): reported once each way, and reading goes on.
TEST_F(SerialReceiver, AnUnpluggedAdapterIsReportedAndReadAgainWhenItComesBack) {
  auto first = std::make_unique<PtyPair>();
  const fs::path link = dir.path() / "by-id-adapter";
  // The symlink plays a stable by-id name, and the receiver is given the link, not the pty path.
  fs::create_symlink(first->slave_path(), link);
  auto receiver = receiver_for(link.string(), 4800);
  ASSERT_TRUE(receiver->connect());
  ASSERT_TRUE(first->write_all("$BEFORE\r\n"));
  ASSERT_EQ(parser->wait_for(1).size(), 1u);

  first->unplug();
  ASSERT_TRUE(events.wait_for(SourceEvent::Lost, 1));
  EXPECT_EQ(events.all()[0].second, "the device " + link.string() + " was disconnected");
  first.reset();
  std::this_thread::sleep_for(200ms);  // attempts on a dangling name fail meanwhile, unsaid
  EXPECT_EQ(events.all().size(), 1u);

  PtyPair second;
  // Pointing the same name at a new slave is the adapter coming back; the receiver must reopen by
  // name to see it.
  fs::remove(link);
  fs::create_symlink(second.slave_path(), link);
  ASSERT_TRUE(events.wait_for(SourceEvent::Back, 1));
  // The Back detail is the canonical serial address of the name the receiver was given, with its
  // baud.
  EXPECT_EQ(events.all()[1].second, "serial:" + link.string() + "@4800");
  ASSERT_TRUE(second.write_all("$AFTER\n"));
  EXPECT_EQ(parser->wait_for(2), (std::vector<std::string>{"$BEFORE", "$AFTER"}));
  receiver->disconnect();
  EXPECT_EQ(events.all().size(), 2u);
}

TEST_F(SerialReceiver, ADeviceThatCannotBeUsedIsReportedAndRetried) {
  test::write_file(dir.path() / "plain_file", "not a port");
  struct Case {
    std::string device, reason;
  } cases[] = {
      {(dir.path() / "ttyNONE").string(), "cannot open " + (dir.path() / "ttyNONE").string() + ": No such file or directory (errno 2)"},
      {(dir.path() / "plain_file").string(), (dir.path() / "plain_file").string() + " is not a serial port"},
  };
  // For both a missing path and a regular file, connect() still returns true and the receiver
  // keeps running with its source down. Exactly one Lost event carries the reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    test::SourceEvents seen;
    SerialReceiverImpl receiver(c.device, 4800, dir.str(), router, nullptr);
    receiver.set_event_handler(seen.handler());
    ASSERT_TRUE(receiver.connect());
    EXPECT_TRUE(receiver.is_running());
    EXPECT_FALSE(receiver.is_source_up());
    EXPECT_EQ(seen.all(), (std::vector<std::pair<SourceEvent, std::string>>{{SourceEvent::Lost, c.reason}}));
    receiver.disconnect();
    EXPECT_FALSE(receiver.is_running());
  }
}

}  // namespace
}  // namespace skv
