/*
 * Drives RecordingSession end to end over real loopback UDP sockets. Each fixture test builds a
 * session on a fresh temporary data root, catches its console lines through hooks into
 * mutex-guarded vectors, connects with server texts and a race name, sends datagrams, and polls
 * summary() until the expected counters arrive or a deadline passes. It then disconnects and
 * checks console lines, raw logs, the check file and parquet tables. Refused connects are checked
 * to leave no sockets, files or race-folder announcements behind. Race and port locks are tested
 * both in-process and against a forked holder, and DataSaving turns storage on only for tests that
 * inspect stored rows.
 */
#include "recording/recording_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "forked_holder.h"
#include "recording/race_lock.h"
#include "recording/raw_log_import.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "storage/table_journal.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "udp_test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// Sent as whole datagrams; tests count this exact text in raw logs, so a stream that logged
// another stream's sentence shows up as a nonzero count in the wrong log.
const std::string kVHW = "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F";
// The AIS stream's datagram; the tests expect one received, decoded and stored position per copy
// sent.
const std::string kAIS1 = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";

// Entries of a raw log holding the text.
std::size_t entries_with(const std::string& log, const std::string& text) {
  std::size_t n = 0;
  // The whole log is read into memory, so this suits only the small logs these tests write.
  const std::string all = test::read_file(log);
  // The next search starts at at + 1, so overlapping matches count too; the result is a count of
  // occurrences, not of lines.
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// Returns 0 when read_parquet gives no table, so a missing file and an empty table look the same.
std::size_t rows_of(const fs::path& file) {
  const auto t = read_parquet(file.string());
  return t ? t->num_rows() : 0;
}

// The data-saving switch on for a test, off again after.
struct DataSaving {
  // The switch is static on StorageRouterImpl, so it is process-wide; the destructor turns it off
  // even when a failed ASSERT returns from the test early.
  DataSaving() { StorageRouterImpl::set_data_saving_enabled(true); }
  ~DataSaving() { StorageRouterImpl::set_data_saving_enabled(false); }
  // Not copyable, so only one destructor turns the switch off.
  DataSaving(const DataSaving&) = delete;
  DataSaving& operator=(const DataSaving&) = delete;
};

// Files under a folder (none when it does not exist).
std::size_t files_under(const std::string& dir) {
  std::size_t n = 0;
  std::error_code ec;
  // The error_code overload returns 0 for a missing folder instead of throwing.
  if (!fs::is_directory(dir, ec)) return 0;
  // Only regular files count, so empty directories made by a session do not fail a "nothing
  // written" check.
  for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

// A UDP port held on loopback (without address reuse), so a receiver cannot bind it.
class HeldPort {
 public:
  // Binding port 0 lets the kernel pick a free port; getsockname then reads back which one.
  HeldPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a = test::loopback(0);
    // A failed bind throws, so no case runs believing a port is held when it is not.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot hold a port");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // sin_port is in network byte order; ntohs gives the number connect texts use.
    port_ = ntohs(a.sin_port);
  }
  // Closing the socket frees the port, so a test regains it by ending the HeldPort's scope.
  ~HeldPort() { ::close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Gives each test a fresh data root with its own config, quiet console output, and vectors that
// the hooks fill.
class Session : public ::testing::Test {
 protected:
  // This relies on declaration order: root is declared before paths, so it exists when make_config
  // reads it.
  Session() : paths(test::make_config(root)) {}

  // The hooks run on the session's receiving threads, so every append goes through the fixture
  // mutex.
  RecordingHooks hooks() {
    RecordingHooks h;
    h.nmea_console = [this](const std::string& l) { say(nmea_lines, l); };
    h.ais_console = [this](const std::string& l) { say(ais_lines, l); };
    // Records each race folder the session announces; tests use it to tell full connects from
    // refused or half ones.
    h.race_folder_active = [this](const std::string& race) {
      std::lock_guard lock(mutex);
      race_folders.push_back(race);
    };
    return h;
  }
  void say(std::vector<std::string>& to, const std::string& line) {
    std::lock_guard lock(mutex);
    to.push_back(line);
  }
  // Takes the same mutex as the writers, so it is fine to call while the session is still
  // receiving.
  bool said(const std::vector<std::string>& in, const std::string& line) {
    std::lock_guard lock(mutex);
    return std::find(in.begin(), in.end(), line) != in.end();
  }
  // The check folder is created here, so connects made through this helper log and store; without
  // it nothing is saved, as the last test shows.
  RecordingOptions options(const std::string& nmea, const std::string& ais, const std::string& race = "race_s") {
    RecordingOptions o;
    o.nmea_server = nmea;
    o.ais_server = ais;
    o.race_name = race;
    // Every call returns the same folder under root, which lets the shared-endpoint test rebuild
    // the check-file path.
    o.check_folder = (root.path() / "checks").string();
    fs::create_directories(o.check_folder);
    return o;
  }
  // With port 0 the kernel chooses; tests then read the real port from nmea_local_port() or
  // ais_local_port().
  static std::string at(int port) { return "127.0.0.1:" + std::to_string(port); }

  test::TempDir root;
  console::Capture quiet;
  PathManagerImpl paths;
  std::mutex mutex;
  // Tests clear these between cases and read them through said() or under mutex while a session
  // runs.
  std::vector<std::string> nmea_lines, ais_lines, race_folders;
};

// Every bad case must return its outcome, leave the session unconnected and print exactly one
// line, on the console of the stream at fault; race-name errors go to the NMEA console.
TEST_F(Session, BadServerTextsAndRaceNamesStartNothing) {
  struct Case {
    const char* nmea;
    const char* ais;
    const char* race;
    ConnectOutcome outcome;
    bool on_nmea_console;
    const char* line;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1:1", "r", ConnectOutcome::InvalidNmeaAddress, true,
       "❌ Invalid NMEA address format (ex: 192.168.1.10:5000)"},
      {"127.0.0.1:port", "127.0.0.1:1", "r", ConnectOutcome::InvalidNmeaAddress, true, "❌ Invalid NMEA port"},
      {"127.0.0.1:1", "nocolon", "r", ConnectOutcome::InvalidAisAddress, false,
       "❌ Invalid AIS address format (ex: 192.168.1.10:5001)"},
      {"127.0.0.1:1", "127.0.0.1:5.5", "r", ConnectOutcome::InvalidAisAddress, false, "❌ Invalid AIS port"},
      {"127.0.0.1:1", "127.0.0.1:2", "../escape", ConnectOutcome::InvalidRaceName, true, ""},
      {"127.0.0.1:1", "127.0.0.1:2", " .. ", ConnectOutcome::InvalidRaceName, true, ""},
      {"127.0.0.1:1", "127.0.0.1:2", "back\\slash", ConnectOutcome::InvalidRaceName, true, ""},
      // Its NMEA log would be race x's AIS log.
      {"127.0.0.1:1", "127.0.0.1:2", "x_ais", ConnectOutcome::InvalidRaceName, true, ""},
      {"127.0.0.1:1", "127.0.0.1:2", "x_AIS.txt", ConnectOutcome::InvalidRaceName, true, ""},
      {"127.0.0.1:1", "127.0.0.1:2", " x_Ais ", ConnectOutcome::InvalidRaceName, true, ""},
      // "X" and "X.txt" would write one raw log for two races.
      {"127.0.0.1:1", "127.0.0.1:2", "X.txt", ConnectOutcome::InvalidRaceName, true, ""},
      {"127.0.0.1:1", "127.0.0.1:2", " regatta.TXT ", ConnectOutcome::InvalidRaceName, true, ""},
  };
  // One session serves every case, so each refusal must leave it ready for the next connect.
  RecordingSession session(paths, nullptr, hooks());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.nmea) + " / " + c.ais + " / " + c.race);
    nmea_lines.clear();
    ais_lines.clear();
    EXPECT_EQ(session.connect(options(c.nmea, c.ais, c.race)), c.outcome);
    EXPECT_FALSE(session.is_connected());
    const auto& lines = c.on_nmea_console ? nmea_lines : ais_lines;
    ASSERT_EQ(lines.size(), 1u);
    // An empty expected line means only the prefix and the name as typed are checked, not the
    // reason.
    if (*c.line) EXPECT_EQ(lines[0], c.line);
    else EXPECT_EQ(lines[0].rfind("❌ Invalid race name \"" + std::string(c.race) + "\"", 0), 0u) << lines[0];
  }
  // Names that cannot be shown or stored as they are: refused, and shown escaped on one line.
  struct Unusable {
    // shown is the escaped form expected in the message, so a newline in the name cannot split the
    // console line.
    std::string race, shown, reason;
  } unusable[] = {
      {"a\nb", "a\\nb", "control characters"},
      {"tab\there", "tab\\there", "control characters"},
      {"r\r", "r\\r", "control characters"},
      {"caf\xe9", "caf\\xe9", "not valid UTF-8"},
      {std::string(201, 'r'), std::string(201, 'r'), "at most 200 bytes"},
  };
  // A name of 201 bytes is refused, while the check below accepts 200, which sets the limit
  // exactly.
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.shown);
    nmea_lines.clear();
    EXPECT_EQ(session.connect(options("127.0.0.1:1", "127.0.0.1:2", c.race)), ConnectOutcome::InvalidRaceName);
    ASSERT_EQ(nmea_lines.size(), 1u);
    // The escaped name must be followed by a colon and the reason, and the same line must say
    // nothing was started.
    EXPECT_EQ(nmea_lines[0].rfind("❌ Invalid race name \"" + c.shown + "\": ", 0), 0u) << nmea_lines[0];
    EXPECT_NE(nmea_lines[0].find(c.reason), std::string::npos) << nmea_lines[0];
    EXPECT_NE(nmea_lines[0].find("Nothing was started."), std::string::npos);
  }
  // 200 bytes, a name merely holding "_ais", and non-ASCII text are fine.
  for (const std::string& ok : {std::string(200, 'r'), std::string("x_aisle"), std::string("régate_été"),
                                 std::string("notes.txt2"), std::string("x.tx")})
    EXPECT_EQ(typed_race_name_problem(ok), std::nullopt) << ok;

  // Whatever check refused the connect, no parquet file and no raw log may exist afterwards.
  EXPECT_EQ(files_under(paths.get_parquet_dir()), 0u);
  // Raw logs live in nmea_logs, next to the parquet folder rather than inside it.
  EXPECT_EQ(files_under((fs::path(paths.get_parquet_dir()).parent_path() / "nmea_logs").string()), 0u);
  EXPECT_TRUE(race_folders.empty());
}

