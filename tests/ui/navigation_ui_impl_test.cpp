/*
 * Tests the Navigation tab: its layout, the real-time cells it computes from records (smoothing
 * windows, target speed and percent of target from a polar), the five-minute percent history and
 * the graph that draws it, the AIS positions table, the data-saving switch, and runs through the
 * whole main window. FakePolar, FakeSails and FakeAisManager answer the tab's queries with values
 * the tests set and record what they were asked. The NavigationTab fixture puts them into a
 * ServiceSet, builds tabs whose clock reads the fixture's `now`, and feeds records through
 * update_real_time_data. Results are read back from value_label texts, from the fields the tab
 * adds to the record, and from live_state's history.
 */
#include "ui/tabs/navigation_ui_impl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QTabWidget>

#include <map>

#include "ais/fake_ais_inventory.h"
#include "core/console.h"
#include "core/logging_setup.h"
#include "polar/polar_manager_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "storage/storage_router_impl.h"
#include "config/path_manager_impl.h"
#include "services/recording_session_factory.h"
#include "test_support.h"
#include "ui/folder_services.h"
#include "ais/ais_impl.h"
#include "ais/ais_inventory_interface.h"
#include "polar/polar_manager_impl.h"
#include "storage/parquet_io.h"
#include "ui/tabs/ais_manager_ui_interface.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "ui/charts/cartesian_axes.h"
#include "ui/charts/percent_target_renderer.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"
#include "udp_test_support.h"

namespace skv::ui {
namespace {

// Target speeds per configuration; any other configuration has no polar (0.0), as the real
// manager answers. Remembers the last query.
class FakePolar : public PolarManagerInterface {
 public:
  // Target speed returned per configuration name; tests change it between feeds to steer the
  // percent.
  std::map<std::string, double> targets;
  // Counts every lookup, so a test can show the polar is not asked before twa, tws and boat speed
  // are all known.
  int calls = 0;
  double last_twa = 0, last_tws = 0;
  std::string last_configuration;

  // Remembers the arguments first, so a test can check which twa, tws and configuration the tab
  // asked for even when the answer is 0.0.
  double calculate_target_speed(double twa, double tws, const std::string& configuration) override {
    ++calls;
    last_twa = twa;
    last_tws = tws;
    last_configuration = configuration;
    const auto it = targets.find(configuration);
    return it == targets.end() ? 0.0 : it->second;
  }
  RecordTable read_sailing_data() override { return {}; }
  RecordTable create_polar_data(const RecordTable*, const std::optional<std::string>&, bool, const Value&,
                                const Value&) override {
    return {};
  }
  RecordTable read_polar_data(const std::optional<std::string>&) override { return {}; }
  std::vector<std::string> get_sail_configurations(const std::optional<std::string>&) override { return {}; }
  std::vector<double> get_tws_bins(const std::optional<std::string>&) override { return {}; }
  polar::PolarFigure create_polar_plot_figure(const polar::SailSelection&, const std::optional<std::string>&,
                                              const std::optional<std::vector<double>>&,
                                              const std::map<std::string, std::string>*) override {
    return {};
  }
  bool export_polar_to_excel(const std::vector<std::string>&, const std::optional<std::string>&, bool) override {
    return false;
  }
  bool import_polar_from_excel(const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                               bool) override {
    return false;
  }
  RecordTable get_max_bsp_by_tws_twa(const std::optional<std::string>&) override { return {}; }
  bool export_polar_to_text(const std::string&, const std::string&, char) override { return false; }
  bool import_polar_from_text(const std::string&, const std::string&, bool) override { return false; }
};

// Only the active configuration string matters to the Navigation tab.
class FakeSails : public SailConfigurationManagerInterface {
 public:
  // Returned as the active configuration; tests set it to "maneuver" to put the fake into maneuver
  // mode.
  std::string configuration = "J1+Main";
  bool start_maneuver() override { return false; }
  bool end_maneuver() override { return false; }
  bool toggle_sail(const std::string&) override { return false; }
  bool set_active_sails(const std::vector<std::string>&) override { return false; }
  std::vector<SailInterface*> get_active_sails() const override { return {}; }
  std::string get_active_configuration() const override { return configuration; }
  void set_save_maneuver_times(bool) override {}
  bool save_maneuver_times() const override { return false; }
  // Maneuver mode is tied to the configuration text, so setting "maneuver" changes both answers at
  // once.
  bool in_maneuver_mode() const override { return configuration == "maneuver"; }
  Record get_current_sail_data() const override { return {}; }
  bool save_state() override { return true; }
  bool load_state() override { return true; }
  bool save_active_sails_to_parquet(Timestamp) override { return true; }
  RecordTable load_sail_state_from_parquet() const override { return {}; }
};

// The AIS Manager tab as the Navigation tab sees it: its recorded list and its inventory.
class FakeAisManager : public AISManagerUIInterface {
 public:
  // Ids returned as the selected recorded entries; setting fail makes that call throw "list gone"
  // instead.
  std::vector<std::string> recorded;
  test::FakeAisInventory inventory;
  bool fail = false;
  void setup_ui() override {}
  void update_ui() override {}
  void register_callback(const std::string&, EventCallback) override {}
  QWidget* get_widget() override { return nullptr; }
  void set_enabled(bool) override {}
  bool is_enabled() const override { return true; }
  Json get_config() const override { return Json::object(); }
  void set_config(const Json&) override {}
  void set_active_ais_race_folder(const std::string&) override {}
  void update_map() override {}
  void refresh_ais_positions_and_recorded() override {}
  std::vector<std::string> get_selected_ais_entries() const override { return {}; }
  std::vector<std::string> get_selected_recorded_entries() const override {
    if (fail) throw std::runtime_error("list gone");
    return recorded;
  }
  // The interface's getter is const but returns a non-const pointer, hence the const_cast on the
  // fake's own inventory.
  AISInventoryInterface* get_ais_inventory() const override { return const_cast<test::FakeAisInventory*>(&inventory); }
};

// Builds a time on one fixed day; the fraction of s becomes microseconds, e.g. s = 1.5 gives
// second 1 and 500000 µs.
Timestamp at(int h, int m, double s) {
  return from_civil(CivilTime{2025, 9, 15, h, m, static_cast<int>(s), static_cast<int>((s - static_cast<int>(s)) * 1e6)});
}

class NavigationTab : public ::testing::Test {
 protected:
  // Every test starts with a 6.7 kn target for J1+Main and data saving off, since that switch is
  // static state shared by all tests.
  void SetUp() override {
    polar.targets = {{"J1+Main", 6.7}};
    StorageRouterImpl::set_data_saving_enabled(false);
  }
  // Reset again after each test because the data-saving test turns the static switch on and off.
  void TearDown() override { StorageRouterImpl::set_data_saving_enabled(false); }

