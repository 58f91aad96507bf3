// The recording session over byte-stream sources: a TCP multiplexer (a loopback test server) and
// a serial port (a pseudo-terminal), through the whole chain: raw logs, Parquet rows, counters,
// consoles, and the notes a lost source leaves in the raw log.

#include "recording/recording_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/raw_log_reader.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "tcp_test_support.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A complete VHW sentence with its checksum, 35 characters long. Log entries are compared against
// this exact text.
const std::string kVHW = "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F";
// A single-fragment AIS sentence, so each copy is a whole message on its own.
const std::string kAIS1 = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";

// Turns the process-wide data-saving switch on for the test's scope and off at its end, not back
// to its earlier value.
struct DataSaving {
  DataSaving() { StorageRouterImpl::set_data_saving_enabled(true); }
  ~DataSaving() { StorageRouterImpl::set_data_saving_enabled(false); }
  DataSaving(const DataSaving&) = delete;
  DataSaving& operator=(const DataSaving&) = delete;
};

// The lines of a raw log, and how many are entries holding the text.
std::vector<std::string> log_lines(const std::string& path) {
  // Lines are split on '\n' only, so a stray '\r' would stay at the end of a line and make it fail
  // the exact comparisons.
  std::vector<std::string> out;
  std::istringstream in(test::read_file(path));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
// "HH:MM:SS" and then " - " (an entry) or " # " (a note).
bool clock_line(const std::string& l, const char* mark) {
  // Checks the colons at positions 2 and 5 and the three-character mark at 8. For example,
  // "10:00:01 - $IIVHW…" is an entry whose text starts at position 11. Lines shorter than 11 never
  // match.
  return l.size() >= 11 && l[2] == ':' && l[5] == ':' && l.compare(8, 3, mark) == 0;
}
std::size_t entries_with(const std::string& path, const std::string& text) {
  std::size_t n = 0;
  // The text after the mark must equal the given text exactly, so a sentence with anything added
  // does not count.
  for (const auto& l : log_lines(path)) n += clock_line(l, " - ") && l.substr(11) == text;
  return n;
}

// A missing or unreadable file counts as 0 rows.
std::size_t rows_of(const fs::path& file) {
  const auto t = read_parquet(file.string());
  return t ? t->num_rows() : 0;
}

// n lines with mixed line ends, cut at random points into pieces holding a part of a line, one
// line or several.
std::vector<std::string> odd_pieces(const std::string& line, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string stream;
  const char* ends[] = {"\r\n", "\n", "\r"};
  // Each line ending is picked at random from CRLF, LF and CR. A fixed seed gives the same stream
  // every run.
  for (std::size_t i = 0; i < n; ++i) stream += line + ends[rng() % 3];
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < stream.size();) {
    // Piece lengths run from 1 to 180 bytes. With lines of 36 or 37 bytes, a piece can end
    // mid-line, fall between a '\r' and its '\n', or hold up to about five lines. The last piece
    // is whatever remains.
    const std::size_t len = 1 + rng() % 180;
    pieces.push_back(stream.substr(at, len));
    at += len;
  }
  return pieces;
}

class StreamSession : public ::testing::Test {
 protected:
  // paths is declared after root, so the configuration is created in the temporary folder.
  StreamSession() : paths(test::make_config(root)) {}

