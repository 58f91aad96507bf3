/*
 * Checks the connection tab end to end: its default texts and config round trip, how it rejects
 * bad addresses and race names, when a race rename takes effect, and a real recording over UDP and
 * TCP loopback into raw logs and parquet tables. It also checks the console's per-tick flood cap
 * and line limit. Each test builds a tab through the fixture, whose callbacks collect
 * data_received arguments and connection events. wait_for pumps the Qt event loop and flushes
 * queued console lines until a condition holds. Console expectations are read only after a flush,
 * because posted lines are queued until then.
 */
#include "ui/tabs/connection_ui_impl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>

#include <filesystem>
#include <regex>

#include "core/console.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "storage/write_behind_appender.h"
#include "test_support.h"
#include "ui/folder_services.h"
#include "tcp_test_support.h"
#include "udp_test_support.h"

namespace fs = std::filesystem;

namespace skv::ui {
namespace {

using test::free_udp_port;
using test::send_udp;

// Splitting the plain text on newlines makes each shown console line one element, so comparisons
// are exact and ordered.
std::vector<std::string> console_lines(ConsoleView* c) {
  std::vector<std::string> lines;
  for (const QString& l : c->toPlainText().split('\n')) lines.push_back(l.toStdString());
  return lines;
}

// Matches a whole line, unlike the indexOf checks further down, which find text anywhere in the
// console.
bool has_line(ConsoleView* c, const std::string& line) {
  const auto lines = console_lines(c);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Sentences fed to the tab. Later expectations show VHW and VWT as boat data and GLL as a
// position.
const char* kVHW = "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F";
const char* kVWT = "$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*45";
const char* kGLL = "$GPGLL,4916.45,N,12311.12,W,225444,A*31";
// kAIS5a and kAIS5b are fragments 1 and 2 of one two-part AIVDM message with sequence id 1, so
// they count as one type-5 record.
const char* kAIS1 = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";
const char* kAIS5a = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C";
const char* kAIS5b = "!AIVDM,2,2,1,A,88888888880,2*25";

class ConnectionTab : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes a config under the temporary root. The tab's data folder, and so every log and
    // parquet path checked here, lives under root/data.
    test::make_config(root);
    data_dir = (root.path() / "data").string();
    // Data saving is a static switch shared by all tabs. It starts off here and is turned off
    // again in TearDown, so a test that turns it on cannot leak into the next.
    StorageRouterImpl::set_data_saving_enabled(false);
  }
  void TearDown() override { StorageRouterImpl::set_data_saving_enabled(false); }

  std::unique_ptr<ConnectionUIImpl> make_tab() {
    auto tab = std::make_unique<ConnectionUIImpl>(nullptr, test::folder_services((root.path() / "data" / "config.json").string()));
    // Each received argument is kept as its variant. Decoded sentences arrive as Record, and
    // undecoded ones as the raw string.
    tab->register_callback("data_received", [this](const EventArgs& a) { received.push_back(a.at(0)); });
    tab->register_callback("connection_established", [this](const EventArgs& a) {
      // Formats the event as "established <protocol> <host> <port>". The port is the third
      // argument, an int64.
      events.push_back("established " + std::get<std::string>(a.at(0)) + " " + std::get<std::string>(a.at(1)) + " " +
                       std::to_string(std::get<std::int64_t>(a.at(2))));
    });
    tab->register_callback("connection_closed", [this](const EventArgs&) { events.push_back("closed"); });
    return tab;
  }

  // Runs the event loop until the condition holds (or a generous deadline passes).
  template <class Pred>
  bool wait_for(ConnectionUIImpl& tab, Pred pred) {
    QElapsedTimer t;
    t.start();
    // Deadline of 20 s. Each pass runs queued events for up to 20 ms, flushes console lines so
    // has_line can see them, and sleeps 2 ms. A timeout returns false so the ASSERT reports the
    // consoles.
    while (t.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      tab.flush_pending();
      if (pred()) return true;
      ::usleep(2000);
    }
    return false;
  }

  // Path relative to the data folder. The tests treat an empty result as a table that was not
  // written.
  std::optional<RecordTable> table(const std::string& rel) { return read_parquet((root.path() / "data" / rel).string()); }