  // The fakes as services; with a data folder, the program's path manager on it.
  ServiceSet services(const std::string& data_dir = {}, PolarManagerInterface* polar_manager = nullptr) {
    // Without a data folder no path manager is set, and the tab then uses the default layout.
    ServiceSet s;
    if (!data_dir.empty()) s.paths = std::make_shared<PathManagerImpl>(data_dir + "/config.json");
    // An explicit polar_manager replaces the fixture's FakePolar, as the failing-lookup test
    // needs.
    s.polar_manager = test::unowned(polar_manager ? *polar_manager : polar);
    s.sail_config_manager = test::unowned<SailConfigurationManagerInterface>(sails);
    return s;
  }
  std::unique_ptr<NavigationUIImpl> make_tab(const std::string& data_dir = {}) {
    auto tab = std::make_unique<NavigationUIImpl>(nullptr, services(data_dir));
    // The tab's clock reads `now`, so tests place each history point at the time they choose.
    tab->set_clock([this] { return now; });
    return tab;
  }
  // Passes a record and returns it as the tab left it.
  Record feed(NavigationUIImpl& tab, Record r) {
    // update_real_time_data takes the record by reference and adds computed fields such as
    // target_speed and percent_target_speed, which tests then inspect.
    tab.update_real_time_data(r);
    return r;
  }
  std::string cell(NavigationUIImpl& tab, const std::string& metric) {
    QLabel* l = tab.value_label(metric);
    // A metric with no label yields "<no cell>", so a missing cell fails the comparison instead of
    // dereferencing null.
    return l ? l->text().toStdString() : "<no cell>";
  }

  FakePolar polar;
  FakeSails sails;
  // Start of every test's clock: 10:00:00 on the fixed day.
  Timestamp now = at(10, 0, 0);
  console::Capture quiet;
};

TEST_F(NavigationTab, LayoutOfTheTab) {
  auto tab = make_tab();
  QWidget* w = tab->get_widget();
  EXPECT_EQ(w->findChild<QLabel*>("navigation_title")->text(), "Navigation");
  EXPECT_EQ(w->findChild<QGroupBox*>("ais_data_group")->title(), "AIS Data");
  EXPECT_EQ(w->findChild<QGroupBox*>("realtime_group")->title(), "Real-time Data");
  EXPECT_EQ(w->findChild<QGroupBox*>("percent_graph_group")->title(), "% Target Speed History (Last 5 Minutes)");
  // The Data Saving group exists but is hidden inside the tab.
  EXPECT_TRUE(tab->data_saving_group()->isHidden());
  EXPECT_EQ(tab->data_saving_group()->title(), "Data Saving");

  AISPositionsTableWidget* table = tab->ais_table();
  QStringList headers;
  for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, (QStringList{"Vessel Name", "MMSI", "Speed", "Course", "Heading", "Latitude", "Longitude",
                                  "Last Refresh"}));
  // No AIS Manager tab was passed, so the table has nothing to list.
  EXPECT_EQ(table->rowCount(), 0);  // no AIS Manager tab
  // In a wide window the table stands beside the grid and the graph, at least 400 px high.
  w->resize(1900, 1000);
  w->show();
  QApplication::processEvents();
  // The table's right edge, mapped into the page, lies left of the real-time group, so the two
  // stand side by side.
  EXPECT_LT(table->mapTo(w, QPoint(table->width(), 0)).x(), w->findChild<QGroupBox*>("realtime_group")->x());
  EXPECT_GE(table->height(), 400);
  w->hide();
  auto* refresh = w->findChild<QPushButton*>("ais_refresh_button");
  EXPECT_EQ(refresh->text(), "Refresh");
  EXPECT_EQ(refresh->toolTip(), "Refresh AIS positions table");
  // Refreshing without an AIS Manager still leaves zero rows and does not fail.
  refresh->click();
  EXPECT_EQ(table->rowCount(), 0);

  // Without a data folder the default layout; every cell starts at "--" with its caption.
  EXPECT_EQ(tab->layout(), default_realtime_layout());
  // These ten metrics make up the default layout.
  for (const char* m : {"heading", "tws", "bsp", "cog", "twd", "target_speed", "sog", "twa", "percent_target_speed",
                        "awa"}) {
    EXPECT_EQ(cell(*tab, m), "--") << m;
    EXPECT_EQ(w->findChild<QLabel*>(QString("caption_") + m)->text().toStdString(), find_realtime_metric(m)->caption);
  }
  // The default grid has 12 cells for 10 metrics, leaving 2 empty frames.
  EXPECT_EQ(w->findChildren<QFrame*>("cell_empty").size(), 2);
  // Each grid column has its own value color, checked here by its hex code.
  EXPECT_TRUE(tab->value_label("bsp")->styleSheet().contains("#00e5ff"));      // column 3
  EXPECT_TRUE(tab->value_label("heading")->styleSheet().contains("#64ffda"));  // column 1
  EXPECT_TRUE(tab->value_label("twa")->styleSheet().contains("#ff9100"));      // column 2
  EXPECT_EQ(tab->canvas()->accessibleName(), "% Target Speed History");

  // The tab's config holds only "enabled"; an empty object leaves it enabled, and false also
  // disables the Refresh button.
  EXPECT_EQ(tab->get_config(), (Json{{"enabled", true}}));
  tab->set_config(Json::object());
  EXPECT_TRUE(tab->is_enabled());
  tab->set_config(Json{{"enabled", false}});
  EXPECT_FALSE(tab->is_enabled());
  EXPECT_FALSE(refresh->isEnabled());
}

TEST_F(NavigationTab, StoredLayoutsPlaceTheCells) {
  test::TempDir root;
  // An empty real_time_grid_layout falls through to the realtime_grid key, as the checks below
  // show.
  test::make_config(root, R"({"ui": {"real_time_grid_layout": [],
      "realtime_grid": [["sog", "twa", "bogus"], ["heading", "tws", "bsp"],
                        ["cog", "twd", "target_speed"], ["percent_target_speed", "awa", "sog"]]}})");
  auto tab = make_tab((root.path() / "data").string());
  // "bogus" is not a known metric and becomes an empty cell.
  EXPECT_EQ(tab->layout()[0][2], "empty");  // outside the vocabulary: blank
  EXPECT_EQ(tab->layout()[3][2], "sog");
  // The metric shown twice has one display element, in its first cell (column 1, cyan-green).
  EXPECT_TRUE(tab->value_label("sog")->styleSheet().contains("#64ffda"));
  // Two empty frames: one for "bogus" and one for the second "sog", which gets no display element
  // of its own.
  EXPECT_EQ(tab->get_widget()->findChildren<QFrame*>("cell_empty").size(), 2);
  feed(*tab, Record{{"sog", 7.24}});
  // 7.24 is shown with one decimal.
  EXPECT_EQ(cell(*tab, "sog"), "7.2 kn");

  test::TempDir broken;
  // The second row has only two names, so the whole stored layout is rejected and the default is
  // used.
  test::make_config(broken, R"({"ui": {"real_time_grid_layout": [["sog", "twa", "bsp"], ["heading", "tws"],
      ["cog", "twd", "target_speed"], ["percent_target_speed", "awa", "sog"]]}})");
  EXPECT_EQ(make_tab((broken.path() / "data").string())->layout(), default_realtime_layout());
  // A file spoilt after start-up (the program read it whole then).
  test::TempDir unparsable;
  const std::string spoilt = test::make_config(unparsable);
  ServiceSet on_spoilt = services((unparsable.path() / "data").string());
  // The config file is overwritten after the ServiceSet was built; the tab built from it still
  // falls back to the default layout.
  test::write_file(spoilt, "{not json");
  EXPECT_EQ(NavigationUIImpl(nullptr, on_spoilt).layout(), default_realtime_layout());
}