  // The hooks append under mutex, and the said helpers read under the same lock.
  RecordingHooks hooks() {
    RecordingHooks h;
    h.nmea_console = [this](const std::string& l) { say(nmea_lines, l); };
    h.ais_console = [this](const std::string& l) { say(ais_lines, l); };
    return h;
  }
  void say(std::vector<std::string>& to, const std::string& line) {
    std::lock_guard lock(mutex);
    to.push_back(line);
  }
  std::size_t said(const std::vector<std::string>& in, const std::function<bool(const std::string&)>& match) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), match));
  }
  std::size_t said_starting(const std::vector<std::string>& in, const std::string& prefix) {
    // rfind(prefix, 0) == 0 tests whether the line starts with prefix.
    return said(in, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  bool said_exactly(const std::vector<std::string>& in, const std::string& line) {
    return said(in, [&](const std::string& l) { return l == line; }) > 0;
  }
  // Waits (bounded) until the condition holds.
  static bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  RecordingOptions options(const std::string& nmea, const std::string& ais, const std::string& race) {
    RecordingOptions o;
    o.nmea_server = nmea;
    o.ais_server = ais;
    o.race_name = race;
    o.check_folder = (root.path() / "checks").string();
    return o;
  }
  std::string check_file() const { return (root.path() / "checks" / "checkMessage.txt").string(); }
  fs::path nmea_table(const std::string& race) const {
    return fs::path(paths.get_boat_data_dir()) / race / "nmea_data_parsed.parquet";
  }
  static std::string tcp(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

  test::TempDir root;
  console::Capture quiet;
  PathManagerImpl paths;
  std::mutex mutex;
  std::vector<std::string> nmea_lines, ais_lines;
};

TEST_F(StreamSession, TenThousandLinesInOddPiecesOverTcpAreAllLoggedAndStored) {
  DataSaving saving;
  test::TcpTestServer server;
  RecordingSession session(paths, nullptr, hooks());
  // AIS stays a plain UDP address, so only the NMEA side goes through the TCP server.
  ASSERT_EQ(session.connect(options(tcp(server.port()), "127.0.0.1:0", "race_tcp")), ConnectOutcome::Connected);
  EXPECT_TRUE(said_exactly(nmea_lines, "✅ Connected to NMEA TCP server at 127.0.0.1:" + std::to_string(server.port())));
  // The client's connection completes in the listener's backlog, which lets the connected line
  // appear before the server accepts it.
  ASSERT_TRUE(server.accept_client());
  for (const auto& piece : odd_pieces(kVHW, 10000, 1)) ASSERT_TRUE(server.send_all(piece));
  // The count received so far is printed if the wait runs out.
  ASSERT_TRUE(eventually([&] { return session.summary().nmea_received >= 10000; })) << session.summary().nmea_received;
  session.disconnect();

  // The summary is read after disconnect, so the counters are final.
  const RecordingSummary s = session.summary();
  EXPECT_EQ(s.nmea_received, 10000u);
  EXPECT_EQ(s.nmea_decoded, 10000u);
  EXPECT_EQ(s.nmea_stored, 10000u);
  EXPECT_EQ(entries_with(session.nmea_log_path(), kVHW), 10000u);
  EXPECT_EQ(rows_of(nmea_table("race_tcp")), 10000u);
  EXPECT_EQ(said_starting(nmea_lines, "⚠️ NMEA source lost: "), 0u);
  // The check file names the TCP peer for the first messages, as it does UDP senders.
  const std::string check = test::read_file(check_file());
  EXPECT_NE(check.find("[TCP] Received data from 127.0.0.1:" + std::to_string(server.port()) + ": " + kVHW),
            std::string::npos);
}

// The multiplexer restarts mid-race: the gap is said once, shows in the raw log between the lines
// before and after it, and nothing sent after it is back is lost.
TEST_F(StreamSession, AServerThatGoesAndComesBackLeavesAVisibleGapAndLosesNothingAfter) {
  DataSaving saving;
  test::TcpTestServer server;
  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options(tcp(server.port()), "127.0.0.1:0", "race_gap")), ConnectOutcome::Connected);
  ASSERT_TRUE(server.accept_client());
  for (const auto& piece : odd_pieces(kVHW, 500, 2)) ASSERT_TRUE(server.send_all(piece));
  ASSERT_TRUE(eventually([&] { return session.summary().nmea_received >= 500; }));

  // Closing both client and listener leaves nothing to reconnect to until listen_again.
  server.close_client();
  server.close_listener();
  // Only one lost line is expected, even while the reconnect attempts keep being refused.
  ASSERT_TRUE(eventually([&] { return said_starting(nmea_lines, "⚠️ NMEA source lost: ") == 1; }));
  server.listen_again();
  // The test never asks for a reconnect; the accept only succeeds if the session retries by itself
  // within 20 s.
  ASSERT_TRUE(server.accept_client(20s));  // the session tries again by itself
  const std::string back = "✅ NMEA source back: " + tcp(server.port());
  ASSERT_TRUE(eventually([&] { return said_exactly(nmea_lines, back); }));
  for (const auto& piece : odd_pieces(kVHW, 500, 3)) ASSERT_TRUE(server.send_all(piece));
  ASSERT_TRUE(eventually([&] { return session.summary().nmea_received >= 1000; }));
  session.disconnect();

  EXPECT_EQ(said_starting(nmea_lines, "⚠️ NMEA source lost: "), 1u);
  // The console line must start with the reason and end in "retrying". The size check keeps
  // l.size() - 8 from wrapping around.
  EXPECT_EQ(said(nmea_lines, [](const std::string& l) { return l.rfind("⚠️ NMEA source lost: the server closed the connection", 0) == 0 && l.size() > 9 && l.substr(l.size() - 8) == "retrying"; }), 1u);
  EXPECT_EQ(session.summary().nmea_received, 1000u);
  EXPECT_EQ(rows_of(nmea_table("race_gap")), 1000u);

  // In the raw log: 500 entries, the two notes, 500 entries.
  std::vector<std::string> shape;  // runs of entries as "N entries", notes as their text
  // Counts consecutive entries; each note closes the current run before its own text is recorded.
  std::size_t run = 0;
  for (const auto& l : log_lines(session.nmea_log_path())) {
    if (clock_line(l, " - ")) {
      ++run;
    } else if (clock_line(l, " # ")) {
      if (run) shape.push_back(std::to_string(run) + " entries");
      run = 0;
      shape.push_back(l.substr(11));
    }
  }
  if (run) shape.push_back(std::to_string(run) + " entries");
  // The raw log's notes carry the reason without the console's emoji or "retrying" suffix.
  EXPECT_EQ(shape, (std::vector<std::string>{"500 entries", "NMEA source lost: the server closed the connection",
                                             "NMEA source back: " + tcp(server.port()), "500 entries"}));
  // Replay and import read the messages only.
  RawLogReader reader(session.nmea_log_path());
  std::size_t messages = 0;
  while (reader.next()) ++messages;
  EXPECT_EQ(messages, 1000u);
  EXPECT_EQ(reader.notes(), 2u);
  EXPECT_EQ(reader.skipped_lines(), 0u);
}