// Holding one or both ports lets connect bind only the other one. The outcome names which bound,
// but the session must still undo it and report itself unconnected.
TEST_F(Session, HalfBoundConnectsAreTakenDownAndFreeTheirPort) {
  struct Case {
    bool hold_nmea, hold_ais;
    ConnectOutcome outcome;
  } cases[] = {
      {true, false, ConnectOutcome::AisOnly},
      {false, true, ConnectOutcome::NmeaOnly},
      {true, true, ConnectOutcome::NoneBound},
  };
  RecordingSession session(paths, nullptr, hooks());
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    nmea_lines.clear();
    ais_lines.clear();
    // Free ports are picked before any are held, so the reconnect after the block has two ports no
    // HeldPort owns.
    const int nmea_port = test::free_udp_port(), ais_port = test::free_udp_port();
    {
      // Held ports live only inside this block; leaving it frees them before the reconnect.
      std::unique_ptr<HeldPort> held_nmea, held_ais;
      if (c.hold_nmea) held_nmea = std::make_unique<HeldPort>();
      if (c.hold_ais) held_ais = std::make_unique<HeldPort>();
      const int np = held_nmea ? held_nmea->port() : nmea_port, ap = held_ais ? held_ais->port() : ais_port;
      EXPECT_EQ(session.connect(options(at(np), at(ap))), c.outcome);
      EXPECT_FALSE(session.is_connected());
      // A local port of 0 shows that no socket from the half connect is left bound.
      EXPECT_EQ(session.nmea_local_port(), 0);  // nothing left bound
      EXPECT_EQ(session.ais_local_port(), 0);
      EXPECT_TRUE(said(nmea_lines, c.hold_nmea ? "❌ NMEA UDP connection failed"
                                               : "✅ Connected to NMEA UDP server at " + at(np)));
      EXPECT_TRUE(said(ais_lines, c.hold_ais ? "❌ AIS UDP connection failed"
                                             : "✅ Connected to AIS UDP server at " + at(ap)));
      // A half connect never gets as far as enabling parquet logging.
      EXPECT_FALSE(said(nmea_lines, "📊 Parquet logging enabled"));
    }
    // The port that did bind was released: a fresh connect on the same ports binds both.
    EXPECT_EQ(session.connect(options(at(nmea_port), at(ais_port))), ConnectOutcome::Connected);
    EXPECT_TRUE(session.is_connected());
    session.disconnect();
    EXPECT_TRUE(said(nmea_lines, "🔌 NMEA Disconnected."));
    EXPECT_TRUE(said(ais_lines, "🔌 AIS Disconnected."));
  }
  // Only the full connects announced their race folder.
  EXPECT_EQ(race_folders, std::vector<std::string>(3, "race_s"));
}