// The live performance engine's cells show its damped state as the records arrive on the channel;
// the tab's own cells keep their rule.
TEST_F(NavigationTab, EngineCellsFollowTheLiveChannel) {
  test::TempDir root;
  test::make_config(root, R"({"ui": {"real_time_grid_layout": [["bsp", "vmg", "target_twa"],
      ["twa", "tws", "target_vmg"], ["percent_target_vmg", "aws", "tw_source"], ["target_boat_speed", "awa", "empty"]]}})");
  ServiceSet s = services((root.path() / "data").string());
  // The channel given to the recording factory is what the tab receives published records from.
  auto live = std::make_shared<LiveChannel>();
  s.recording = std::make_shared<RecordingSessionFactory>(s.paths, nullptr, live);
  NavigationUIImpl tab(nullptr, s);
  EXPECT_EQ(tab.value_label("vmg")->text(), "--");
  EXPECT_EQ(tab.tw_source_label()->text(), "True wind: --");

  performance::PerformanceState state;
  state.tw_source = performance::TwSource::Computed;
  state.vmg = 4.44;
  state.target_twa = -42.0;
  state.target_vmg = 4.9;
  state.percent_target_vmg = 90.6;
  state.aws = 15.96;
  state.target_boat_speed = 6.6;
  // The engine's damped state travels with this NMEA record and fills the engine cells.
  live->publish(LiveRecord{LiveStream::Nmea, Record{{"boat_speed", 6.2}, {"twa", -44.0}}, state, {}});
  // An AIS record on the same channel changes no cell.
  live->publish(LiveRecord{LiveStream::Ais, Record{{"mmsi", 227000001}}, std::nullopt, {}});  // not the tab's
  // flush_live handles the records published so far without running the event loop.
  tab.flush_live();
  EXPECT_EQ(tab.value_label("vmg")->text(), "4.4 kn");
  EXPECT_EQ(tab.value_label("target_twa")->text(), "-42.0°");
  EXPECT_EQ(tab.value_label("target_vmg")->text(), "4.9 kn");
  EXPECT_EQ(tab.value_label("percent_target_vmg")->text(), "90.6%");
  // 15.96 shown with one decimal rounds to 16.0.
  EXPECT_EQ(tab.value_label("aws")->text(), "16.0 kn");
  EXPECT_EQ(tab.value_label("target_boat_speed")->text(), "6.6 kn");
  EXPECT_EQ(tab.value_label("tw_source")->text(), "computed");
  EXPECT_EQ(tab.tw_source_label()->text(), "True wind: computed");
  EXPECT_EQ(tab.value_label("bsp")->text(), "6.2 kn");  // the record itself, by the tab's rule
  EXPECT_EQ(tab.value_label("twa")->text(), "-44.0°");
}

TEST_F(NavigationTab, TargetAndPercentWaitForTwaTwsAndBoatSpeed) {
  auto tab = make_tab();
  // Only twa and tws are known, so no target is added to the record.
  Record r = feed(*tab, Record{{"twa", -42.0}, {"tws", 10.6}});
  EXPECT_FALSE(r.contains("target_speed"));
  EXPECT_EQ(cell(*tab, "twa"), "-42.0°");  // port keeps its sign
  EXPECT_EQ(cell(*tab, "tws"), "10.6 kn");
  r = feed(*tab, Record{{"heading", 12.0}});
  EXPECT_EQ(cell(*tab, "target_speed"), "--");
  EXPECT_EQ(cell(*tab, "percent_target_speed"), "--");
  // The polar has not been asked: boat speed is still missing.
  EXPECT_EQ(polar.calls, 0);

  r = feed(*tab, Record{{"boat_speed", 6.03}, {"sog", 6.4}});
  ASSERT_TRUE(r.contains("target_speed"));
  EXPECT_DOUBLE_EQ(r.get("target_speed").as_double(), 6.7);
  // With 6.03 kn against a 6.7 kn target: 6.03 / 6.7 × 100 ≈ 90.0 %.
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 6.03 / 6.7 * 100.0);
  EXPECT_EQ(polar.last_configuration, "J1+Main");
  EXPECT_DOUBLE_EQ(polar.last_twa, -42.0);
  EXPECT_DOUBLE_EQ(polar.last_tws, 10.6);
  EXPECT_EQ(cell(*tab, "target_speed"), "6.7 kn");
  EXPECT_EQ(cell(*tab, "percent_target_speed"), "90.0%");
  // 6.03 is shown with one decimal.
  EXPECT_EQ(cell(*tab, "bsp"), "6.0 kn");
  EXPECT_EQ(cell(*tab, "sog"), "6.4 kn");

  // Every later record qualifies, whatever it carries; cells it does not carry stay.
  r = feed(*tab, Record{{"cog", 181.26}, {"awa", -30.0}});
  EXPECT_TRUE(r.contains("percent_target_speed"));
  EXPECT_EQ(cell(*tab, "cog"), "181.3°");
  EXPECT_EQ(cell(*tab, "awa"), "-30.0°");
  EXPECT_EQ(cell(*tab, "sog"), "6.4 kn");
  // One history point per record that produced a percent: the two records since boat speed
  // arrived.
  EXPECT_EQ(tab->live_state().history().size(), 2u);
  // A null or a text brings no value: the cell keeps its text, the latest stays known.
  feed(*tab, Record{{"twa", Value()}, {"tws", "n/a"}});
  EXPECT_EQ(cell(*tab, "twa"), "-42.0°");
  EXPECT_EQ(tab->live_state().latest_tws(), 10.6);
}