TEST_F(StreamSession, OneTcpConnectionServesBothStreamsWhenBothFieldsNameIt) {
  DataSaving saving;
  test::TcpTestServer server;
  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options(tcp(server.port()), "tcp://LOCALHOST:" + std::to_string(server.port()), "race_both")),
            ConnectOutcome::Connected);
  ASSERT_TRUE(server.accept_client());
  std::string mixed;
  // Sentences alternate on one stream; the VHW lines must reach the NMEA log and the AIVDM lines
  // the AIS log.
  for (int i = 0; i < 20; ++i) mixed += kVHW + "\r\n" + kAIS1 + "\r\n";
  ASSERT_TRUE(server.send_all(mixed));
  ASSERT_TRUE(eventually([&] { return session.summary().nmea_received >= 20 && session.summary().ais_received >= 20; }));
  // Waits 200 ms to see whether a second client connects.
  EXPECT_FALSE(server.another_client_waiting(200ms));  // one connection for both streams
  session.disconnect();

  EXPECT_EQ(entries_with(session.nmea_log_path(), kVHW), 20u);
  EXPECT_EQ(entries_with(session.nmea_log_path(), kAIS1), 0u);
  EXPECT_EQ(entries_with(session.ais_log_path(), kAIS1), 20u);
  EXPECT_EQ(entries_with(session.ais_log_path(), kVHW), 0u);
  EXPECT_EQ(session.summary().ais_stored, 20u);
  EXPECT_EQ(rows_of(nmea_table("race_both")), 20u);
}

// The multiplexer is not up yet when Connect is pressed: the recording starts anyway (logs open,
// the race locked), the stream says it waits, and Disconnect ends the retries.
TEST_F(StreamSession, ASourceNotThereYetStartsTheRecordingAndWaits) {
  const int port = test::refused_tcp_port();
  RecordingSession session(paths, nullptr, hooks());
  // With nothing listening, connect still reports Connected. The refusal shows up as a lost
  // source, and errno 111 is ECONNREFUSED on Linux.
  ASSERT_EQ(session.connect(options(tcp(port), "127.0.0.1:0", "race_wait")), ConnectOutcome::Connected);
  EXPECT_TRUE(session.is_connected());
  EXPECT_EQ(said_starting(nmea_lines, "⚠️ NMEA source lost: Connection refused (errno 111)"), 1u);
  EXPECT_FALSE(said_exactly(nmea_lines, "✅ Connected to NMEA TCP server at 127.0.0.1:" + std::to_string(port)));
  const auto start = Clock::now();
  session.disconnect();
  // Disconnect must end the retry loop promptly, within 10 s.
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_TRUE(said_exactly(nmea_lines, "🔌 NMEA Disconnected."));
  const std::string log = test::read_file(session.nmea_log_path());
  // The refusal is also written to the raw log as a " # " note.
  EXPECT_NE(log.find(" # NMEA source lost: Connection refused (errno 111)"), std::string::npos) << log;
}

