/*
 * Tests the parameters tab: its fields filled from config.json, each save path with its warning
 * and success boxes, the event callbacks it fires, the real-time grid layout editor, and the
 * traffic alert limits. The fixture builds each tab on a freshly written config file and records
 * the named events the tab raises. test::RecordedBoxes captures the message boxes a call would
 * show, so each case can compare them in order. Assertions read config.json back from disk after
 * each save, so they check what was written rather than what the tab holds.
 */
#include "ui/tabs/parameters_ui_impl.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

#include "config/path_manager_impl.h"
#include "core/json_file.h"
#include "ui/main_ui_impl.h"
#include "qt_test_env.h"
#include "test_support.h"
#include "traffic/traffic_tracker.h"

namespace skv::ui {
namespace {

namespace fs = std::filesystem;

using Boxes = std::vector<std::pair<QString, QString>>;

// Flattens recorded boxes to (title, text) pairs so a whole sequence compares with one vector
// equality; the box kind is dropped.
Boxes titles_and_texts(const test::RecordedBoxes& r) {
  Boxes out;
  for (const auto& b : r.boxes) out.emplace_back(b.title, b.text);
  return out;
}

class ParametersUITest : public ::testing::Test {
 protected:
  // A tab on a fresh data folder holding config.json with this text.
  std::unique_ptr<ParametersUIImpl> make(const std::string& json = "{}") {
    // Each call rewrites the config under the same temp root and replaces cfg and pm, so a second
    // make in one test starts from the new text.
    cfg = test::make_config(root, json);
    pm = std::make_shared<PathManagerImpl>(cfg);
    auto tab = std::make_unique<ParametersUIImpl>(nullptr, services());
    // Every save event the tab raises is logged as "name=value", its first argument shown as an
    // integer or a string; this gives the order and content of the events.
    for (const char* e : {"mmsi_saved", "nom_bateau_saved", "default_server_saved", "default_server_ais_saved"}) {
      tab->register_callback(e, [this, e](const EventArgs& args) {
        // at(0) throws on an empty argument list, and std::get throws if the argument is neither
        // an int64 nor a string.
        std::string v = std::holds_alternative<std::int64_t>(args.at(0)) ? std::to_string(std::get<std::int64_t>(args[0]))
                                                                         : std::get<std::string>(args[0]);
        events.push_back(std::string(e) + "=" + v);
      });
    }
    return tab;
  }
  // Re-read from disk on each call, so it always shows the latest write.
  Json file() const { return read_json_file(cfg); }
  // Uses the latest pm; the tracker is the one shared instance, so settings a tab pushes remain
  // visible through the fixture.
  ServiceSet services() const {
    ServiceSet s;
    s.paths = pm;
    s.traffic = tracker;
    return s;
  }