// The race-folder hook throws, yet connect still succeeds and reports the exception text on the
// NMEA console.
TEST_F(Session, RecordsOverLoopbackAndReportsAFailingRaceFolderHandOff) {
  RecordingHooks h = hooks();
  h.race_folder_active = [](const std::string&) { throw std::runtime_error("no AIS tab"); };
  RecordingSession session(paths, nullptr, std::move(h));
  // The leading and trailing blanks are trimmed for the race id, giving "race_lb".
  ASSERT_EQ(session.connect(options(at(0), at(0), "  race_lb ")), ConnectOutcome::Connected);
  EXPECT_EQ(session.race_id(), "race_lb");
  EXPECT_TRUE(said(nmea_lines, "⚠️ Unable to set AIS race folder on AIS Manager: no AIS tab"));
  EXPECT_TRUE(said(nmea_lines, "📊 Parquet logging enabled"));
  ASSERT_GT(session.nmea_local_port(), 0);
  test::send_udp(session.nmea_local_port(), kVHW);
  test::send_udp(session.ais_local_port(), kAIS1);
  // The polling allows up to five seconds, because receiving happens on other threads.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline &&
         (session.summary().nmea_received < 1 || session.summary().ais_received < 1))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Disconnecting first means the counters read below are final.
  session.disconnect();
  const RecordingSummary s = session.summary();
  EXPECT_EQ(s.nmea_received, 1u);
  EXPECT_EQ(s.nmea_decoded, 1u);
  EXPECT_EQ(s.ais_received, 1u);
  EXPECT_EQ(s.ais_decoded, 1u);
  EXPECT_EQ(s.ais_stored, 1u);
  // The raw logs keep the name as typed; the tables use the trimmed one.
  EXPECT_NE(test::read_file(session.nmea_log_path()).find(kVHW), std::string::npos);
  // The table lives under the trimmed id; the raw log name keeps what was typed.
  EXPECT_TRUE(fs::exists(fs::path(paths.get_ais_data_dir()) / "race_lb" / "position_boats.parquet"));
}