TEST_F(NavigationTab, ManeuverAndWeakTargetsGiveZeroPercent) {
  auto tab = make_tab();
  sails.configuration = "maneuver";
  // The polar is asked with "maneuver", for which the fake has no target and answers 0.0.
  Record r = feed(*tab, Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 6.0}});
  EXPECT_EQ(polar.last_configuration, "maneuver");
  EXPECT_DOUBLE_EQ(r.get("target_speed").as_double(), 0.0);
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 0.0);
  EXPECT_EQ(cell(*tab, "target_speed"), "0.0 kn");
  // A zero percent is shown with two decimals, the shared formatter's choice for small values.
  EXPECT_EQ(cell(*tab, "percent_target_speed"), "0.00%");

  // A target of 0.1 knot or less, or a boat going nowhere: 0 %.
  sails.configuration = "J1+Main";
  // A 0.1 kn target would give 6.0 / 0.1 × 100 = 6000 %, but targets of 0.1 kn or less give 0
  // instead.
  polar.targets["J1+Main"] = 0.1;
  r = feed(*tab, Record{{"boat_speed", 6.0}});
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 0.0);
  polar.targets["J1+Main"] = 6.0;
  // A new tab so that its speed window holds only the zero boat speed.
  auto still = make_tab();
  r = feed(*still, Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 0.0}});
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 0.0);

  // Without a polar manager or sail manager nothing is computed.
  ServiceSet without_polar = services();
  // With the polar manager removed, no target or percent is added, yet the cells still show the
  // record.
  without_polar.polar_manager.reset();
  NavigationUIImpl bare(nullptr, without_polar);
  r = Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 6.0}};
  bare.update_real_time_data(r);
  EXPECT_FALSE(r.contains("target_speed"));
  EXPECT_EQ(bare.value_label("bsp")->text(), "6.0 kn");
}

TEST_F(NavigationTab, PercentIsCappedAndFormattedBySize) {
  auto tab = make_tab();
  polar.targets["J1+Main"] = 0.5;
  // 10.0 / 0.5 × 100 = 2000 %, capped at 999.9.
  Record r = feed(*tab, Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 10.0}});
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 999.9);
  // The capped value is shown without decimals and rounds to 1000%.
  EXPECT_EQ(cell(*tab, "percent_target_speed"), "1000%");
  // The formatting by size is the shared formatter's (tests/performance/live_text_test.cpp).
}

// During a flood the live records reach the tab in batches of thousands; the cells change once
// per batch, but they, the windows and the history end as the records one by one leave them.
TEST_F(NavigationTab, ABatchOfLiveRecordsEndsAsTheRecordsOneByOne) {
  // 300 records cycling through four shapes, so every window and the percent are exercised.
  std::vector<Record> records;
  for (int i = 0; i < 300; ++i) {
    Record r;
    switch (i % 4) {
      // fmod keeps the heading in 0–360 as it wraps past north.
      case 0: r = Record{{"boat_speed", 6.0 + 0.01 * i}, {"heading", std::fmod(350.0 + i, 360.0)}}; break;
      case 1: r = Record{{"twa", -40.0 - 0.05 * i}, {"tws", 11.0 + 0.02 * i}}; break;
      case 2: r = Record{{"bsp", 5.5 + 0.02 * i}, {"cog", 10.0 + i}, {"sog", 6.1}}; break;
      default: r = Record{{"awa", -30.0 + 0.1 * i}}; break;
    }
    records.push_back(r);
  }
  auto one_by_one = make_tab();
  // Each record is copied because update_real_time_data writes computed fields into it.
  for (Record r : records) one_by_one->update_real_time_data(r);

  ServiceSet s = services();
  auto live = std::make_shared<LiveChannel>();
  s.recording = std::make_shared<RecordingSessionFactory>(s.paths, nullptr, live);
  NavigationUIImpl batched(nullptr, s);
  batched.set_clock([this] { return now; });
  // All 300 records are published before a single flush, so the batched tab handles them in one
  // batch.
  for (const Record& r : records) live->publish(LiveRecord{LiveStream::Nmea, r, std::nullopt, {}});
  batched.flush_live();

  // Every record was handled, and the cell texts match those of the tab fed one record at a time.
  EXPECT_EQ(batched.records_handled(), 300);
  EXPECT_EQ(batched.cell_texts(), one_by_one->cell_texts());
  EXPECT_NE(batched.cell_texts().at("percent_target_speed"), "--");
  // The history must match point for point, not only at its end.
  ASSERT_EQ(batched.live_state().history().size(), one_by_one->live_state().history().size());
  for (std::size_t i = 0; i < batched.live_state().history().size(); ++i) {
    EXPECT_EQ(batched.live_state().history()[i].percent, one_by_one->live_state().history()[i].percent);
  }
}

TEST_F(NavigationTab, BoatSpeedWindowSmoothsTheLastTenValues) {
  auto tab = make_tab();
  for (double v : {6.0, 6.2, 6.4}) feed(*tab, Record{{"boat_speed", v}});
  // Mean of the first three: (6.0 + 6.2 + 6.4) / 3 = 6.2.
  EXPECT_EQ(cell(*tab, "bsp"), "6.2 kn");
  for (int i = 0; i < 7; ++i) feed(*tab, Record{{"boat_speed", 7.0}});
  EXPECT_EQ(cell(*tab, "bsp"), "6.8 kn");  // (6.0 + 6.2 + 6.4 + 7 x 7.0) / 10 = 6.76
  feed(*tab, Record{{"boat_speed", 7.0}});  // the eleventh pushes 6.0 out
  EXPECT_EQ(cell(*tab, "bsp"), "6.9 kn");  // 6.86
  feed(*tab, Record{{"boat_speed", 7.0}});
  feed(*tab, Record{{"boat_speed", 7.0}});
  // After thirteen values, the ten-value window holds only 7.0.
  EXPECT_EQ(cell(*tab, "bsp"), "7.0 kn");  // only 7.0 left
  // bsp wins over boat_speed; the percent uses the smoothed speed.
  auto other = make_tab();
  // bsp 6.7 is used and boat_speed 1.0 ignored; 6.7 / 6.7 × 100 = 100 %.
  Record r = feed(*other, Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 1.0}, {"bsp", 6.7}});
  EXPECT_EQ(cell(*other, "bsp"), "6.7 kn");
  EXPECT_DOUBLE_EQ(r.get("percent_target_speed").as_double(), 100.0);
}

TEST_F(NavigationTab, HeadingIsTheCircularMeanOfItsWindow) {
  struct Case {
    std::vector<double> headings;
    const char* text;
  };
  // 359 and 1 average to 0, not 180; 350, 10, 20 give about 6.7 from the mean of sines and
  // cosines; -90 and 720.5 are brought into 0–360.
  for (const Case& c : {Case{{359.0, 1.0}, "0.0°"}, Case{{350.0, 10.0, 20.0}, "6.7°"}, Case{{90.0}, "90.0°"},
                        Case{{-90.0}, "270.0°"}, Case{{720.5}, "0.5°"}, Case{{181.0, 179.0}, "180.0°"}}) {
    auto tab = make_tab();
    for (double h : c.headings) feed(*tab, Record{{"heading", h}});
    EXPECT_EQ(cell(*tab, "heading"), c.text) << c.headings.front();
  }
  // heading before heading_deg_true; twd before tw_earthbased_angle; each alone when it is
  // the only one.
  auto tab = make_tab();
  // Only the fallback keys are present, and each one is used.
  feed(*tab, Record{{"heading_deg_true", 245.1}, {"tw_earthbased_angle", 12.0}});
  EXPECT_EQ(cell(*tab, "heading"), "245.1°");
  EXPECT_EQ(cell(*tab, "twd"), "12.0°");
  auto both = make_tab();
  // Both names present for each cell: heading and twd are taken over the fallbacks.
  feed(*both, Record{{"heading_deg_true", 100.0}, {"heading", 200.0}, {"tw_earthbased_angle", 1.0}, {"twd", 2.0}});
  EXPECT_EQ(cell(*both, "heading"), "200.0°");
  EXPECT_EQ(cell(*both, "twd"), "2.0°");
}