  test::TempDir root;
  std::string data_dir;
  // Holds console output captured for the whole test so it does not reach the test log.
  console::Capture quiet;
  std::vector<EventArg> received;
  std::vector<std::string> events;
};

TEST_F(ConnectionTab, LayoutInitialTextsAndConfig) {
  auto tab = make_tab();
  tab->flush_pending();
  EXPECT_EQ(tab->server_input()->text(), "255.255.255.255:5000");
  EXPECT_EQ(tab->server_input()->placeholderText(), "NMEA address:port");
  EXPECT_EQ(tab->server_ais_input()->text(), "255.255.255.255:5001");
  EXPECT_EQ(tab->server_ais_input()->placeholderText(), "AIS address:port");
  EXPECT_EQ(tab->file_name_input()->placeholderText(), "File name (optional)");
  // The default race name is "race_" followed by an 8-digit and a 6-digit group.
  EXPECT_TRUE(std::regex_match(tab->file_name_input()->text().toStdString(), std::regex("race_\\d{8}_\\d{6}")));
  EXPECT_EQ(tab->connect_button()->text(), "Connect / Disconnect");
  EXPECT_EQ(console_lines(tab->nmea_console()),
            (std::vector<std::string>{"Welcome to Skelvane NMEA Console", "Configure NMEA server and click Connect"}));
  EXPECT_EQ(console_lines(tab->ais_console()),
            (std::vector<std::string>{"Welcome to Skelvane AIS Console", "Configure AIS server and click Connect"}));
  // The default log folder is data/logs, and it is created on construction.
  EXPECT_EQ(tab->selected_folder(), (fs::path(data_dir) / "logs").string());
  EXPECT_TRUE(fs::is_directory(tab->selected_folder()));
  EXPECT_EQ(tab->nmea_console()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const QLabel* hint = tab->get_widget()->findChild<QLabel*>("source_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(),
            "UDP host:port · tcp://host:port · serial:/dev/ttyUSB0@38400");

  const std::string elsewhere = (root.path() / "checks").string();
  // A partial config changes only the keys it has. The padded file name checks that the race id is
  // trimmed while the stored text keeps its spaces.
  tab->set_config(Json{{"server", "10.0.0.1:10110"}, {"selected_folder", elsewhere}, {"file_name", "  race_B "}});
  EXPECT_EQ(tab->server_input()->text(), "10.0.0.1:10110");
  EXPECT_EQ(tab->server_ais_input()->text(), "255.255.255.255:5001");  // absent key: unchanged
  EXPECT_TRUE(fs::is_directory(elsewhere));
  EXPECT_EQ(tab->get_race_id(), "race_B");
  const Json cfg = tab->get_config();
  // The protocol is reported as UDP although the config passed in never named one.
  EXPECT_EQ(cfg["protocol"], "UDP");
  EXPECT_EQ(cfg["file_name"], "  race_B ");
  EXPECT_EQ(cfg["selected_folder"], elsewhere);
}

TEST_F(ConnectionTab, BadServerTextsAndRaceNamesOpenNothing) {
  auto tab = make_tab();
  struct Case {
    const char* nmea;
    const char* ais;
    const char* race;
    bool nmea_console;
    const char* message;
  };
  // NMEA is checked before AIS, so the AIS cases use a valid NMEA address to reach the AIS check.
  // The flag picks the console where the message must appear.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1:1", "r", true, "❌ Invalid NMEA address format (ex: 192.168.1.10:5000)"},
      {"a:b:c", "127.0.0.1:1", "r", true, "❌ Invalid NMEA address format (ex: 192.168.1.10:5000)"},
      {"127.0.0.1:port", "127.0.0.1:1", "r", true, "❌ Invalid NMEA port"},
      {"127.0.0.1:1", "nocolon", "r", false, "❌ Invalid AIS address format (ex: 192.168.1.10:5001)"},
      {"127.0.0.1:1", "127.0.0.1:5.5", "r", false, "❌ Invalid AIS port"},
  };
  for (const auto& c : cases) {
    tab->server_input()->setText(c.nmea);
    tab->server_ais_input()->setText(c.ais);
    tab->file_name_input()->setText(c.race);
    tab->toggle_connection();
    tab->flush_pending();
    EXPECT_TRUE(has_line(c.nmea_console ? tab->nmea_console() : tab->ais_console(), c.message)) << c.message;
    EXPECT_FALSE(tab->is_connected());
  }
  // Both addresses are valid, so only the path-like race name can stop the Connect.
  for (const char* race : {"../escape", "a/b", "..", "back\\slash"}) {
    tab->server_input()->setText("127.0.0.1:1");
    tab->server_ais_input()->setText("127.0.0.1:2");
    tab->file_name_input()->setText(race);
    tab->toggle_connection();
    tab->flush_pending();
    EXPECT_FALSE(tab->is_connected()) << race;
  }
  EXPECT_NE(tab->nmea_console()->toPlainText().indexOf("❌ Invalid race name"), -1);
  // A direction control in the name would show the rest of its console line reversed.
  tab->file_name_input()->setText(QString::fromUtf8("x\u202E/y"));
  tab->toggle_connection();
  tab->flush_pending();
  const QString console = tab->nmea_console()->toPlainText();
  EXPECT_NE(console.indexOf("❌ Invalid race name \"x/y\""), -1) << console.toStdString();
  EXPECT_EQ(console.indexOf(QChar(0x202E)), -1);
  // No rejected Connect may create the raw log folder or fire a connection event.
  EXPECT_FALSE(fs::exists(fs::path(data_dir) / "nmea_logs"));
  EXPECT_TRUE(events.empty());
}

// While recording, the race is renamed once the edit is finished (Enter or leaving the field),
// not at every keystroke: "B" on the way to "B1" never becomes a race of its own.
TEST_F(ConnectionTab, ARaceNameEditTakesEffectWhenFinished) {
  auto tab = make_tab();
  // Port 0 is accepted and binds, so the test needs no free-port lookup.
  tab->server_input()->setText("127.0.0.1:0");
  tab->server_ais_input()->setText("127.0.0.1:0");
  tab->file_name_input()->setText("A1");
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  for (const char* typed : {"B", "B1"}) {
    tab->file_name_input()->setText(typed);
    // While connected, typing alone leaves the race as A1.
    EXPECT_EQ(tab->get_race_id(), "A1") << typed;
  }
  emit tab->file_name_input()->editingFinished();
  EXPECT_EQ(tab->get_race_id(), "B1");
  emit tab->file_name_input()->editingFinished();  // nothing changed: nothing said
  tab->flush_pending();
  const auto lines = console_lines(tab->nmea_console());
  // The second editingFinished had nothing new, so the rename line appears exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "📝 Race renamed to B1"), 1) << tab->nmea_console()->toPlainText().toStdString();
  tab->toggle_connection();
  // Disconnected, the field is the race of the next Connect as it is typed.
  tab->file_name_input()->setText("C");
  EXPECT_EQ(tab->get_race_id(), "C");
}

TEST_F(ConnectionTab, RecordsARaceOverLoopbackEndToEnd) {
  // Turned on so the boat-data parquet table is written too. TearDown turns it off again.
  StorageRouterImpl::set_data_saving_enabled(true);
  auto tab = make_tab();
  const int nmea_port = free_udp_port(), ais_port = free_udp_port();
  tab->server_input()->setText(QString("127.0.0.1:%1").arg(nmea_port));
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(ais_port));
  tab->file_name_input()->setText("race_A");
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  // Only the NMEA receiver fires connection_established. The AIS receiver adds no event.
  EXPECT_EQ(events, std::vector<std::string>{"established UDP 127.0.0.1 " + std::to_string(nmea_port)});