  test::TempDir root;
  std::string cfg;
  std::shared_ptr<PathManagerImpl> pm;
  // Built once per test and not replaced by make, so a new tab in the same test works on the same
  // tracker.
  std::shared_ptr<traffic::TrafficTracker> tracker = std::make_shared<traffic::TrafficTracker>();
  std::vector<std::string> events;
};

TEST_F(ParametersUITest, FieldsStartFromTheConfiguration) {
  auto tab = make(R"({"mmsi": 227006760, "nom_bateau": "Aurore", "udp": {"defaultHost": "10.0.0.5", "defaultPort": 10110}})");
  EXPECT_EQ(tab->mmsi_input()->text(), "227006760");
  EXPECT_EQ(tab->boat_name_input()->text(), "Aurore");
  EXPECT_EQ(tab->server_input()->text(), "10.0.0.5:10110");
  // No AIS-specific keys in the file, so the AIS field shows the UDP defaultHost:defaultPort pair.
  EXPECT_EQ(tab->server_ais_input()->text(), "10.0.0.5:10110");  // AIS falls back to the NMEA defaults
  // Building the tab creates the tiles folder under the data directory.
  EXPECT_TRUE(fs::is_directory(fs::path(pm->get_data_dir()) / "maps" / "tiles"));

  auto bare = make("{}");
  EXPECT_EQ(bare->mmsi_input()->text(), "0");
  EXPECT_EQ(bare->boat_name_input()->text(), "");
  EXPECT_EQ(bare->server_input()->text(), "255.255.255.255:1024");
  EXPECT_EQ(bare->server_ais_input()->text(), "255.255.255.255:1024");

  // With no path service at all the tab still shows the broadcast default.
  ParametersUIImpl without(nullptr, ServiceSet{});
  EXPECT_EQ(without.server_input()->text(), "255.255.255.255:1024");
}

TEST_F(ParametersUITest, SaveAllCases) {
  const std::pair<QString, QString> saved{"Parameters Saved", "Parameters have been saved successfully."};
  const std::pair<QString, QString> bad_nmea{
      "Invalid Server", "Default server (NMEA) must be in the form IP:port, e.g. 255.255.255.255:1024"};
  const std::pair<QString, QString> bad_ais{
      "Invalid Server", "Default server (AIS) must be in the form IP:port, e.g. 255.255.255.255:1025"};
  struct Case {
    const char* what;
    QString mmsi, name, server, server_ais;
    Boxes boxes;
    std::vector<std::string> events;
    Json expected;  // keys that must hold these values afterwards (others untouched)
  };
  // A success box follows the warnings when at least one field was stored, as in the NMEA case
  // where MMSI and name fail but the server is saved; with nothing stored only the warnings
  // appear.
  const std::vector<Case> cases = {
      {"nine digits with blanks, a name, empty servers skipped", " 227006760 ", "Aurore", "", "",
       {saved}, {"mmsi_saved=227006760", "nom_bateau_saved=Aurore"},
       {{"mmsi", 227006760}, {"nom_bateau", "Aurore"}}},
      {"digits and a letter: the name is still stored", "12345a", "Aurore", "", "",
       {{"Invalid MMSI", "MMSI must be a valid number."}, saved}, {"nom_bateau_saved=Aurore"},
       {{"mmsi", 1}, {"nom_bateau", "Aurore"}}},
      {"everything empty: warnings only", "", "  ", "", "",
       {{"Invalid MMSI", "MMSI cannot be empty."}, {"Invalid Boat Name", "Boat name cannot be empty."}}, {},
       {{"mmsi", 1}}},
      {"negative and long numbers are stored as typed", "-12345678901", "B", "", "", {saved},
       {"mmsi_saved=-12345678901", "nom_bateau_saved=B"}, {{"mmsi", -12345678901LL}}},
      {"NMEA server split at the colon", "", "", " 192.168.1.10:10110 ", "",
       {{"Invalid MMSI", "MMSI cannot be empty."}, {"Invalid Boat Name", "Boat name cannot be empty."}, saved},
       {"default_server_saved=192.168.1.10:10110"},
       {{"udp", {{"defaultHost", "192.168.1.10"}, {"defaultPort", 10110}}}}},
      {"two colons: split at the last, port out of range stored", "1", "B", "fe80::1:70000", "10.0.0.1 : 10111",
       {saved}, {"mmsi_saved=1", "nom_bateau_saved=B", "default_server_saved=fe80::1:70000",
                 "default_server_ais_saved=10.0.0.1 : 10111"},
       {{"udp", {{"defaultHost", "fe80::1"}, {"defaultPort", 70000}, {"defaultHostAIS", "10.0.0.1"},
                 {"defaultPortAIS", 10111}}}}},
      {"no colon, a port that is not a number", "1", "B", "192.168.1.10", "10.0.0.1:port", {bad_nmea, bad_ais, saved},
       {"mmsi_saved=1", "nom_bateau_saved=B"}, {{"udp", {{"keep", true}}}}},
  };
  // Every case gets a fresh tab on the same starting file, holding mmsi 1 and a udp.keep marker,
  // so a refused field visibly leaves its old value in place.
  for (const Case& c : cases) {
    events.clear();
    auto tab = make(R"({"mmsi": 1, "udp": {"keep": true}, "ui": {"real_time_grid_layout": []}})");
    tab->mmsi_input()->setText(c.mmsi);
    tab->boat_name_input()->setText(c.name);
    tab->server_input()->setText(c.server);
    tab->server_ais_input()->setText(c.server_ais);
    test::RecordedBoxes boxes;
    tab->save_all();
    EXPECT_EQ(titles_and_texts(boxes), c.boxes) << c.what;
    EXPECT_EQ(events, c.events) << c.what;
    const Json after = file();
    // Nested objects are checked key by key, so udp.keep surviving shows that a rejected server
    // text wrote nothing into the udp section.
    for (const auto& [key, value] : c.expected.items()) {
      if (value.is_object()) {
        for (const auto& [k, v] : value.items()) EXPECT_EQ(after[key][k], v) << c.what << " " << key << "." << k;
      } else {
        EXPECT_EQ(after[key], value) << c.what << " " << key;
      }
    }
    // Saving merges into the file: an unrelated ui key survives every case.
    EXPECT_TRUE(after["ui"].contains("real_time_grid_layout")) << c.what;  // other keys survive
  }
}

// TCP and serial defaults are kept whole beside the UDP pair (which older files and versions
// read); saving a UDP default again takes them back.
TEST_F(ParametersUITest, StreamSourcesAreStoredWholeAndAUdpSaveTakesThemBack) {
  // The UDP pair in the file must stay as it is when TCP and serial sources are saved.
  auto tab = make(R"({"mmsi": 1, "nom_bateau": "B", "udp": {"defaultHost": "10.0.0.5", "defaultPort": 2000}})");
  // Surrounding blanks are trimmed before the text is stored and sent with the event.
  tab->server_input()->setText(" tcp://192.168.1.1:10110 ");
  tab->server_ais_input()->setText("serial:/dev/ttyUSB1@38400");
  {
    test::RecordedBoxes boxes;
    tab->save_all();
    EXPECT_EQ(titles_and_texts(boxes), (Boxes{{"Parameters Saved", "Parameters have been saved successfully."}}));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"mmsi_saved=1", "nom_bateau_saved=B",
                                              "default_server_saved=tcp://192.168.1.1:10110",
                                              "default_server_ais_saved=serial:/dev/ttyUSB1@38400"}));
  // Non-UDP sources go to defaultSource and defaultSourceAIS inside the udp section, beside the
  // old host and port keys.
  Json udp = file()["udp"];
  EXPECT_EQ(udp["defaultSource"], "tcp://192.168.1.1:10110");
  EXPECT_EQ(udp["defaultSourceAIS"], "serial:/dev/ttyUSB1@38400");
  EXPECT_EQ(udp["defaultHost"], "10.0.0.5");  // untouched
  EXPECT_EQ(udp["defaultPort"], 2000);
  // A new tab on the file shows them.
  auto again = make(file().dump());
  EXPECT_EQ(again->server_input()->text(), "tcp://192.168.1.1:10110");
  EXPECT_EQ(again->server_ais_input()->text(), "serial:/dev/ttyUSB1@38400");