TEST_F(NavigationTab, HistoryKeepsFiveMinutesAndTheRangeFollowsTheLargestValue) {
  auto tab = make_tab();
  polar.targets["J1+Main"] = 10.0;
  now = at(10, 0, 0);
  // 13.63 / 10.0 × 100 = 136.3 %.
  feed(*tab, Record{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 13.63}});  // 136.3 %
  PercentTargetFigure fig = tab->canvas()->figure();
  ASSERT_EQ(fig.history->size(), 1u);
  // Below 150 the graph keeps its 0–150 range.
  EXPECT_DOUBLE_EQ(fig.y_max(), 150.0);
  EXPECT_EQ(fig.now, now);
  // The graph starts five minutes before the tab's clock.
  EXPECT_EQ(fig.start(), at(9, 55, 0));

  now = at(10, 0, 1);
  feed(*tab, Record{{"bsp", 13.65}});  // mean 13.64: 136.4 % lifts the range just above 150
  // The mean of 13.63 and 13.65 is 13.64, i.e. 136.4 %; 1.1 × 136.4 = 150.04 lifts the range above
  // 150.
  EXPECT_NEAR(tab->canvas()->figure().y_max(), 1.1 * 136.4, 1e-9);
  EXPECT_GT(tab->canvas()->figure().y_max(), 150.0);

  now = at(10, 5, 0);  // exactly five minutes after the first: it stays
  feed(*tab, Record{{"cog", 1.0}});
  // A point exactly five minutes old is still kept: three points.
  EXPECT_EQ(tab->live_state().history().size(), 3u);
  now = at(10, 5, 1.5);  // both early points are now older than five minutes
  feed(*tab, Record{{"cog", 1.0}});
  // At 10:05:01.5 the points from 10:00:00 and 10:00:01 are over five minutes old and dropped.
  ASSERT_EQ(tab->live_state().history().size(), 2u);
  EXPECT_EQ(tab->live_state().history().front().time, at(10, 5, 0));
  // The cog records reuse the windowed 13.64 kn mean, so the remaining points still reach 136.4 %.
  EXPECT_NEAR(tab->canvas()->figure().y_max(), 1.1 * 136.4, 1e-9);  // the later points still hold 136.4
}

TEST_F(NavigationTab, DataSavingToggleFlipsTheSwitchAndTellsListeners) {
  test::TempDir dir;
  // Logging goes to a file so the error from the throwing listener can be found afterwards.
  setup_logging("file", "DEBUG", dir.file("app.log"));
  auto tab = make_tab();
  std::vector<bool> seen;
  // A listener that always throws, to show that its error is logged and later listeners still get
  // the event.
  tab->register_callback("data_saving_toggled", [](const EventArgs&) { throw std::runtime_error("indicator gone"); });
  subscribe<events::DataSavingToggled>(*tab, [&](const events::DataSavingToggled& e) { seen.push_back(e.value); });
  QPushButton* button = tab->data_saving_button();
  EXPECT_EQ(button->text(), "Data Saving: DISABLED");
  button->toggle();  // acts on toggled, like keyboard and assistive technology
  EXPECT_TRUE(StorageRouterImpl::is_data_saving_enabled());
  EXPECT_EQ(button->text(), "Data Saving: ENABLED");
  EXPECT_TRUE(button->styleSheet().contains("#4CAF50"));
  // The programmatic toggle flips the switch back and unchecks the button.
  tab->toggle_data_saving();
  EXPECT_FALSE(StorageRouterImpl::is_data_saving_enabled());
  EXPECT_FALSE(button->isChecked());
  EXPECT_TRUE(button->styleSheet().contains("#F44336"));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));  // the failing listener did not stop it
  setup_logging("silent");
  EXPECT_NE(test::read_file(dir.path() / "app.log")
                .find("ERROR ui.implementations.navigation_ui_impl - Navigation UI: error notifying "
                      "data_saving_toggled: indicator gone"),
            std::string::npos);
}

TEST_F(NavigationTab, AFailingLookupLosesOnlyThatRecord) {
  class Throwing : public FakePolar {
   public:
    bool fail = true;
    double calculate_target_speed(double twa, double tws, const std::string& c) override {
      // Throws until fail is cleared.
      if (fail) throw std::runtime_error("polar file locked");
      return FakePolar::calculate_target_speed(twa, tws, c);
    }
  } throwing;
  throwing.targets = {{"J1+Main", 6.0}};
  NavigationUIImpl tab(nullptr, services({}, &throwing));
  Record r{{"twa", 45.0}, {"tws", 12.0}, {"boat_speed", 6.0}};
  tab.update_real_time_data(r);
  // The record whose lookup failed leaves the percent cell at "--".
  EXPECT_EQ(tab.value_label("percent_target_speed")->text(), "--");
  throwing.fail = false;
  r = Record{{"sog", 5.0}};
  tab.update_real_time_data(r);
  // A record with only sog reuses the kept twa, tws and boat speed: 6.0 / 6.0 × 100 = 100 %.
  EXPECT_EQ(tab.value_label("percent_target_speed")->text(), "100%");
  EXPECT_EQ(tab.value_label("sog")->text(), "5.0 kn");
}

// One AIS position row; `second` is a Value so that a test can also pass a null or another type.
Record position(std::int64_t mmsi, const char* when, double speed, Value second) {
  return Record{{"datetime_log", when}, {"mmsi", mmsi},     {"message_type", 1}, {"latitude", 43.5},
                {"longitude", 7.25},    {"speed", speed},   {"course", 181.0},   {"heading", 90.0},
                {"second", std::move(second)}};
}