  // A 127-character sentence with no checksum, which is logged in full but never echoed to the
  // console.
  const std::string long_text = std::string("$IIXXX,") + std::string(120, '1');
  for (const char* s : {kVHW, kVWT, kGLL}) send_udp(nmea_port, s);
  send_udp(nmea_port, "$GPZZZ,1,2*00");
  send_udp(nmea_port, long_text);
  for (const char* s : {kAIS1, kAIS5a, kAIS5b}) send_udp(ais_port, s);
  // Five data_received calls are expected: three decoded records and two undecoded texts, with the
  // AIS sentences adding none. Waiting for the last AIS fragment on its console makes sure AIS
  // handling has finished too.
  ASSERT_TRUE(wait_for(*tab, [&] { return received.size() == 5 && has_line(tab->ais_console(), std::string("📡 ") + kAIS5b); }))
      << received.size() << "\n" << tab->nmea_console()->toPlainText().toStdString() << "\n"
      << tab->ais_console()->toPlainText().toStdString();

  // Disconnect runs before any file check, because tables and log trailers are complete only once
  // it returns.
  tab->toggle_connection();
  tab->flush_pending();
  EXPECT_FALSE(tab->is_connected());
  EXPECT_EQ(events.back(), "closed");

  // Events: records in arrival order, texts for what did not decode.
  ASSERT_EQ(received.size(), 5u);
  const Record vhw = std::get<Record>(received[0]);
  EXPECT_EQ(vhw.column_names(), (std::vector<std::string>{"datetime_log", "heading_deg_true", "boat_speed", "code",
                                                          "maneuver_status"}));
  EXPECT_EQ(vhw.get("boat_speed"), Value(6.42));
  EXPECT_EQ(vhw.get("maneuver_status"), Value("inactive"));
  // The VWT angle is 045.0 with L, which comes out as -45, so port side is negative.
  EXPECT_EQ(std::get<Record>(received[1]).get("twa"), Value(-45.0));
  EXPECT_EQ(std::get<Record>(received[2]).get("code"), Value("$GPGLL"));
  EXPECT_EQ(std::get<std::string>(received[3]), "$GPZZZ,1,2*00");
  EXPECT_EQ(std::get<std::string>(received[4]), long_text);