// Blanks only are no name: both logs take the clock's name (the AIS log that name and "_ais"),
// as the tables take the default race id, and no file is named after the blanks.
TEST_F(Session, BlankRaceNameNamesNeitherLog) {
  // A fresh session per spelling, so each gets its own default id.
  for (const char* blank : {"   ", " "}) {
    SCOPED_TRACE(std::string("\"") + blank + "\"");
    RecordingSession session(paths, nullptr, hooks());
    ASSERT_EQ(session.connect(options(at(0), at(0), blank)), ConnectOutcome::Connected);
    // stem() drops ".txt", leaving the clock-based name both logs share.
    const std::string nmea = fs::path(session.nmea_log_path()).stem().string();
    // The AIS log is the NMEA name plus "_ais.txt", the same pairing that makes race names ending
    // in "_ais" unusable.
    EXPECT_EQ(fs::path(session.ais_log_path()).filename().string(), nmea + "_ais.txt");
    EXPECT_EQ(nmea.find(" "), std::string::npos) << nmea;
    EXPECT_FALSE(session.race_id().empty());
    session.disconnect();
  }
}

// Both streams on one address and port: one socket takes them and each goes to its own chain,
// whether the instruments send from separate sockets or from one.
// Two spellings of one bound socket address are one endpoint: two sockets would split its
// datagrams (or one would get them all). A message neither stream takes is counted and said once.
TEST_F(Session, BothStreamsOnOneEndpointLandInTheirOwnLogsAndTables) {
  // Storage must be on for the row counts checked at the end.
  DataSaving saving;
  struct Case {
    bool one_sender;
    std::string nmea_host, ais_host, race;
  } cases[] = {
      {false, "127.0.0.1", "localhost", "shared_two"},
      {true, "127.0.0.1", "localhost", "shared_one"},
      {false, "255.255.255.255", "0.0.0.0", "shared_any"},
      {true, "", "0.0.0.0", "shared_blank"},
  };
  for (const Case& c : cases) {
    const bool one_sender = c.one_sender;
    const std::string& race = c.race;
    SCOPED_TRACE(race);
    RecordingSession session(paths, nullptr, hooks());
    // Both server texts use this one port, so a single socket must take both streams.
    const int port = test::free_udp_port();
    const std::string nmea_at = c.nmea_host + ":" + std::to_string(port);
    const std::string ais_at = c.ais_host + ":" + std::to_string(port);
    ASSERT_EQ(session.connect(options(nmea_at, ais_at, race)), ConnectOutcome::Connected);
    // The AIS side reports the shared port too, showing it reuses the NMEA socket rather than
    // failing to bind.
    EXPECT_EQ(session.ais_local_port(), port);
    EXPECT_TRUE(said(nmea_lines, "✅ Connected to NMEA UDP server at " + nmea_at));
    EXPECT_TRUE(said(ais_lines, "✅ Connected to AIS UDP server at " + ais_at));

    const int nmea_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // With one sender, both streams come from the same source address, so telling them apart
    // cannot depend on who sent a datagram.
    const int ais_fd = one_sender ? nmea_fd : ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = test::loopback(port);
    const std::string stray = "hello";
    // Ten of each stream plus two strays: twenty-two datagrams in all.
    for (int i = 0; i < 10; ++i) {
      ::sendto(nmea_fd, kVHW.data(), kVHW.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      ::sendto(ais_fd, kAIS1.data(), kAIS1.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      // The strays go through the NMEA sender, so the warning is expected on the NMEA console,
      // naming nmea_at.
      if (i < 2) ::sendto(nmea_fd, stray.data(), stray.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    ::close(nmea_fd);
    if (ais_fd != nmea_fd) ::close(ais_fd);
    // Ten seconds, since twenty-two datagrams cross threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           (session.summary().nmea_received < 10 || session.summary().ais_received < 10 ||
            session.summary().unrouted < 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.disconnect();

    const RecordingSummary s = session.summary();
    // Both strays are counted, but the check below expects the warning exactly once.
    EXPECT_EQ(s.unrouted, 2u);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(std::count_if(nmea_lines.begin(), nmea_lines.end(),
                              [&](const std::string& l) {
                                return l == "⚠️ NMEA source " + nmea_at +
                                                " received a message no stream here decodes (\"hello\"...): such "
                                                "messages are dropped and counted, not reported again";
                              }),
                1);
    }
    EXPECT_EQ(s.nmea_received, 10u);
    EXPECT_EQ(s.nmea_stored, 10u);
    EXPECT_EQ(s.ais_received, 10u);
    EXPECT_EQ(s.ais_stored, 10u);
    // No sentence is logged under the other stream, whichever sender was used.
    EXPECT_EQ(entries_with(session.nmea_log_path(), kVHW), 10u);
    EXPECT_EQ(entries_with(session.nmea_log_path(), kAIS1), 0u);
    EXPECT_EQ(entries_with(session.ais_log_path(), kAIS1), 10u);
    EXPECT_EQ(entries_with(session.ais_log_path(), kVHW), 0u);
    EXPECT_EQ(rows_of(fs::path(paths.get_boat_data_dir()) / race / "nmea_data_parsed.parquet"), 10u);
    EXPECT_EQ(rows_of(fs::path(paths.get_ais_data_dir()) / race / "position_boats.parquet"), 10u);
    // The one socket wrote the check file once, then its first 15 datagrams of either stream.
    const std::string checks = (fs::path(options("", "").check_folder) / "checkMessage.txt").string();
    // Twenty-two datagrams arrived but only fifteen are logged, so the entries stop at a cap; a
    // second socket would have written a second header.
    EXPECT_EQ(entries_with(checks, "UDP Messages Log - Started at"), 1u);
    EXPECT_EQ(entries_with(checks, "[UDP] Received"), 15u);
  }
}

// One recorder per race: a second one, in this process or another, is refused before anything
// opens, and may start once the first has let go (or died).
TEST_F(Session, ASecondRecorderOnTheSameRaceIsRefused) {
  // Raw logs sit next to the boat-data folder, under the data dir.
  const fs::path logs = fs::path(paths.get_data_dir()) / "nmea_logs";
  // The first recorder is in this process, so the message names this process's pid.
  const std::string busy_here =
      "❌ Race \"race_l\" is being recorded by another program (pid " + std::to_string(::getpid()) + "). Nothing was started.";
  RecordingSession first(paths, nullptr, hooks());
  // The leading blank is trimmed for the lock, so "race_l" below collides with it.
  ASSERT_EQ(first.connect(options(at(0), at(0), " race_l")), ConnectOutcome::Connected);
  {
    std::vector<std::string> second_lines;
    RecordingHooks h;
    h.nmea_console = [&](const std::string& l) { second_lines.push_back(l); };
    RecordingSession second(paths, nullptr, h);
    // RaceBusy is decided before any socket or file opens, as the empty log path and the missing
    // file show.
    EXPECT_EQ(second.connect(options(at(0), at(0), "race_l")), ConnectOutcome::RaceBusy);
    EXPECT_EQ(second_lines, std::vector<std::string>{busy_here});
    EXPECT_EQ(second.busy_holder_pid(), ::getpid());
    EXPECT_EQ(second.nmea_log_path(), "");
    EXPECT_FALSE(fs::exists(logs / "race_l.txt"));  // the first one's log is " race_l.txt"
    // Another race is free.
    EXPECT_EQ(second.connect(options(at(0), at(0), "race_other")), ConnectOutcome::Connected);
    // So is the import of a log into the held race.
    const RawLogImportResult imported =
        RawLogImporter(paths).import_log({std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt", "race_l", false});
    EXPECT_FALSE(imported.success);
    EXPECT_EQ(imported.error, "race \"race_l\" is being recorded by another program (pid " +
                                  std::to_string(::getpid()) + "). Nothing was started.");
  }
  // Disconnecting releases the lock. With data saving off, no race folder remains either.
  first.disconnect();
  // Nothing of the lock is left, and the race can be recorded again.
  EXPECT_FALSE(fs::exists(fs::path(paths.get_boat_data_dir()) / "race_l"));
  RecordingSession again(paths, nullptr, hooks());
  EXPECT_EQ(again.connect(options(at(0), at(0), "race_l")), ConnectOutcome::Connected);
  again.disconnect();

  // A holder in another process, ended abruptly: the kernel lets go of its lock.
  test::ForkedHolder holder(
      [&] { return std::shared_ptr<void>(RaceLock::acquire(paths.get_boat_data_dir(), "race_l").lock); });
  ASSERT_TRUE(holder.holds());
  const pid_t child = holder.pid();
  nmea_lines.clear();
  // Connects are refused and blame the child's pid, not this process.
  EXPECT_EQ(again.connect(options(at(0), at(0), "race_l")), ConnectOutcome::RaceBusy);
  EXPECT_EQ(again.busy_holder_pid(), child);
  EXPECT_TRUE(said(nmea_lines, "❌ Race \"race_l\" is being recorded by another program (pid " +
                                   std::to_string(child) + "). Nothing was started."));
  // Ending the child releases its lock, so the next connect succeeds.
  holder.release();
  EXPECT_EQ(again.connect(options(at(0), at(0), "race_l")), ConnectOutcome::Connected);
}

// One recorder per UDP port, whatever its race or data folder: the kernel would split the
// datagrams between two. Refused with the holder's pid; a holder that dies frees the port.
TEST_F(Session, ASecondRecorderOnTheSamePortIsRefused) {
  // A second data root proves the refusal is per port, not per data folder or race.
  const int port = test::free_udp_port();
  test::TempDir other_root;
  PathManagerImpl other_paths(test::make_config(other_root));
  RecordingSession first(paths, nullptr, hooks());
  ASSERT_EQ(first.connect(options(at(port), at(0), "race_p1")), ConnectOutcome::Connected);
  // Clears both consoles, tries the connect, and expects the busy line on the console of the
  // stream whose port is taken.
  const auto refused = [&](RecordingSession& second, pid_t holder, ConnectOutcome outcome, const std::string& nmea,
                           const std::string& ais) {
    nmea_lines.clear();
    ais_lines.clear();
    EXPECT_EQ(second.connect(options(nmea, ais, "race_p2")), outcome);
    EXPECT_FALSE(second.is_connected());
    const std::string busy = "❌ UDP port " + std::to_string(port) + " is used by another Skelvane recorder (pid " +
                             std::to_string(holder) + "). Nothing was started.";
    // AisOnly means the NMEA port was refused, so its line is on the NMEA console, and NmeaOnly
    // means the reverse.
    EXPECT_TRUE(said(outcome == ConnectOutcome::AisOnly ? nmea_lines : ais_lines, busy));
  };
  {
    RecordingSession second(other_paths, nullptr, hooks());
    refused(second, ::getpid(), ConnectOutcome::AisOnly, "0.0.0.0:" + std::to_string(port), at(0));
    refused(second, ::getpid(), ConnectOutcome::NmeaOnly, at(0), "localhost:" + std::to_string(port));
  }
  first.disconnect();
  RecordingSession again(other_paths, nullptr, hooks());
  ASSERT_EQ(again.connect(options(at(port), at(0), "race_p2")), ConnectOutcome::Connected);
  again.disconnect();

  // The forked child holds the port lock under "udp" without binding a socket, so only the lock
  // can cause the refusal.
  test::ForkedHolder holder([&] { return std::shared_ptr<void>(PortLock::acquire("udp", port).lock); });
  ASSERT_TRUE(holder.holds());
  refused(again, holder.pid(), ConnectOutcome::AisOnly, at(port), at(0));
  holder.release();
  EXPECT_EQ(again.connect(options(at(port), at(0), "race_p2")), ConnectOutcome::Connected);
}

// A recorder killed mid-race left its journal: the rows come back when the race is recorded
// again, ahead of the new ones, and a reader meanwhile leaves the journal to the recorder.
TEST_F(Session, ARaceCutShortByACrashGetsItsJournaledRowsBackWhenRecordedAgain) {
  // Storage must be on for the replayed and new rows to reach the table.
  DataSaving saving;
  const fs::path table = fs::path(paths.get_boat_data_dir()) / "race_crash" / "nmea_data_parsed.parquet";
  fs::create_directories(table.parent_path());
  {
    // Creates the journal a crashed recorder would leave next to the table, with no table file
    // yet.
    auto j = TableJournal::open(TableJournal::path_for(table.string()), TableJournal::Mode::Create).journal;
    ASSERT_TRUE(j);
    std::string err;
    // reset(0) starts the journal empty; the three appends then use sequence numbers 1 to 3.
    ASSERT_TRUE(j->reset(0, &err));
    for (std::uint64_t seq = 1; seq <= 3; ++seq)
      ASSERT_TRUE(j->append(seq, RecordTable::from_record(Record{{"datetime_log", "2025-09-15 10:00:0" + std::to_string(seq)},
                                                                  {"code", "$IIVHW"}, {"boat_speed", 6.0}}), &err));
  }
  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options(at(0), at(0), "race_crash")), ConnectOutcome::Connected);
  {
    console::Capture out;
    // A storage reader built while the race is being recorded must not replay the journal or
    // create the table.
    ParquetBoatDataStorageImpl reader(paths);  // the race is being recorded: not its to replay
    EXPECT_FALSE(out.contains("Recovered"));
    EXPECT_FALSE(fs::exists(table));
  }
  test::send_udp(session.nmea_local_port(), kVHW);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits until the new sentence is stored, so the table holds both the journaled and the new
  // rows.
  while (std::chrono::steady_clock::now() < deadline && session.summary().nmea_stored < 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.disconnect();
  const auto t = read_parquet(table.string());
  ASSERT_TRUE(t);
  // Three journaled rows plus one received row.
  ASSERT_EQ(t->num_rows(), 4u);
  // The journaled rows come first, in sequence order.
  EXPECT_EQ(t->at(0, "datetime_log"), Value("2025-09-15 10:00:01"));
  // The last row is the received sentence, not a journaled 6.0.
  EXPECT_EQ(t->at(3, "boat_speed"), Value(6.42));
}

// The probe sees a lock held in this process and stops seeing it once the lock is released.
TEST(RaceLockProbe, SeesTheLockOfARecorder) {
  test::TempDir dir;
  RaceLock::Attempt held = RaceLock::acquire(dir.str(), "race_p");
  ASSERT_TRUE(held.lock);
  // The probe is given the root and the list of folders to check.
  const RaceLockProbe probe(dir.str(), {dir.str()});
  EXPECT_TRUE(probe.race_recorded("race_p"));
  // A table inside a locked race's folder counts as recorded elsewhere; a loose file at the root
  // does not.
  EXPECT_TRUE(probe.recorded_elsewhere(dir.file("race_p/nmea_data_parsed.parquet")));
  EXPECT_FALSE(probe.recorded_elsewhere(dir.file("loose.parquet")));
  EXPECT_FALSE(probe.race_recorded("race_q"));
  held.lock.reset();
  EXPECT_FALSE(probe.race_recorded("race_p"));
}

// A race name edited during a connection: usable names take effect for the records that follow;
// one that cannot name files, or a race another recorder holds, is not applied and said once.
TEST_F(Session, RaceNamesEditedDuringAConnection) {
  DataSaving saving;
  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options(at(0), at(0), "race_a")), ConnectOutcome::Connected);
  // A second lock in this same process stands in for another recorder holding race_held.
  RaceLock::Attempt other = RaceLock::acquire(paths.get_boat_data_dir(), "race_held");
  ASSERT_TRUE(other.lock);
  // Sends one NMEA sentence and waits until the stored count reaches total, so each row lands
  // under the race id current at that moment.
  auto send_and_wait = [&](std::uint64_t total) {
    test::send_udp(session.nmea_local_port(), kVHW);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && session.summary().nmea_stored < total)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  // All four texts are unusable, so the race id stays race_a.
  for (const char* typed : {".", "..", "../", "../x"}) session.set_race_name(typed);
  EXPECT_EQ(session.race_id(), "race_a");
  send_and_wait(1);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count_if(nmea_lines.begin(), nmea_lines.end(),
                            [](const std::string& l) { return l.find("cannot be used") != std::string::npos; }),
              1);  // said once, for the first unusable text
  }
  // Only the first unusable text, ".", is reported.
  EXPECT_TRUE(said(nmea_lines, "⚠️ Race name \".\" cannot be used; recording goes on as \"race_a\""));
  session.set_race_name("race_held");
  EXPECT_EQ(session.race_id(), "race_a");
  // The refusal names the holder's pid, here this process.
  EXPECT_TRUE(said(nmea_lines, "⚠️ Race \"race_held\" is being recorded by another program (pid " +
                                   std::to_string(::getpid()) + "); recording goes on as \"race_a\""));
  // Trimmed to race_b and applied.
  session.set_race_name(" race_b ");
  EXPECT_EQ(session.race_id(), "race_b");
  EXPECT_TRUE(said(nmea_lines, "📝 Race renamed to race_b"));
  // race_a's raw logs stay open under their name: race_a stays held for as long as they are.
  const RaceLockProbe probe(paths.get_boat_data_dir(), {});
  // race_a stays locked, because its raw logs are still open under that name.
  EXPECT_TRUE(probe.race_recorded("race_a"));
  EXPECT_TRUE(probe.race_recorded("race_b"));
  send_and_wait(2);
  // Names refused at connect are also refused when renaming during a connection.
  for (const char* refused : {"x_ais", "race_b.txt"}) {  // refused like at Connect
    session.set_race_name(refused);
    EXPECT_EQ(session.race_id(), "race_b") << refused;
  }
  // Returning to race_a is allowed even though this session holds its lock, and race_b's lock is
  // released.
  session.set_race_name("race_a");  // back to the race of the logs: no refusal from our own lock
  EXPECT_EQ(session.race_id(), "race_a");
  EXPECT_FALSE(probe.race_recorded("race_b"));
  // An empty name switches back to the default id set at connect, which starts with "race_".
  session.set_race_name("");  // the default id fixed at Connect
  EXPECT_EQ(session.race_id().rfind("race_", 0), 0u);
  EXPECT_NE(session.race_id(), "race_b");
  // race_a stays held under the default id, because the raw logs still carry its name.
  EXPECT_TRUE(probe.race_recorded("race_a"));
  session.disconnect();
  // Disconnect closes the logs and releases race_a.
  EXPECT_FALSE(probe.race_recorded("race_a"));
  // One row each: the first send went to race_a, the second to race_b.
  EXPECT_EQ(rows_of(fs::path(paths.get_boat_data_dir()) / "race_a" / "nmea_data_parsed.parquet"), 1u);
  EXPECT_EQ(rows_of(fs::path(paths.get_boat_data_dir()) / "race_b" / "nmea_data_parsed.parquet"), 1u);
  // No rejected path like "../x" created a folder outside the data dir.
  EXPECT_FALSE(fs::exists(fs::path(paths.get_boat_data_dir()) / ".." / "x"));
}