TEST_F(NavigationTab, AisTableShowsTheNewestRaceOfTheFollowedVessels) {
  namespace fs = std::filesystem;
  test::TempDir root;
  test::make_config(root);
  const std::string data_dir = (root.path() / "data").string();
  const fs::path ais_dir = root.path() / "data" / "parquet" / "data_ais";
  // An older race where only Alpha reported, the newest where Bravo did.
  fs::create_directories(ais_dir / "race_old");
  fs::create_directories(ais_dir / "race_new");
  // The older race holds only Alpha's report.
  ASSERT_TRUE(write_parquet(RecordTable::from_records({position(244000001, "2025-09-15 10:00:20.000000", 6.5, 3)}),
                            (ais_dir / "race_old" / "position_boats.parquet").string()));
  // Bravo reports twice in the newest race; only the later row, at speed 5.0, is shown.
  ASSERT_TRUE(write_parquet(RecordTable::from_records({position(244000002, "2025-09-15 10:00:10.000000", 4.0, 1),
                                                       position(244000002, "2025-09-15 10:00:20.000000", 5.0, 12)}),
                            (ais_dir / "race_new" / "position_boats.parquet").string()));
  // race_old's modification time is moved two hours back, so race_new is the newest folder.
  fs::last_write_time(ais_dir / "race_old", fs::file_time_type::clock::now() - std::chrono::hours(2));

  FakeAisManager ais;
  ais.inventory.add(244000002, "Bravo", "id-b");
  ais.inventory.add(244000001, "Alpha", "id-a");
  // An entry whose mmsi is not a number, and the id "id-gone" with no inventory entry, both give
  // no row.
  ais.inventory.add("abc", "No number", "id-x");
  ais.recorded = {"id-a", "id-b", "id-x", "id-gone"};
  now = at(10, 1, 0);
  NavigationUIImpl tab(nullptr, services(data_dir), &ais);
  tab.set_clock([this] { return now; });
  tab.update_map();
  AISPositionsTableWidget* table = tab.ais_table();
  // Only Bravo: Alpha is followed but reported only in the older race.
  ASSERT_EQ(table->rowCount(), 1);  // Alpha reported only in the older race
  QStringList cells;
  for (int c = 0; c < table->columnCount(); ++c) cells << table->item(0, c)->text();
  EXPECT_EQ(cells, (QStringList{"Bravo", "244000002", "5.0", "181.0", "90.0", "43.5", "7.25", "52s"}));
  EXPECT_EQ(table->horizontalHeaderItem(7)->text(), "Last Refresh");

  // Nobody followed, or the AIS Manager cannot answer: no rows.
  ais.recorded.clear();
  // With nothing followed, the Refresh button empties the table.
  tab.get_widget()->findChild<QPushButton*>("ais_refresh_button")->click();
  EXPECT_EQ(table->rowCount(), 0);
  ais.recorded = {"id-b"};
  tab.update_ui();
  EXPECT_EQ(table->rowCount(), 1);
  ais.fail = true;
  // The AIS Manager throwing while listing its entries empties the table.
  tab.update_ais_table();
  EXPECT_EQ(table->rowCount(), 0);

  // A newest race whose file cannot be read: logged, and the table empties.
  ais.fail = false;
  tab.update_ais_table();
  ASSERT_EQ(table->rowCount(), 1);
  test::TempDir logs;
  setup_logging("file", "DEBUG", logs.file("app.log"));
  NavigationUIImpl logged(nullptr, services(data_dir), &ais);
  // The newest race's file is spoilt after the tab is built, so the failure happens inside
  // update_ais_table.
  test::write_file(ais_dir / "race_new" / "position_boats.parquet", "not a parquet file");
  logged.update_ais_table();
  EXPECT_EQ(logged.ais_table()->rowCount(), 0);
  setup_logging("silent");
  EXPECT_NE(test::read_file(logs.path() / "app.log").find("Navigation UI: Error updating AIS positions table: "),
            std::string::npos);
}

using charts::decimate_to_columns;
using charts::percent_time_ticks;
using charts::PercentTargetRenderer;

TEST(PercentTargetFigure, DecimationKeepsEachColumnsExtremesInOrder) {
  std::deque<PercentPoint> history;
  const Timestamp end = at(10, 5, 0);
  // The window starts one history span before its end.
  const Timestamp start{end.us - charts::kPercentHistorySpanUs};
  // 30,000 points (100 a second) with a spike and a dip.
  for (int i = 0; i < 30000; ++i) {
    double v = 90.0 + (i % 7);
    if (i == 12345) v = 140.0;
    if (i == 23456) v = 20.0;
    // 10 ms steps: 30,000 points fill 300 s.
    history.push_back({Timestamp{start.us + i * 10000}, v});
  }
  // A point 1 µs before the start; if it were drawn, the highest value would be 500.
  history.push_front({Timestamp{start.us - 1}, 500.0});  // outside the window: not drawn
  // 600 columns give between 600 and 2,400 points, up to four per column.
  const auto pts = decimate_to_columns(history, start, end, 600);
  EXPECT_LE(pts.size(), 600u * 4);
  EXPECT_GE(pts.size(), 600u);
  double lo = 1e9, hi = -1e9;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    lo = std::min(lo, pts[i].percent);
    hi = std::max(hi, pts[i].percent);
    if (i) {
      EXPECT_LE(pts[i - 1].x, pts[i].x);  // time order kept
    }
  }
  EXPECT_DOUBLE_EQ(hi, 140.0);
  EXPECT_DOUBLE_EQ(lo, 20.0);
  // An empty history gives no points.
  EXPECT_TRUE(decimate_to_columns({}, start, end, 600).empty());
}

TEST(PercentTargetFigure, TimeTicksEveryThirtySecondsLabelledEachMinute) {
  // From 09:55:10 to 10:00:10, ticks fall every 30 s from 09:55:30 to 10:00:00: ten ticks, with
  // labels only on whole minutes.
  const auto ticks = percent_time_ticks(at(9, 55, 10), at(10, 0, 10));
  ASSERT_EQ(ticks.size(), 10u);
  EXPECT_EQ(ticks.front().time, at(9, 55, 30));
  EXPECT_FALSE(ticks.front().major);
  EXPECT_EQ(ticks[1].label, "09:56");
  EXPECT_EQ(ticks.back().label, "10:00");
}