  // Consoles.
  auto nmea = tab->nmea_console();
  for (const std::string& line :
       {std::string("✅ Connected to NMEA UDP server at 127.0.0.1:") + std::to_string(nmea_port),
        std::string("📝 Logging NMEA to race_A.txt"), std::string("📊 Parquet logging enabled"),
        std::string("📡 ") + kVHW, std::string("🔌 NMEA Disconnected.")})
    EXPECT_TRUE(has_line(nmea, line)) << line;
  EXPECT_FALSE(nmea->toPlainText().contains(QString::fromStdString(long_text)));  // not echoed
  EXPECT_TRUE(has_line(tab->ais_console(), "📝 Logging AIS to race_A_ais.txt"));
  EXPECT_TRUE(has_line(tab->ais_console(), "🔌 AIS Disconnected."));

  // Raw logs: a block with header, entries and trailer.
  const std::string log = test::read_file(fs::path(data_dir) / "nmea_logs" / "race_A.txt");
  EXPECT_NE(log.find(std::string(" - ") + kVHW), std::string::npos);
  EXPECT_NE(log.find(long_text), std::string::npos);
  const std::string ais_log = test::read_file(fs::path(data_dir) / "nmea_logs" / "race_A_ais.txt");
  EXPECT_NE(ais_log.find(kAIS5b), std::string::npos);
  // A raw log block of header, entries and trailer spans at least seven lines.
  EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 7);

  // Parquet: boat data, positions and AIS tables of the race, written by the time Disconnect ends.
  auto boat = table("parquet/data_boat/race_A/nmea_data_parsed.parquet");
  ASSERT_TRUE(boat);
  // VHW and VWT give two boat rows. GLL goes to the position table instead.
  EXPECT_EQ(boat->num_rows(), 2u);
  EXPECT_EQ(boat->at(0, "code"), Value("$IIVHW"));
  auto pos = table("parquet/data_pos/race_A/nmea_data_parsed.parquet");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->num_rows(), 1u);
  // 4916.45 N is 49 degrees and 16.45 minutes, so 49 + 16.45/60 = 49.274166.
  EXPECT_NEAR(pos->at(0, "latitude").as_double(), 49.274166, 1e-5);
  auto positions = table("parquet/data_ais/race_A/position_boats.parquet");
  ASSERT_TRUE(positions);
  EXPECT_EQ(positions->num_rows(), 1u);
  auto meta = table("parquet/data_ais/race_A/metadata_boats.parquet");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->num_rows(), 1u);
  // The two fragments were joined into one type-5 metadata row.
  EXPECT_EQ(meta->at(0, "message_type"), Value(std::int64_t{5}));
}