// A pseudo-terminal stands in for the AIS receiver's serial adapter at 38400 baud.
TEST_F(StreamSession, TenThousandLinesFromASerialPortAreAllLoggedAndStored) {
  DataSaving saving;
  // Opens a pseudo-terminal master. grantpt and unlockpt must succeed before the slave can be
  // opened, and ptsname_r gives the slave path that the session opens as its serial device.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[128] = {};
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  const std::string device = name;

  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options("serial:" + device + "@38400", "127.0.0.1:0", "race_serial")), ConnectOutcome::Connected);
  EXPECT_TRUE(said_exactly(nmea_lines, "✅ Connected to NMEA serial port " + device + " at 38400 baud"));
  {
    // A second open of the slave reads the line settings, which belong to the terminal device, so
    // this checks the speed the session set. O_NONBLOCK keeps the open from waiting on the line.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
  }
  for (const auto& piece : odd_pieces(kVHW, 10000, 4)) {
    std::string_view rest = piece;
    // write can be partial, so the rest of each piece is written until nothing is left. A zero or
    // negative count fails the test.
    while (!rest.empty()) {
      const ssize_t n = ::write(master, rest.data(), rest.size());
      ASSERT_GT(n, 0);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  ASSERT_TRUE(eventually([&] { return session.summary().nmea_received >= 10000; })) << session.summary().nmea_received;
  session.disconnect();
  ::close(master);

  EXPECT_EQ(session.summary().nmea_received, 10000u);
  EXPECT_EQ(session.summary().nmea_stored, 10000u);
  EXPECT_EQ(entries_with(session.nmea_log_path(), kVHW), 10000u);
  EXPECT_EQ(rows_of(nmea_table("race_serial")), 10000u);
}

// A source text that cannot be parsed is refused at connect. Nothing starts, and exactly one line
// appears on the console of the faulty field.
TEST_F(StreamSession, SourceTextsThatCannotBeReadStartNothing) {
  struct Case {
    std::string nmea, ais;
    ConnectOutcome outcome;
    bool on_nmea_console;
    std::string line;
  } cases[] = {
      {"tcp://host", "127.0.0.1:0", ConnectOutcome::InvalidNmeaAddress, true,
       "❌ Invalid NMEA source \"tcp://host\": the port is missing (a TCP source is written tcp://host:port). "
       "Accepted: host:port or udp://host:port (UDP), tcp://host:port, serial:DEVICE[@BAUD]"},
      {"127.0.0.1:0", "serial:/dev/ttyS0@1234", ConnectOutcome::InvalidAisAddress, false,
       "❌ Invalid AIS source \"serial:/dev/ttyS0@1234\": the speed must be one of 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200, 230400 baud. Accepted: host:port or udp://host:port (UDP), tcp://host:port, "
       "serial:DEVICE[@BAUD]"},
      // One port has one speed.
      {"serial:/dev/ttyS0@4800", "serial:/dev/ttyS0@38400", ConnectOutcome::InvalidAisAddress, false,
       "❌ AIS source serial:/dev/ttyS0@38400 is the NMEA source's port at another speed (4800 baud)"},
      // The UDP field's own messages are unchanged.
      {"127.0.0.1", "127.0.0.1:0", ConnectOutcome::InvalidNmeaAddress, true,
       "❌ Invalid NMEA address format (ex: 192.168.1.10:5000)"},
  };
  // The same session serves every case, so a refused connect must leave it able to try again.
  RecordingSession session(paths, nullptr, hooks());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nmea + " / " + c.ais);
    // Both consoles are cleared so that each case's single line is counted alone.
    nmea_lines.clear();
    ais_lines.clear();
    EXPECT_EQ(session.connect(options(c.nmea, c.ais, "race_bad")), c.outcome);
    EXPECT_FALSE(session.is_connected());
    // Faults in the AIS field are reported on the AIS console, those in the NMEA field on the NMEA
    // console.
    const auto& lines = c.on_nmea_console ? nmea_lines : ais_lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
  }
  // None of the refused connects created a raw log for the race.
  EXPECT_FALSE(fs::exists(fs::path(paths.get_data_dir()) / "nmea_logs" / "race_bad.txt"));
}

}  // namespace
}  // namespace skv