TEST(PercentTargetRenderer, DrawsTheHistoryAndTheHundredLineWithoutAWindow) {
  QImage empty_img(600, 400, QImage::Format_ARGB32);
  const Timestamp now = at(10, 0, 0);
  {
    QPainter p(&empty_img);
    // Drawn with a null history, so only the frame and axes appear.
    PercentTargetRenderer::draw(p, QRectF(0, 0, 600, 400), PercentTargetFigure{nullptr, now});
  }
  std::deque<PercentPoint> history;
  // 241 points at 50 % over the last four minutes.
  for (int i = 0; i <= 240; ++i) history.push_back({Timestamp{now.us - (240 - i) * kMicrosPerSecond}, 50.0});
  QImage img(600, 400, QImage::Format_ARGB32);
  {
    QPainter p(&img);
    PercentTargetRenderer::draw(p, QRectF(0, 0, 600, 400), PercentTargetFigure{&history, now});
  }
  const QRectF axes = PercentTargetRenderer::axes_rect(QRectF(0, 0, 600, 400));
  // In a 600 × 400 rect the axes are inset 72 px on the left and 40 px at the top.
  EXPECT_DOUBLE_EQ(axes.left(), 72.0);
  EXPECT_DOUBLE_EQ(axes.top(), 40.0);
  // Row of a value on the default 0–150 % scale.
  auto y_of = [&](double v) { return static_cast<int>(axes.bottom() - v / 150.0 * axes.height()); };
  const int x = static_cast<int>(axes.center().x());
  // Antialiasing spreads a line over two rows; look for its hue near the expected row.
  auto any_near = [&](const QImage& im, int y, auto is_hue) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (is_hue(im.pixelColor(x, y + dy))) return true;
    }
    return false;
  };
  auto cyan = [](const QColor& c) { return c.blue() > 150 && c.green() > 150 && c.red() < 100; };
  auto red = [](const QColor& c) { return c.red() > 120 && c.green() < 60 && c.blue() < 60; };
  EXPECT_TRUE(any_near(img, y_of(50.0), cyan));  // the line
  EXPECT_TRUE(any_near(img, y_of(100.0), red));  // the red 100 % line
  // With no history, neither the cyan line nor the red 100 % line is drawn.
  EXPECT_FALSE(any_near(empty_img, y_of(50.0), cyan));
  EXPECT_FALSE(any_near(empty_img, y_of(100.0), red));
  // Under the line the fill tints the background toward cyan.
  const QColor under = img.pixelColor(x, y_of(25.0));
  EXPECT_GT(under.blue(), 0x2a + 20);
}

// However small the page makes the graph, the time axis's title sits under its turned labels, and
// the labels and both axis titles stay inside the figure.
TEST(PercentTargetRenderer, AxisTitlesClearTheTickLabelsAtEverySize) {
  // From a small graph to wide and tall ones.
  const QSizeF sizes[] = {{360, 240}, {590, 260}, {600, 400}, {1200, 300}, {900, 700}};
  const PercentTargetFigure figure{nullptr, at(10, 0, 20)};
  // Each display theme is checked at every size.
  for (const DisplayTheme look : {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun}) {
    const charts::ChartTheme& th = PercentTargetRenderer::theme(look);
    for (const QSizeF& size : sizes) {
      const QRectF rect(QPointF(0, 0), size);
      const std::string what = std::string(display_theme_name(look)) + " " + std::to_string(int(size.width())) + "x" +
                               std::to_string(int(size.height()));
      const auto time = PercentTargetRenderer::time_axis(rect, figure, th);
      // Five labels for a five-minute window labelled each minute.
      ASSERT_EQ(time.labels.size(), 5u) << what;
      for (const auto& label : time.labels) {
        EXPECT_LE(label.box.bottom(), time.title.top()) << what << " " << label.text;
        EXPECT_TRUE(rect.contains(label.box)) << what << " " << label.text;
      }
      EXPECT_TRUE(rect.contains(time.title)) << what;
      const QRectF axes = PercentTargetRenderer::axes_rect(rect, th);
      // The y-axis tick labels fit between the figure's left edge and the axes.
      EXPECT_GE(axes.left() - charts::CartesianAxes::y_labels_width(charts::FigureFrame(rect), th), 0.0) << what;
    }
  }
}

TEST_F(NavigationTab, RepaintsAreCoalescedAndShowTheNewestValue) {
  // Inside a tab widget, as in the window: a page whose layout runs again is repainted whole.
  QTabWidget pages;
  // Built inside a tab widget so that layout runs repaint the page as they do in the window.
  NavigationUIImpl tab(&pages, services());
  tab.set_clock([this] { return now; });
  pages.addTab(tab.get_widget(), "Navigation");
  pages.resize(1400, 900);
  pages.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 10);
  PercentTargetCanvas* canvas = tab.canvas();

  // Values that change only cells never repaint the graph.
  long before = canvas->paint_count();
  for (int i = 0; i < 300; ++i) {
    Record r{{"sog", 5.0 + i * 0.01}, {"cog", i * 1.0}};
    tab.update_real_time_data(r);
    QApplication::processEvents();
  }
  // Records that change only cells caused no graph repaint.
  EXPECT_EQ(canvas->paint_count(), before);

  // 2,000 percents in a burst: every one enters the history, the graph repaints a few times.
  polar.targets["J1+Main"] = 10.0;
  before = canvas->paint_count();
  QElapsedTimer t;
  t.start();
  Record wind{{"twa", 45.0}, {"tws", 12.0}};
  // Wind first, so every bsp record that follows yields a percent.
  tab.update_real_time_data(wind);
  for (int i = 0; i < 2000; ++i) {
    Record r{{"bsp", 5.0 + (i % 10) * 0.1}};
    tab.update_real_time_data(r);
    QApplication::processEvents();
  }
  while (t.elapsed() < 350) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // All arrived at one instant: the history keeps that instant's first, lowest, highest and last.
  EXPECT_GE(tab.live_state().history().size(), 1u);
  // The clock is fixed, so all percents share one instant and the history keeps at most four of
  // them.
  EXPECT_LE(tab.live_state().history().size(), 4u);
  const long paints = canvas->paint_count() - before;
  EXPECT_GE(paints, 1);
  // Repaints are limited by the minimum interval: elapsed time / interval, plus 2 for the edges.
  EXPECT_LE(paints, t.elapsed() / PercentTargetCanvas::kMinRepaintIntervalMs + 2);
  // The figure points at the live history itself.
  EXPECT_EQ(canvas->figure().history, &tab.live_state().history());
}

// At a steady 500 percents a second the history each repaint walks stays bounded over a race of
// any length, and keeps the lowest, highest and last points the graph draws.
TEST_F(NavigationTab, ThePercentHistoryStaysBoundedAtAHighRate) {
  NavigationLiveState state;
  // The live state is driven directly, without a tab.
  state.set_services(&polar, &sails);
  polar.targets["J1+Main"] = 10.0;
  std::vector<LiveCellText> cells;
  Record wind{{"twa", 45.0}, {"tws", 12.0}};
  state.apply(wind, now, cells);
  constexpr int kRate = 500, kSeconds = 7 * 60;
  const Timestamp start = now;
  // Time of the last of 210,000 samples, 2 ms apart.
  const Timestamp end{start.us + static_cast<std::int64_t>(kRate * kSeconds - 1) * kMicrosPerSecond / kRate};
  // The percents of the last five minutes, less one second at the old edge (which the history
  // may keep more of).
  const Timestamp from{end.us - NavigationLiveState::kHistorySpanUs + kMicrosPerSecond};
  double low = 1e9, high = -1e9, last = 0;
  std::size_t largest = 0;
  for (int i = 0; i < kRate * kSeconds; ++i) {
    const Timestamp t{start.us + static_cast<std::int64_t>(i) * kMicrosPerSecond / kRate};
    // The spike comes at i = 200,000 (400 s), inside the last five minutes of a 420 s run.
    Record r{{"bsp", 5.0 + (i % 97) * 0.05 + (i == kRate * 400 ? 300.0 : 0.0)}};  // one spike at 400 s
    state.apply(r, t, cells);
    largest = std::max(largest, state.history().size());
    const Value* p = r.find("percent_target_speed");
    ASSERT_NE(p, nullptr);
    if (t.us >= from.us) {
      low = std::min(low, p->as_double());
      high = std::max(high, p->as_double());
    }
    last = p->as_double();
  }
  // Five minutes at 500 a second would be 150,000 points; the history stays under 4 × 2049.
  EXPECT_LE(largest, 4u * 2049u);  // every point of five minutes would be 150,000
  double kept_low = 1e9, kept_high = -1e9;
  for (const PercentPoint& p : state.history()) {
    kept_low = std::min(kept_low, p.percent);
    kept_high = std::max(kept_high, p.percent);
  }
  EXPECT_LE(kept_low, low);
  // The spike's percent is still in the history.
  EXPECT_DOUBLE_EQ(kept_high, high);  // the spike is still drawn
  EXPECT_GT(kept_high, 150.0);
  EXPECT_DOUBLE_EQ(state.history().back().percent, last);
}