  again->server_input()->setText("udp://10.0.0.9:2001");
  // A tcp source without a port is refused, with a message that lists the accepted forms.
  again->server_ais_input()->setText("tcp://gateway");
  test::RecordedBoxes boxes;
  again->save_all();
  EXPECT_EQ(titles_and_texts(boxes),
            (Boxes{{"Invalid Server",
                    "Default server (AIS): the port is missing (a TCP source is written tcp://host:port). Accepted: "
                    "host:port or udp://host:port (UDP), tcp://host:port, serial:DEVICE[@BAUD]"},
                   {"Parameters Saved", "Parameters have been saved successfully."}}));
  udp = file()["udp"];
  // A UDP save removes defaultSource, so the host and port pair becomes the active default again.
  EXPECT_FALSE(udp.contains("defaultSource"));
  EXPECT_EQ(udp["defaultHost"], "10.0.0.9");
  EXPECT_EQ(udp["defaultPort"], 2001);
  EXPECT_EQ(udp["defaultSourceAIS"], "serial:/dev/ttyUSB1@38400");  // the refused AIS text changed nothing
  // The hint label is found by its object name "source_hint".
  const QLabel* hint = again->get_widget()->findChild<QLabel*>("source_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "UDP host:port · tcp://host:port · serial:/dev/ttyUSB0@38400");
}

// Replacing config.json with a non-empty folder makes every write fail while the path still
// exists.
TEST_F(ParametersUITest, FailedConfigWriteIsReportedAndTheSaveGoesOn) {
  auto tab = make("{}");
  // config.json turned into a folder: every write of it fails.
  fs::remove(cfg);
  fs::create_directories(fs::path(cfg) / "blocker");
  tab->mmsi_input()->setText("123");
  tab->boat_name_input()->setText("Aurore");
  tab->server_input()->setText("1.2.3.4:5");
  tab->server_ais_input()->setText("");
  test::RecordedBoxes boxes;
  tab->save_all();
  // Three failures in order: MMSI, boat name, then the NMEA server; the empty AIS field is
  // skipped, and no success box follows.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].title, "Save failed");
  EXPECT_TRUE(boxes.boxes[0].text.startsWith("Error saving configuration: ")) << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(boxes.boxes[1].title, "Save failed");
  EXPECT_EQ(boxes.boxes[2].title, "Invalid Server");
  // No event fires, so listeners only hear about values that were written.
  EXPECT_TRUE(events.empty());
}

TEST_F(ParametersUITest, FailingServerListenerReportsInvalidServerAfterStoring) {
  auto tab = make("{}");
  // The throwing listener replaces the recording one for this event; the exception is caught and
  // shown as a server error.
  tab->register_callback("default_server_saved", [](const EventArgs&) { throw std::runtime_error("listener"); });
  tab->mmsi_input()->setText("");
  tab->boat_name_input()->setText("");
  tab->server_input()->setText("1.2.3.4:5");
  tab->server_ais_input()->setText("");
  test::RecordedBoxes boxes;
  tab->save_all();
  // Stored, but reported as not saved: no success box follows.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[2].title, "Invalid Server");
  // The value reached the file before the listener threw.
  EXPECT_EQ(file()["udp"]["defaultHost"], "1.2.3.4");
}

TEST_F(ParametersUITest, DuplicateCheckShowsTheKeysAndRedBorders) {
  auto tab = make("{}");
  EXPECT_TRUE(tab->layout_warning()->isHidden());
  // The default grid holds tws at (0,1), so choosing tws at (0,0) creates exactly one duplicate
  // pair.
  tab->layout_cell(0, 0)->setCurrentIndex(tab->layout_cell(0, 0)->findData("tws"));  // (0,1) is tws already
  EXPECT_FALSE(tab->layout_warning()->isHidden());
  EXPECT_EQ(tab->layout_warning()->text(), QString::fromUtf8("⚠️ Some metrics are duplicated: tws"));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      // Only the two clashing cells carry the duplicate property and the red border colour.
      const bool red = (r == 0 && (c == 0 || c == 1));
      EXPECT_EQ(tab->layout_cell(r, c)->property("duplicate").toBool(), red) << r << c;
      EXPECT_EQ(tab->layout_cell(r, c)->styleSheet().contains("#e53935"), red) << r << c;
    }
  // Several "(empty)" cells are no duplicates.
  for (int c = 0; c < 3; ++c) tab->layout_cell(0, c)->setCurrentIndex(0);
  // Index 0 is the "(empty)" entry; repeating it across a row counts as no duplicate.
  EXPECT_TRUE(tab->validate_layout_duplicates().empty());
  EXPECT_TRUE(tab->layout_warning()->isHidden());
}