// A datagram carrying line breaks and log-like lines stays one raw-log entry; importing the log
// gives back what was recorded, with nothing forged and nothing re-dated.
TEST_F(Session, APackedOrForgingDatagramStaysOneEntryAndIsReportedOnce) {
  DataSaving saving;
  // One datagram holding a real sentence, then a fake log header, a separator and a fake dated
  // entry, each on its own line.
  const std::string forged = kVHW + "\nNMEA Log - Started at 1999-01-01 00:00:00\n" + std::string(51, '-') +
                             "\n00:00:01 - $IIVHW,045.0,T,,M,66.6,N,123.3,K*4F";
  const std::string real = "$IIVHW,100.0,T,,M,7.10,N,13.15,K*4A";
  RecordingSession session(paths, nullptr, hooks());
  ASSERT_EQ(session.connect(options(at(0), at(0), "forge")), ConnectOutcome::Connected);
  // Two forged and two real datagrams, alternating.
  for (const std::string& d : {forged, real, forged, real}) test::send_udp(session.nmea_local_port(), d);
  // One AIS datagram holding two sentences separated by CRLF.
  test::send_udp(session.ais_local_port(), kAIS1 + "\r\n" + kAIS1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline &&
         (session.summary().nmea_stored < 4 || session.summary().ais_received < 1))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.disconnect();
  EXPECT_EQ(session.summary().nmea_stored, 4u);  // the first sentence of each datagram
  // Each forged datagram holds four lines, but the warning must appear once although two such
  // datagrams arrived.
  const std::string packed =
      "⚠️ A datagram held 4 sentences; only the first is decoded. Set udp.splitDatagrams to true to decode each.";
  EXPECT_EQ(std::count(nmea_lines.begin(), nmea_lines.end(), packed), 1);
  EXPECT_TRUE(said(ais_lines,
                   "⚠️ A datagram held 2 sentences; only the first is decoded. Set udp.splitDatagrams to true to "
                   "decode each."));

  const std::string log = test::read_file(session.nmea_log_path());
  // The forged year appears only inside the two escaped entries, never as a header of its own.
  EXPECT_EQ(entries_with(session.nmea_log_path(), "1999"), 2u);  // inside the two escaped entries only
  // Three matches: the real header plus one escaped copy in each forged entry.
  EXPECT_EQ(entries_with(session.nmea_log_path(), "NMEA Log - Started at"), 3u);
  // Four entries plus four other lines; a raw line break from the forged text would push the count
  // above eight.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4 + 4);

  // Importing the recorded log must give back the four real entries and nothing the forged lines
  // imitate.
  const RawLogImportResult imported = RawLogImporter(paths).import_log({session.nmea_log_path(), "forge_copy", false});
  ASSERT_TRUE(imported.success) << imported.error;
  EXPECT_EQ(imported.scan.entries, 4u);
  const auto table = read_parquet((fs::path(paths.get_boat_data_dir()) / "forge_copy" / "nmea_data_parsed.parquet").string());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->num_rows(), 4u);
  for (std::size_t i = 0; i < table->num_rows(); ++i) {
    // The forged speed never becomes a row.
    EXPECT_NE(table->at(i, "boat_speed").to_string(), "66.6");
    // No row takes its timestamp from the forged header.
    EXPECT_NE(table->at(i, "datetime_log").to_string().rfind("1999", 0), 0u) << table->at(i, "datetime_log").to_string();
  }
}