// A TCP multiplexer in the NMEA field: the same recording, and the console says when the
// multiplexer goes away and comes back while the button stays green.
TEST_F(ConnectionTab, RecordsFromATcpMultiplexerAndSaysWhenItGoesAndComesBack) {
  test::TcpTestServer server;
  auto tab = make_tab();
  const QString address = QString("tcp://127.0.0.1:%1").arg(server.port());
  tab->server_input()->setText(address);
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(free_udp_port()));
  tab->file_name_input()->setText("race_T");
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  EXPECT_EQ(events, std::vector<std::string>{"established TCP 127.0.0.1 " + std::to_string(server.port())});
  // The client connects during Connect, so accept can only succeed after toggle_connection.
  ASSERT_TRUE(server.accept_client());
  // One sentence ends in CRLF and the other in LF, and both must be split into records.
  ASSERT_TRUE(server.send_all(std::string(kVHW) + "\r\n" + kVWT + "\n"));
  ASSERT_TRUE(wait_for(*tab, [&] { return received.size() == 2; }));

  // Closing the client must not disconnect the tab. It reports the loss, keeps the button on and
  // retries.
  server.close_client();
  ASSERT_TRUE(wait_for(*tab, [&] {
    return has_line(tab->nmea_console(), "⚠️ NMEA source lost: the server closed the connection, retrying");
  })) << tab->nmea_console()->toPlainText().toStdString();
  EXPECT_TRUE(tab->is_connected());
  ASSERT_TRUE(server.accept_client());
  // "Back" appears only after the retry reaches the re-accepted client. Data sent before that
  // could be lost.
  ASSERT_TRUE(wait_for(*tab, [&] { return has_line(tab->nmea_console(), "✅ NMEA source back: " + address.toStdString()); }));
  ASSERT_TRUE(server.send_all(std::string(kGLL) + "\r\n"));
  ASSERT_TRUE(wait_for(*tab, [&] { return received.size() == 3; }));
  tab->toggle_connection();
  tab->flush_pending();
  EXPECT_TRUE(has_line(tab->nmea_console(), "✅ Connected to NMEA TCP server at 127.0.0.1:" + std::to_string(server.port())));
  EXPECT_TRUE(has_line(tab->nmea_console(), "🔌 NMEA Disconnected."));
  const std::string log = test::read_file(fs::path(data_dir) / "nmea_logs" / "race_T.txt");
  // Loss and return are also written into the raw log as " # " notes among the sentences.
  EXPECT_NE(log.find(" # NMEA source lost: the server closed the connection"), std::string::npos) << log;
  EXPECT_NE(log.find(" # NMEA source back: " + address.toStdString()), std::string::npos) << log;
}

TEST_F(ConnectionTab, WithSavingOffOnlyPositionsAndAisAreStored) {
  auto tab = make_tab();
  const int nmea_port = free_udp_port(), ais_port = free_udp_port();
  tab->server_input()->setText(QString("127.0.0.1:%1").arg(nmea_port));
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(ais_port));
  tab->file_name_input()->setText("race_off");
  tab->toggle_connection();
  ASSERT_TRUE(tab->is_connected());
  send_udp(nmea_port, kVHW);
  send_udp(nmea_port, kGLL);
  send_udp(ais_port, kAIS1);
  ASSERT_TRUE(wait_for(*tab, [&] { return received.size() == 2 && has_line(tab->ais_console(), std::string("📡 ") + kAIS1); }));
  tab->toggle_connection();
  // The record is still passed to callbacks even though its table is not saved.
  EXPECT_EQ(std::get<Record>(received[0]).get("code"), Value("$IIVHW"));  // announced all the same
  EXPECT_FALSE(fs::exists(fs::path(data_dir) / "parquet/data_boat/race_off/nmea_data_parsed.parquet"));
  EXPECT_TRUE(table("parquet/data_pos/race_off/nmea_data_parsed.parquet"));
  EXPECT_TRUE(table("parquet/data_ais/race_off/position_boats.parquet"));
}