TEST_F(ParametersUITest, SaveLayoutAsksAboutDuplicatesAndNoLeavesTheFile) {
  auto tab = make(R"({"mmsi": 7, "ui": {"theme": "dark"}})");
  // No ui layout in the file, so the grid starts from the default layout.
  EXPECT_EQ(tab->current_layout(), default_realtime_layout());
  // Row 3 becomes bsp, awa, awa; bsp also appears elsewhere in the default grid, so the question
  // lists both names, sorted.
  tab->layout_cell(3, 0)->setCurrentIndex(tab->layout_cell(3, 0)->findData("bsp"));
  tab->layout_cell(3, 2)->setCurrentIndex(tab->layout_cell(3, 2)->findData("awa"));
  const std::string before = test::read_file(cfg);
  {
    test::RecordedBoxes no(QMessageBox::No);
    tab->save_layout();
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(no.boxes[0].title, "Duplicate metrics");
    EXPECT_EQ(no.boxes[0].text, "Some metrics are used in multiple cells:\nawa, bsp\n\nDo you want to save anyway?");
  }
  // Answering No leaves the file byte for byte as it was.
  EXPECT_EQ(test::read_file(cfg), before);

  test::RecordedBoxes yes(QMessageBox::Yes);
  tab->save_layout();
  // Yes gives the question box first, then the success box.
  ASSERT_EQ(yes.boxes.size(), 2u);
  EXPECT_EQ(yes.boxes[1].title, "Layout Saved");
  EXPECT_EQ(yes.boxes[1].text,
            "Real-time data layout has been saved to config.json. It will apply next time the Navigation tab is built.");
  const Json after = file();
  EXPECT_EQ(after["mmsi"], 7);
  EXPECT_EQ(after["ui"]["theme"], "dark");
  // The saved grid is written into ui.real_time_grid_layout while the other ui keys and the
  // top-level keys stay.
  EXPECT_EQ(after["ui"]["real_time_grid_layout"][3], Json::array({"bsp", "awa", "awa"}));
  // A new tab reads the saved grid back.
  EXPECT_EQ(ParametersUIImpl(nullptr, services()).current_layout(), tab->current_layout());
}