// With udp.splitDatagrams each sentence of a datagram is logged, decoded and stored on its own.
TEST(SplitDatagrams, EachSentenceIsAMessageOfItsOwn) {
  test::TempDir root;
  console::Capture quiet;
  // splitDatagrams is set through this test's own config, so it does not use the fixture.
  PathManagerImpl paths(test::make_config(root, R"({"udp": {"splitDatagrams": true}})"));
  DataSaving saving;
  std::mutex mutex;
  std::vector<std::string> lines;
  RecordingHooks h;
  h.nmea_console = [&](const std::string& l) {
    std::lock_guard lock(mutex);
    lines.push_back(l);
  };
  RecordingSession session(paths, nullptr, h);
  RecordingOptions o;
  // Both streams use port 0, so each gets its own kernel-chosen port.
  o.nmea_server = o.ais_server = "127.0.0.1:0";
  o.race_name = "split";
  o.check_folder = root.file("checks");
  ASSERT_EQ(session.connect(o), ConnectOutcome::Connected);
  // Three sentences and one empty line; the empty line gives no message, so three are received.
  test::send_udp(session.nmea_local_port(), kVHW + "\r\n$IIVHW,100.0,T,,M,7.10,N,13.15,K*4A\r\n\r\n" + kVHW + "\r\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && session.summary().nmea_stored < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.disconnect();
  EXPECT_EQ(session.summary().nmea_received, 3u);
  EXPECT_EQ(session.summary().nmea_stored, 3u);
  // Each copy of kVHW is its own entry, so it is counted twice.
  EXPECT_EQ(entries_with(session.nmea_log_path(), kVHW), 2u);
  EXPECT_EQ(entries_with(session.nmea_log_path(), "\\"), 0u);  // nothing needed escaping
  // Each sentence is stored as its own row, three in all.
  EXPECT_EQ(rows_of(fs::path(paths.get_boat_data_dir()) / "split" / "nmea_data_parsed.parquet"), 3u);
  std::lock_guard lock(mutex);
  // With splitting on, the packed-datagram warning never appears.
  for (const auto& l : lines) EXPECT_EQ(l.find("sentences"), std::string::npos) << l;
}

// With no check folder, connect still succeeds, but both streams warn, no raw log path is set and
// nothing is stored.
TEST_F(Session, WithoutACheckFolderNothingIsLoggedOrStored) {
  RecordingSession session(paths, nullptr, hooks());
  RecordingOptions o = options(at(0), at(0));
  o.check_folder.clear();
  ASSERT_EQ(session.connect(o), ConnectOutcome::Connected);
  EXPECT_TRUE(said(nmea_lines, "⚠️ No folder selected. No data will be saved."));
  EXPECT_TRUE(said(ais_lines, "⚠️ No folder selected. No data will be saved."));
  EXPECT_EQ(session.nmea_log_path(), "");
  session.disconnect();
  // No parquet files are written, even after a full connect and disconnect.
  EXPECT_EQ(files_under(paths.get_parquet_dir()), 0u);
}

}  // namespace
}  // namespace skv