TEST_F(ConnectionTab, HalfBoundConnectIsTakenDownAgain) {
  auto tab = make_tab();
  // Hold the NMEA port so that only the AIS receiver can bind.
  const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &len);
  const int nmea_port = ntohs(a.sin_port), ais_port = free_udp_port();
  tab->server_input()->setText(QString("127.0.0.1:%1").arg(nmea_port));
  tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(ais_port));
  tab->file_name_input()->setText("race_half");
  // The NMEA bind fails while the AIS bind succeeds, so the tab must undo the half connection.
  tab->toggle_connection();
  tab->flush_pending();
  ::close(blocker);
  EXPECT_FALSE(tab->is_connected());
  EXPECT_TRUE(has_line(tab->nmea_console(), "❌ NMEA UDP connection failed"));
  EXPECT_TRUE(has_line(tab->ais_console(), std::string("✅ Connected to AIS UDP server at 127.0.0.1:") + std::to_string(ais_port)));
  // A failed Connect reports no established event, even though AIS bound for a while.
  EXPECT_TRUE(events.empty());
  // The AIS receiver that bound was stopped again: its port is free for a fresh Connect.
  tab->toggle_connection();
  EXPECT_TRUE(tab->is_connected());
  tab->toggle_connection();
  const std::string log = test::read_file(fs::path(data_dir) / "nmea_logs" / "race_half.txt");
  // The half connection's log block was closed (trailer) before the next one started.
  const std::regex blocks("Started at [^\n]*\n-+\n-+\nNMEA Log - Ended at [^\n]*\nNMEA Log - Started at");
  EXPECT_TRUE(std::regex_search(log, blocks)) << log;
}

// A console keeps up with a flood by showing the newest lines of each tick after one line that
// says how many it skipped; an ordinary tick shows every line in order.
TEST(ConsoleViewTest, ATickOfAFloodShowsItsNewestLinesAndSaysHowManyWereSkipped) {
  // At most this many lines are shown per flush. The cases cover under, at, one over and far over
  // the cap.
  const std::size_t cap = ConsoleView::kMaxLinesPerTick;
  struct Case {
    std::size_t posted;
    std::size_t skipped;
  } cases[] = {{3, 0}, {cap, 0}, {cap + 1, 1}, {20 * cap, 19 * cap}};
  for (const Case& c : cases) {
    ConsoleView view;
    for (std::size_t i = 0; i < c.posted; ++i) view.post_line("📡 line " + std::to_string(i));
    view.flush_pending();
    const auto lines = console_lines(&view);
    std::vector<std::string> expected;
    if (c.skipped) {
      // The rate is the lines per tick times the ticks per second, so for example a cap of 50 with
      // a 100 ms interval would print 500.
      expected.push_back("⏩ " + std::to_string(c.skipped) + " lines not shown: more than " +
                         std::to_string(cap * 1000 / ConsoleView::kFlushIntervalMs) + " a second arrive");
    }
    // The shown lines are the newest cap lines, still in posting order.
    for (std::size_t i = c.skipped; i < c.posted; ++i) expected.push_back("📡 line " + std::to_string(i));
    EXPECT_EQ(lines, expected) << c.posted << " lines posted";
  }
}

// Past its limit the console drops its oldest lines and keeps the newest, in order.
TEST(ConsoleViewTest, AFullConsoleKeepsItsNewestLines) {
  // The second constructor argument limits the console to 100 lines.
  ConsoleView view(nullptr, 100);
  for (int tick = 0; tick < 7; ++tick) {
    for (int i = 0; i < 50; ++i) view.post_line("line " + std::to_string(tick * 50 + i));
    view.flush_pending();
  }
  const auto lines = console_lines(&view);
  // Trimming may leave up to ten lines over the limit, but never fewer than the limit.
  ASSERT_GE(lines.size(), 100u);
  ASSERT_LE(lines.size(), 110u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "line " + std::to_string(350 - lines.size() + i));
}

}  // namespace
}  // namespace skv::ui