TEST_F(ParametersUITest, ResetRestoresTheDefaultWithoutSavingAndWriteFailureIsShown) {
  // A stored grid with repeated metrics shows the warning as soon as the tab is built.
  auto tab = make(R"({"ui": {"real_time_grid_layout": [["awa","awa","awa"],["sog","sog","sog"],["cog","twd","empty"],["empty","empty","empty"]]}})");
  EXPECT_FALSE(tab->layout_warning()->isHidden());
  const std::string before = test::read_file(cfg);
  // Reset only changes the editor: the file stays unchanged until save_layout.
  tab->reset_layout_to_default();
  EXPECT_EQ(tab->current_layout(), default_realtime_layout());
  EXPECT_TRUE(tab->layout_warning()->isHidden());
  EXPECT_EQ(test::read_file(cfg), before);

  fs::remove(cfg);
  fs::create_directories(fs::path(cfg) / "blocker");
  test::RecordedBoxes boxes;
  tab->save_layout();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Save failed");
  // A failed layout write gives a single box and no question, since the default grid has no
  // duplicates.
  EXPECT_TRUE(boxes.boxes[0].text.startsWith("Could not save layout: "));
}

TEST_F(ParametersUITest, LayoutSectionHiddenIdentityStillWorks) {
  auto tab = make("{}");
  // Hiding the layout section does not affect the identity fields, which still save.
  tab->set_realtime_layout_visible(false);
  EXPECT_TRUE(tab->layout_section()->isHidden());
  tab->set_realtime_layout_visible(true);
  EXPECT_FALSE(tab->layout_section()->isHidden());
  tab->set_realtime_layout_visible(false);
  tab->boat_name_input()->setText("Aurore");
  test::RecordedBoxes boxes;
  EXPECT_TRUE(tab->save_nom_bateau());
  EXPECT_EQ(file()["nom_bateau"], "Aurore");
}

TEST_F(ParametersUITest, MainWindowShowsTheEditorOnlyWithTheNavigationTab) {
  const std::string config = test::make_config(root);
  // Of the three packs only pack1 hides the layout editor; the tab always sits second from the
  // end.
  for (const char* pack : {"pack1", "pack2", "pack3"}) {
    MainUIImpl ui(config, std::string(pack));
    ASSERT_NE(ui.parameters_ui(), nullptr);
    EXPECT_EQ(ui.parameters_ui()->layout_section()->isHidden(), std::string(pack) == "pack1") << pack;
    EXPECT_EQ(ui.tab_widget()->indexOf(ui.parameters_ui()->get_widget()),
              ui.tab_widget()->count() - 2) << pack;  // just before Manage Races
  }
}