// The whole road: a polar imported for the sails up, NMEA sent over loopback through Connect,
// the records handed by the main window to the tab, the cells and percent computed from them.
TEST(NavigationEndToEnd, PolarImportedNmeaOverLoopbackShowsCellsAndPercent) {
  // Cleared so that the profile given to the window decides which pages exist.
  unsetenv("SKV_PACK");
  test::TempDir root;
  console::Capture quiet;
  StorageRouterImpl::set_data_saving_enabled(false);
  MainUIImpl ui(test::make_config(root), std::string("pack3"));
  ASSERT_NE(ui.navigation_ui(), nullptr);
  EXPECT_EQ(ui.page_titles().front(), "Navigation");
  EXPECT_EQ(ui.tab_widget()->widget(0), ui.navigation_ui()->get_widget());

  auto& sails = *ui.services()->sail_config_manager();
  auto& inventory = *ui.services()->sail_inventory();
  const std::string main_id = inventory.add_sail(std::make_unique<SailImpl>("Main", "mainsail"));
  const std::string jib_id = inventory.add_sail(std::make_unique<SailImpl>("J1", "jib"));
  // The maneuver cycle makes Main and J1 active, which names the configuration "J1+Main".
  ASSERT_TRUE(sails.start_maneuver());
  ASSERT_TRUE(sails.set_active_sails({main_id, jib_id}));
  ASSERT_TRUE(sails.end_maneuver());
  ASSERT_EQ(sails.get_active_configuration(), "J1+Main");
  const std::string polar_text = root.file("polar.txt");
  // A polar with twa rows 40 and 50 and tws columns 10 and 12.
  test::write_file(polar_text, "twa/tws;10;12\n40;6.0;6.4\n50;6.6;7.0\n");
  ASSERT_TRUE(ui.polar_manager()->import_polar_from_text(polar_text, "J1+Main", true));

  ConnectionUIImpl* connection = ui.connection_ui();
  const int port = test::free_udp_port();
  // Each stream gets its own free loopback port.
  connection->server_input()->setText(QString("127.0.0.1:%1").arg(port));
  connection->server_ais_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  connection->file_name_input()->setText("e2e_race");
  connection->toggle_connection();
  ASSERT_TRUE(connection->is_connected());

  NavigationUIImpl* nav = ui.navigation_ui();
  auto text = [&](const char* metric) { return nav->value_label(metric)->text().toStdString(); };
  QElapsedTimer t;
  t.start();
  // TWA 45 to port at 12.5 kn (bins 45 and 12): corners (40, 12) = 6.4 and (50, 12) = 7.0 at
  // equal distance give 6.7 kn; the boat makes 6.42 kn, 95.8 % of it.
  while (t.elapsed() < 15000 && text("percent_target_speed") == "--") {
    test::send_udp(port, "$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*45");
    test::send_udp(port, "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F");
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    // flush_pending hands the connection's buffered records on to the window.
    connection->flush_pending();
  }
  connection->toggle_connection();
  // The "L" side in VWT makes the twa negative.
  EXPECT_EQ(text("twa"), "-45.0°");
  EXPECT_EQ(text("tws"), "12.5 kn");
  EXPECT_EQ(text("bsp"), "6.4 kn");
  EXPECT_EQ(text("heading"), "245.1°");
  EXPECT_EQ(text("target_speed"), "6.7 kn");
  EXPECT_EQ(text("percent_target_speed"), "95.8%");
  ASSERT_FALSE(nav->live_state().history().empty());
  // 6.42 / 6.7 × 100 = 642 / 6.7 ≈ 95.82 %.
  EXPECT_NEAR(nav->live_state().history().back().percent, 642.0 / 6.7, 1e-9);

  // The tab's switch moves the window's corner indicator.
  nav->toggle_data_saving();
  EXPECT_EQ(ui.data_saving_text()->text(), "Recording");
  EXPECT_EQ(ui.data_saving_button()->text(), "Save Data: ON");
  nav->toggle_data_saving();
  EXPECT_EQ(ui.data_saving_text()->text(), "Not Recording");
}

// With no check folder nothing is logged or stored, but the live screen shows every record.
TEST(NavigationEndToEnd, LiveValuesWithoutACheckFolder) {
  unsetenv("SKV_PACK");
  test::TempDir root;
  console::Capture quiet;
  MainUIImpl ui(test::make_config(root), std::string("pack3"));
  ConnectionUIImpl* connection = ui.connection_ui();
  // An empty selected folder means no check folder.
  connection->set_config(Json{{"selected_folder", ""}});
  ASSERT_EQ(connection->selected_folder(), "");
  const int port = test::free_udp_port();
  connection->server_input()->setText(QString("127.0.0.1:%1").arg(port));
  connection->server_ais_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  connection->toggle_connection();
  ASSERT_TRUE(connection->is_connected());
  NavigationUIImpl* nav = ui.navigation_ui();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000 && nav->value_label("bsp")->text() == "--") {
    test::send_udp(port, "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F");
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  connection->toggle_connection();
  EXPECT_EQ(nav->value_label("bsp")->text(), "6.4 kn");
  EXPECT_EQ(nav->value_label("heading")->text(), "245.1°");
  // Without a check folder no nmea_logs folder is created.
  EXPECT_FALSE(std::filesystem::exists(root.path() / "data" / "nmea_logs"));
}

TEST(NavigationEndToEnd, NoNavigationTabInPack1) {
  test::TempDir root;
  console::Capture quiet;
  MainUIImpl ui(test::make_config(root), std::string("pack1"));
  EXPECT_EQ(ui.navigation_ui(), nullptr);
  // With no Navigation tab, the window must still accept received data without failing.
  ui.on_data_received(events::DataReceived{Record{{"twa", 45.0}}});  // reaches no display
}

}  // namespace
}  // namespace skv::ui