TEST_F(ParametersUITest, TrafficAlertLimitsValidatedStoredAndAppliedLive) {
  // With no tcpa_alert_min in the file the field shows 12; cpa comes from the file.
  auto tab = make(R"({"ais": {"cpa_alert_nm": 0.3, "other": 1}})");
  EXPECT_EQ(tab->cpa_alert_input()->text(), "0.3");
  EXPECT_EQ(tab->tcpa_alert_input()->text(), "12");
  const QString bad_cpa = "CPA alert must be a number of nautical miles, 0 or more.";
  const QString bad_tcpa = "TCPA alert must be a number of minutes, 0 or more.";
  struct Case {
    const char* cpa;
    const char* tcpa;
    QString box;  // the warning, or the text of the success box
    double stored_cpa, stored_tcpa;  // in config.json and the tracker afterwards
  };
  // A comma works as a decimal point; empty, negative, non-numeric, infinite and NaN inputs are
  // refused. After a refusal the file and the tracker keep the last accepted pair, 1.5 and 20.
  const Case cases[] = {
      {" 0.25 ", "8", "A vessel alerts when it will pass closer than 0.25 nm within 8 min.", 0.25, 8},
      {"1,5", "20", "A vessel alerts when it will pass closer than 1.5 nm within 20 min.", 1.5, 20},
      {"abc", "8", bad_cpa, 1.5, 20},
      {"-1", "8", bad_cpa, 1.5, 20},
      {"inf", "8", bad_cpa, 1.5, 20},
      {"nan", "8", bad_cpa, 1.5, 20},
      {"", "8", bad_cpa, 1.5, 20},
      {"0.5", "", bad_tcpa, 1.5, 20},
      {"0.5", "-3", bad_tcpa, 1.5, 20},
      {"0", "0", "A vessel alerts when it will pass closer than 0 nm within 0 min.", 0, 0},  // alerts off
  };
  for (const Case& c : cases) {
    tab->cpa_alert_input()->setText(c.cpa);
    tab->tcpa_alert_input()->setText(c.tcpa);
    test::RecordedBoxes boxes;
    // Each call shows exactly one box: the success text, or the warning for the first refused
    // field.
    const bool valid = c.box != bad_cpa && c.box != bad_tcpa;
    EXPECT_EQ(tab->save_traffic_alerts(), valid) << c.cpa << " " << c.tcpa;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.cpa << " " << c.tcpa;
    EXPECT_EQ(boxes.boxes[0].title, valid ? "Traffic Alerts Saved" : "Invalid Alert Limit") << c.cpa;
    EXPECT_EQ(boxes.boxes[0].text, c.box) << c.cpa << " " << c.tcpa;
    EXPECT_EQ(file()["ais"]["cpa_alert_nm"], c.stored_cpa) << c.cpa;
    EXPECT_EQ(file()["ais"]["tcpa_alert_min"], c.stored_tcpa) << c.cpa;
    // The tracker receives the new limits as soon as they are saved, with no restart.
    EXPECT_EQ(tracker->settings().cpa_alert_nm, c.stored_cpa) << c.cpa;
    EXPECT_EQ(tracker->settings().tcpa_alert_min, c.stored_tcpa) << c.cpa;
  }
  // The ais section is merged, not replaced.
  EXPECT_EQ(file()["ais"]["other"], 1);  // the section's other keys stay

  // The own MMSI reaches the tracker too: the own vessel is never a target.
  tab->mmsi_input()->setText("227000099");
  // The MMSI save also updates the tracker's own_mmsi, while the alert limits from the last case
  // (0 and 0) stay.
  EXPECT_TRUE(tab->save_mmsi());
  EXPECT_EQ(tracker->settings().own_mmsi, 227000099);
  EXPECT_EQ(tracker->settings().cpa_alert_nm, 0);
}

TEST_F(ParametersUITest, ConfigRoundTrip) {
  auto tab = make("{}");
  // set_config fills the fields without writing config.json.
  tab->set_config(Json::parse(R"({"mmsi": 227006760, "nom_bateau": "Été", "default_server": "10.0.0.1:2000"})"));
  EXPECT_EQ(tab->mmsi_input()->text(), "227006760");
  EXPECT_EQ(tab->boat_name_input()->text(), QString::fromUtf8("Été"));
  EXPECT_EQ(tab->get_config(), Json::parse(R"({"mmsi": 227006760, "nom_bateau": "Été", "default_server": "10.0.0.1:2000"})"));
  // An empty object or a non-object leaves the fields as they were.
  tab->set_config(Json::object());
  tab->set_config(Json::array());
  EXPECT_EQ(tab->server_input()->text(), "10.0.0.1:2000");
  tab->mmsi_input()->setText("abc");
  tab->boat_name_input()->setText("");
  // get_config leaves out a non-numeric MMSI and an empty boat name, and keeps the server.
  EXPECT_EQ(tab->get_config(), Json::parse(R"({"default_server": "10.0.0.1:2000"})"));
  EXPECT_FALSE(file().contains("mmsi"));  // nothing stored by set_config
}

}  // namespace
}  // namespace skv::ui
