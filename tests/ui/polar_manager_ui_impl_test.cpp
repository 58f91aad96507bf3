// The Polar Manager tab and its Sailect view, offscreen, on real polar files in a scratch data
// folder (and a fake manager where the test needs to see how it is called).
#include "ui/tabs/polar_manager_ui_impl.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <atomic>
#include <filesystem>
#include <thread>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_manager_impl.h"
#include "polar/polar_test_support.h"
#include "polar/xlsx_test_support.h"
#include "qt_test_env.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "ui/charts/figure_content.h"
#include "ui/charts/sail_color_map.h"
#include "ui/dialogs/polar_build_dialog.h"
#include "ui/dialogs/polar_import_dialog.h"

namespace fs = std::filesystem;

namespace skv::ui {
namespace {

using test::PolarRow;

// Every row of a configuration over a few wind speeds and angles; speeds grow with both.
std::vector<PolarRow> configuration(const std::string& name, std::vector<double> tws = {10, 12},
                                    std::vector<double> twa = {40, 45, 50}, double offset = 0) {
  // Rows are produced wind speed first, then angle, at speed 4 + tws/4 + twa/50 + offset. With the
  // defaults this gives six rows: for example tws 10, twa 40 gives 4 + 2.5 + 0.8 = 7.3, and tws
  // 12, twa 50 gives 4 + 3 + 1 = 8.0.
  std::vector<PolarRow> rows;
  for (const double w : tws)
    for (const double a : twa) rows.emplace_back(name, w, a, 4 + w / 4 + a / 50 + offset);
  return rows;
}

// The left vector is taken by value and the right one is appended to it. Tests can therefore chain
// configurations in the exact order they are stored, which decides list order and palette position
// in the checks below.
std::vector<PolarRow> operator+(std::vector<PolarRow> a, const std::vector<PolarRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test gets a fresh scratch root with a path manager, boat storage, polar storage and a real
// polar manager built on it. Tabs from make_tab report their events into the four recording
// vectors at the bottom of the fixture.
class PolarTab : public ::testing::Test {
 protected:
  PolarTab() {
    // Whatever the console prints while the storages and manager are set up goes into this
    // capture, which only lasts for the constructor.
    console::Capture quiet;
    paths = std::make_unique<PathManagerImpl>(test::make_config(root));
    data_dir = paths->get_data_dir();
    boat = std::make_shared<ParquetBoatDataStorageImpl>(*paths);
    store = std::make_shared<ParquetPolarDataStorageImpl>(*paths);
    // The manager shares the fixture's boat and polar stores, so a file written through paths is
    // what both the manager and the tab read.
    manager = std::make_shared<PolarManagerImpl>(*paths, boat, store);
  }

  // This replaces the polar data file with exactly these rows. A failed ASSERT here only returns
  // from the helper, as gtest assertions do in void functions.
  void write_polar(const std::vector<PolarRow>& rows) {
    ASSERT_TRUE(write_parquet(test::polar_of(rows), paths->get_polar_data_file_path()));
  }

  // Each race gets its own folder under the boat data dir holding one parsed NMEA parquet file.
  // The source_file column is dropped before the table is written.
  void record_race(const std::string& race, const std::vector<test::Rec>& rows) {
    const fs::path file = fs::path(paths->get_boat_data_dir()) / race / "nmea_data_parsed.parquet";
    fs::create_directories(file.parent_path());
    RecordTable t = test::recorded(rows);
    t.drop_column("source_file");
    ASSERT_TRUE(write_parquet(t, file.string()));
  }

  // A null argument falls back to the fixture's real manager. Each subscription appends the
  // event's value, so tests clear the matching vector before an action and count or inspect it
  // afterwards.
  std::unique_ptr<PolarManagerUIImpl> make_tab(std::shared_ptr<PolarManagerInterface> pm = nullptr) {
    console::Capture quiet;
    auto tab = std::make_unique<PolarManagerUIImpl>(nullptr, data_dir, pm ? pm : manager);
    tab->get_widget()->resize(1400, 900);
    subscribe<events::FiltersChanged>(*tab, [this](const events::FiltersChanged& e) { filters.push_back(e.value); });
    subscribe<events::PolarPlotDisplayed>(*tab, [this](const events::PolarPlotDisplayed& e) { plots.push_back(e.value); });
    subscribe<events::PolarDataCreated>(*tab, [this](const events::PolarDataCreated& e) { created.push_back(e.value); });
    subscribe<events::PolarDataExported>(*tab, [this](const events::PolarDataExported& e) { exported.push_back(e.value); });
    return tab;
  }

  // Names come back in sail_rows order, which is the order the tab lists them.
  static std::vector<std::string> names(const PolarManagerUIImpl& tab) {
    std::vector<std::string> out;
    for (const auto& [name, row] : tab.sail_rows()) out.push_back(name);
    return out;
  }
  // Returns null for an unknown name; callers dereference the result directly, so they must only
  // ask for listed names.
  static ColoredCheckboxWidget* sail(const PolarManagerUIImpl& tab, const std::string& name) {
    for (const auto& [n, row] : tab.sail_rows())
      if (n == name) return row;
    return nullptr;
  }
  // The diagram title is read from the canvas's accessible name. A tab without a plot canvas
  // yields an empty string.
  static QString plot_title(const PolarManagerUIImpl& tab) {
    return tab.plot_canvas() ? tab.plot_canvas()->accessibleName() : QString();
  }
  // Null when there is no Sailect canvas or when its content is not a Sailect figure, so tests can
  // ASSERT_NE before reading the grid.
  static const charts::SailectGrid* grid(const PolarManagerUIImpl& tab) {
    if (!tab.sailect_canvas()) return nullptr;
    const auto* c = dynamic_cast<const charts::SailectFigureContent*>(tab.sailect_canvas()->content().get());
    return c ? &c->grid() : nullptr;
  }
  // Each recorded message box becomes "title / text", so a whole sequence of boxes can be compared
  // as one vector.
  static std::vector<std::string> box_texts(const test::RecordedBoxes& boxes) {
    std::vector<std::string> out;
    for (const auto& b : boxes.boxes) out.push_back(b.title.toStdString() + " / " + b.text.toStdString());
    return out;
  }

  // root is declared first, so it is destroyed last and the scratch folder outlives every storage
  // object that points into it.
  test::TempDir root;
  std::unique_ptr<PathManagerImpl> paths;
  std::string data_dir;
  std::shared_ptr<ParquetBoatDataStorageImpl> boat;
  std::shared_ptr<ParquetPolarDataStorageImpl> store;
  std::shared_ptr<PolarManagerImpl> manager;
  // filters and plots hold the events' JSON values; created and exported hold the file paths the
  // events carry.
  std::vector<Json> filters, plots;
  std::vector<std::string> created, exported;
};

// ---- Lists, colours, filters -----------------------------------------------------------------

TEST_F(PolarTab, WithoutAPolarTheListsSayThereIsNothing) {
  // With no polar file, the sail list still holds a single "default" row, while the TWS list is
  // empty and a label says so.
  auto tab = make_tab();
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"default"}));
  EXPECT_TRUE(tab->tws_rows().empty());
  auto* label = tab->get_widget()->findChild<QLabel*>("no_tws_label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "No TWS data available");
  EXPECT_EQ(plot_title(*tab), "Polar Diagram - No Data File Available");
  EXPECT_EQ(tab->get_widget()->findChild<QPushButton*>("switch_view_button")->text(), "Switch to Sailect");
}

TEST_F(PolarTab, ListsAreRebuiltFullyCheckedAndColoursStayWhileTheSetIsUnchanged) {
  write_polar(configuration("Main+J1") + configuration("Main+A2") + configuration("Code0"));
  auto tab = make_tab();
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"Main+J1", "Main+A2", "Code0"}));
  const auto& palette = charts::sail_palette();
  // Colours are handed out by stored position: Main+J1 is first and gets palette[0], Code0 is
  // third and gets palette[2].
  EXPECT_EQ(sail(*tab, "Main+J1")->color(), QColor(QString::fromStdString(palette[0])));
  EXPECT_EQ(sail(*tab, "Code0")->color(), QColor(QString::fromStdString(palette[2])));
  std::vector<std::string> tws_labels;
  for (const auto& [v, box] : tab->tws_rows()) tws_labels.push_back(box->text().toStdString());
  // TWS boxes are labelled with one decimal and " kt", one box per distinct wind speed.
  EXPECT_EQ(tws_labels, (std::vector<std::string>{"10.0 kt", "12.0 kt"}));

  // A refresh with the same set (stored in another order) keeps every colour and re-checks every row.
  sail(*tab, "Code0")->setChecked(false);
  // The same three names are stored in a different order and Code0 is unchecked before the
  // refresh.
  write_polar(configuration("Code0") + configuration("Main+J1") + configuration("Main+A2"));
  tab->update_ui();
  EXPECT_EQ(sail(*tab, "Code0")->color(), QColor(QString::fromStdString(palette[2])));
  EXPECT_EQ(sail(*tab, "Main+J1")->color(), QColor(QString::fromStdString(palette[0])));
  // The refresh re-checks every row, including Code0, which was unchecked just before.
  for (const auto& [n, row] : tab->sail_rows()) EXPECT_TRUE(row->isChecked()) << n;

  // A changed set: colours are handed out again by position.
  write_polar(configuration("Code0") + configuration("Main+J1") + configuration("Genoa"));
  // Genoa replaces Main+A2, so the set changes and positions are counted anew: Code0 is now first
  // (palette[0]) and Genoa third (palette[2]).
  tab->update_ui();
  EXPECT_EQ(sail(*tab, "Code0")->color(), QColor(QString::fromStdString(palette[0])));
  EXPECT_EQ(sail(*tab, "Genoa")->color(), QColor(QString::fromStdString(palette[2])));

  // The lookup stores a configuration it has not met at the map's size, wrapping after 16.
  EXPECT_EQ(tab->colors_for({"Main+J1", "New"}), (std::vector<std::string>{palette[1], palette[3]}));
  charts::SailColorMap fresh;
  // On a map that has never been synced, x and y get palette[0] and palette[1] from their
  // positions, and nothing is stored.
  EXPECT_EQ(fresh.lookup(std::vector<std::string>{"x", "y"}), (std::vector<std::string>{palette[0], palette[1]}));
  EXPECT_TRUE(fresh.empty());  // an empty map hands out by position without storing
  std::vector<std::string> many;
  for (int i = 0; i < 18; ++i) many.push_back(QString("S%1").arg(i).toStdString());
  // Eighteen names are synced. S17 sits at index 17, and 17 mod 16 = 1, so it gets palette[1].
  fresh.sync(many);
  EXPECT_EQ(fresh.colors().at("S17"), palette[1]);
}

TEST_F(PolarTab, FilterChangesRedrawAndTellTheMainWindow) {
  write_polar(configuration("A") + configuration("B"));
  auto tab = make_tab();
  // Events raised while the tab was built are dropped, so the counts below cover only the clicks
  // that follow.
  filters.clear();
  plots.clear();
  sail(*tab, "B")->setChecked(false);
  // Unchecking one box raises exactly one FiltersChanged, carrying both the sail list and the TWS
  // list.
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0], (Json{{"sail_configurations", {"A"}}, {"tws_filters", {10.0, 12.0}}}));
  EXPECT_EQ(plots.back(), Json("A"));  // one configuration travels as its text
  sail(*tab, "A")->setChecked(false);
  // With no sails checked, the title says so and still names the checked TWS bins.
  EXPECT_EQ(plot_title(*tab), "Polar Diagram - No Data for no sails selected and TWS bins 10.0, 12.0");
  // An empty selection is sent as an empty string, not as an empty array.
  EXPECT_EQ(plots.back(), Json(""));
  tab->select_all_sails(true);
  // Two or more configurations are sent as an array.
  EXPECT_EQ(plots.back(), (Json{"A", "B"}));
  tab->get_widget()->findChild<QPushButton*>("tws_filter_deselect_all")->click();
  EXPECT_EQ(plot_title(*tab), "Polar Diagram - No Data for sails: A, B and no TWS bins selected");
  // After "deselect all" on the TWS list, get_config reports an empty tws_filters array.
  EXPECT_EQ(tab->get_config(), (Json{{"sail_configurations", {"A", "B"}}, {"tws_filters", Json::array()}}));
  // The canvas is one widget, its content replaced; it says what it shows.
  EXPECT_EQ(tab->plot_canvas()->accessibleName(), plot_title(*tab));
  EXPECT_FALSE(tab->plot_canvas()->accessibleDescription().isEmpty());
}

TEST_F(PolarTab, SelectAllRunsTheFilterHandlingOnceWhateverTheNumberOfBoxes) {
  std::vector<PolarRow> rows;
  // 600 configurations, one row each, with speeds differing by 0.001 so no two rows are identical.
  for (int i = 0; i < 600; ++i) rows.emplace_back(QString("S%1").arg(i).toStdString(), 10, 40, 5.0 + i * 0.001);
  write_polar(rows);
  auto tab = make_tab();
  ASSERT_EQ(tab->sail_rows().size(), 600u);
  for (const char* button : {"sails_filter_deselect_all", "sails_filter_select_all"}) {
    // The counter shows how often the filter handling ran. A select or deselect all over 600 boxes
    // must run it once, not once per box.
    const int before = tab->filter_handling_runs();
    filters.clear();
    tab->get_widget()->findChild<QPushButton*>(button)->click();
    EXPECT_EQ(tab->filter_handling_runs() - before, 1) << button;
    EXPECT_EQ(filters.size(), 1u) << button;
  }
}

TEST_F(PolarTab, SetConfigChecksExactlyTheListedRowsAndLeavesAbsentKeysAlone) {
  write_polar(configuration("A") + configuration("B") + configuration("C"));
  auto tab = make_tab();
  filters.clear();
  // An empty object changes nothing and raises no event.
  tab->set_config(Json::object());
  EXPECT_TRUE(filters.empty());
  // Unknown is ignored. The result follows list order (A, C), not the order given, and the TWS
  // filters are untouched because their key is absent.
  tab->set_config(Json{{"sail_configurations", {"C", "A", "Unknown"}}});
  EXPECT_EQ(tab->get_config()["sail_configurations"], (Json{"A", "C"}));
  EXPECT_EQ(tab->get_config()["tws_filters"], (Json{10.0, 12.0}));
  // A and C were already checked, so only B changed and only one event was raised.
  EXPECT_EQ(filters.size(), 1u);  // only B changed
  // Only the TWS key is given, so the sails stay as they were; the integer 12 comes back as 12.0.
  tab->set_config(Json{{"tws_filters", {12}}});
  EXPECT_EQ(tab->get_config(), (Json{{"sail_configurations", {"A", "C"}}, {"tws_filters", {12.0}}}));
}

// ---- Build ----------------------------------------------------------------------------------

// A polar manager that records how it is called and answers as told.
class FakePolarManager : public PolarManagerImpl {
 public:
  using PolarManagerImpl::PolarManagerImpl;
  // This override records each call's window and calling thread, then either throws or returns
  // whatever result the test set.
  RecordTable create_polar_data(const RecordTable*, const std::optional<std::string>&, bool, const Value& start,
                                const Value& end) override {
    ++builds;
    build_thread = std::this_thread::get_id();
    starts.push_back(start);
    ends.push_back(end);
    if (throw_on_build) throw std::runtime_error("disk on fire");
    return result;
  }
  // builds is atomic because it is incremented on the build thread and read on the test thread.
  std::atomic<int> builds{0};
  // The id is compared against the test's own thread to show the build ran elsewhere.
  std::thread::id build_thread;
  std::vector<Value> starts, ends;
  bool throw_on_build = false;
  RecordTable result;
};

TEST_F(PolarTab, BuildRunsOffTheGuiThreadAndReportsAsThePartSays) {
  auto fake = std::make_shared<FakePolarManager>(*paths, boat, store);
  auto tab = make_tab(fake);
  struct Case {
    const char* name;
    bool throws;
    bool empty;
    std::vector<std::string> boxes;
    std::size_t events;
  };
  const std::vector<Case> cases{
      {"built", false, false, {"Success / Polar data refreshed successfully"}, 1},
      {"empty", false, true, {"Warning / Failed to create polar data"}, 0},
      {"failure", true, false, {"Error / Failed to create polar data: disk on fire"}, 0},
  };
  for (const Case& c : cases) {
    created.clear();
    fake->throw_on_build = c.throws;
    // An empty polar table stands for a build that produced nothing.
    fake->result = c.empty ? polar::empty_polar_table() : test::polar_of(configuration("A"));
    // The fake writes no file, so the success case writes A itself for the refresh after the build
    // to find.
    if (!c.empty && !c.throws) write_polar(configuration("A"));  // what the build would have written
    // The recorder is created anew each iteration, so it only catches the boxes from this case's
    // build.
    test::RecordedBoxes boxes;
    // The assertions right after read the build's outcome, so this call has to return only once
    // the build has finished and been reported.
    tab->create_polar_data();
    EXPECT_EQ(box_texts(boxes), c.boxes) << c.name;
    EXPECT_EQ(created.size(), c.events) << c.name;
    // In every case, including the throwing one, the build ran on a thread other than the test's.
    EXPECT_NE(fake->build_thread, std::this_thread::get_id()) << c.name;
  }
  // The polar file still holds A from the first case, so the list shows A after the failing cases
  // too.
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"A"}));
}

TEST_F(PolarTab, BuildDialogPresetsComeFromTheRecordedTimesAndABackwardWindowIsRefused) {
  // Recorded from 10:00:00 to 12:00:00.6 (7200.6 s later).
  record_race("race_a", test::steady(25, 40, 10, 6.0) + test::steady(25, 60, 14, 7.0, 7176.6));
  auto fake = std::make_shared<FakePolarManager>(*paths, boat, store);
  fake->result = test::polar_of(configuration("A"));
  write_polar(configuration("A"));
  auto tab = make_tab(fake);

  // Scripted answers are used in queued order, one for each of the three dialogs opened below.
  test::ScriptedDialogs dialogs;
  QDateTime shown_start, shown_end;
  // This starts as true, so the check below fails if the first script never runs.
  bool editors_enabled_at_first = true;
  // 1: keep the presets, clear "use all": the build gets the presets at whole seconds.
  dialogs.then([&](const DialogRequest& r) {
    auto* d = dynamic_cast<PolarBuildDialog*>(r.dialog);
    EXPECT_EQ(d->windowTitle(), "Generate Polar Data - Date Filter");
    // The editors start disabled, because "use all" starts checked.
    editors_enabled_at_first = d->start_edit()->isEnabled();
    shown_start = d->start();
    shown_end = d->end();
    d->use_all_checkbox()->setChecked(false);
    EXPECT_TRUE(d->end_edit()->isEnabled());
    d->accept();
    // The answer reports whether the accept was actually taken.
    return DialogAnswer{d->result() == QDialog::Accepted, {}, {}};
  });
  // 2: start after end: refused in the dialog, which stays open (then the user cancels).
  dialogs.then([&](const DialogRequest& r) {
    auto* d = dynamic_cast<PolarBuildDialog*>(r.dialog);
    d->use_all_checkbox()->setChecked(false);
    // Start is set one second after the preset end, which makes the window run backward.
    d->start_edit()->setDateTime(d->end().addSecs(1));
    d->accept();
    // The dialog refuses the accept and leaves its result at Rejected.
    EXPECT_EQ(d->result(), QDialog::Rejected);
    return DialogAnswer{false, {}, {}};
  });
  // 3: all data.
  dialogs.then([&](const DialogRequest& r) {
    // The third dialog is accepted untouched, so "use all" stays checked.
    r.dialog->accept();
    return DialogAnswer{true, {}, {}};
  });
  test::RecordedBoxes boxes;
  tab->open_build_dialog();
  EXPECT_FALSE(editors_enabled_at_first);
  // Presets are cut to whole seconds: 12:00:00.6 is shown as 12:00:00.000.
  EXPECT_EQ(shown_start.toString("yyyy-MM-dd HH:mm:ss.zzz"), "2024-06-01 10:00:00.000");
  EXPECT_EQ(shown_end.toString("yyyy-MM-dd HH:mm:ss.zzz"), "2024-06-01 12:00:00.000");
  ASSERT_EQ(fake->builds, 1);
  EXPECT_EQ(fake->starts[0], Value(test::at_second(0)));
  // The build receives second 0 and second 7200, so the 7200.6 s row falls outside the window.
  EXPECT_EQ(fake->ends[0], Value(test::at_second(7200)));  // 12:00:00.6 falls outside

  tab->open_build_dialog();
  // The refused window never reached the manager, but it did show an Invalid range box.
  EXPECT_EQ(fake->builds, 1);  // never reached the polar manager
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar data refreshed successfully",
                                                        "Invalid range / Start datetime must be before or equal to "
                                                        "end datetime."}));
  tab->open_build_dialog();
  ASSERT_EQ(fake->builds, 2);
  // With "use all" checked, both bounds are passed as null values.
  EXPECT_TRUE(fake->starts[1].is_null());
  EXPECT_TRUE(fake->ends[1].is_null());
}

TEST_F(PolarTab, ARealBuildWithThePresetWindowLeavesOutTheLastFractionOfASecond) {
  // 40 rows at 10 kn of wind from 10:00:00, then 40 rows at 14 kn whose speeds alternate and whose
  // last, at 12:00:00.6, is past the preset end (12:00:00): the 14 kn cells differ without it.
  std::vector<test::Rec> rows = test::steady(40, 40, 10, 6.0);
  // Forty 14 kn rows at TWA 40 run from 7161.6 s to 7200.6 s with speeds alternating 6.9 and 7.1.
  // The last one (i = 39, 7.1) is the only row past the preset end.
  for (int i = 0; i < 40; ++i) rows.push_back({7161.6 + i, 40.0, 14.0, i % 2 ? 7.1 : 6.9});
  record_race("race_a", rows);
  auto tab = make_tab();
  test::ScriptedDialogs dialogs;
  dialogs.then([](const DialogRequest& r) {
    auto* d = dynamic_cast<PolarBuildDialog*>(r.dialog);
    d->use_all_checkbox()->setChecked(false);
    d->accept();
    return DialogAnswer{true, {}, {}};
  });
  test::RecordedBoxes boxes;
  console::Capture quiet;
  tab->open_build_dialog();
  ASSERT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar data refreshed successfully"}));
  // The stored polar matches a build over seconds 0 to 7200 and differs from an unbounded build,
  // because only the unbounded build includes the 7.1 kn row at 7200.6 s.
  const auto stored = test::rows_of(manager->read_polar_data());
  EXPECT_EQ(stored, test::rows_of(manager->create_polar_data(nullptr, std::nullopt, false, Value(test::at_second(0)),
                                                             Value(test::at_second(7200)))));
  EXPECT_NE(stored, test::rows_of(manager->create_polar_data(nullptr, std::nullopt, false)));
  // After this build the sail list holds the single "default" row, and two TWS rows show the 10
  // and 14 kn bins.
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"default"}));
  EXPECT_EQ(tab->tws_rows().size(), 2u);
}

TEST_F(PolarTab, WithoutAPolarManagerEveryActionSaysSo) {
  // The tab is built without make_tab and without a manager, so no events are recorded and the
  // sail list is empty.
  auto tab = std::make_unique<PolarManagerUIImpl>(nullptr, data_dir, nullptr);
  EXPECT_TRUE(tab->sail_rows().empty());
  test::RecordedBoxes boxes;
  tab->create_polar_data();
  tab->export_all_selected();
  tab->import_polar();
  tab->get_widget()->findChild<QPushButton*>("generate_button")->click();
  // Each of the four actions, including the generate button, raises exactly one error box.
  ASSERT_EQ(boxes.boxes.size(), 4u);
  for (const auto& b : boxes.boxes) EXPECT_EQ(b.title + " / " + b.text, "Error / Polar manager not initialized");
}

// ---- Export ---------------------------------------------------------------------------------

TEST_F(PolarTab, ExportsAskForWhatTheyNeedAndReport) {
  // The slash in J1/J2 is what the file-name checks below rely on.
  write_polar(configuration("A") + configuration("J1/J2"));
  auto tab = make_tab();
  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;

  // Several checked: the "all data" export asks where, with the selected sails.
  const std::string several = root.file("out/several.xlsx");
  // The next file dialog is answered with this path.
  dialogs.then_accept(QString::fromStdString(several));
  tab->export_all_selected();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Export All Selected Sail Data");
  // The proposed file sits in the data dir under a fixed name.
  EXPECT_EQ(dialogs.requests[0].initial, QString::fromStdString((fs::path(data_dir) / "polar_selected.xlsx").string()));
  EXPECT_EQ(dialogs.requests[0].filter, "Excel Files (*.xlsx);;All Files (*)");
  EXPECT_TRUE(fs::exists(several));
  // "Export polar to excel" wants exactly one.
  tab->export_single_polar();
  sail(*tab, "A")->setChecked(false);
  sail(*tab, "J1/J2")->setChecked(false);
  tab->export_single_polar();
  tab->export_all_selected();
  EXPECT_EQ(box_texts(boxes),
            (std::vector<std::string>{"Success / Exported polar data for 2 sails to " + several,
                                      "Warning / Please select only one sail configuration to export",
                                      "Warning / Please select a sail configuration to export",
                                      "Warning / Please select at least one sail configuration to export"}));
  // Only the successful export raised PolarDataExported.
  EXPECT_EQ(exported, (std::vector<std::string>{several}));

  // One configuration: its own dialog. A name with a slash never moves the dialog to a folder.
  boxes.boxes.clear();
  sail(*tab, "J1/J2")->setChecked(true);
  const std::string csv = root.file("out/j1j2.CSV");
  dialogs.then_accept(QString::fromStdString(csv));
  tab->export_single_polar();
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[1].title, "Export Polar Data");
  // The slash in the proposed name becomes "_", so the proposed path stays directly in the data
  // dir.
  EXPECT_EQ(dialogs.requests[1].initial, QString::fromStdString((fs::path(data_dir) / "polar_J1_J2.xlsx").string()));
  EXPECT_EQ(dialogs.requests[1].filter, "Excel Files (*.xlsx);;CSV Files (*.csv);;All Files (*)");
  // A .csv name gets a CSV file that spreadsheets open, not a workbook under that name.
  EXPECT_EQ(test::read_file(csv).substr(0, 14), "twa/tws,10,12\n");
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar sheet exported successfully to " + csv}));

  // The workbook keeps the configuration's text; its sheet name has "_" for the slash.
  boxes.boxes.clear();
  const std::string book = root.file("out/full.xlsx");
  // With an explicit path no dialog is shown; the export writes the workbook and reports it.
  EXPECT_TRUE(tab->export_polar_data("J1/J2", book, false));
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar data exported successfully to " + book}));
  EXPECT_EQ(exported.back(), book);

  // Cancel ends quietly; an unknown configuration fails with the Part's box.
  boxes.boxes.clear();
  // The cancelled dialog makes export_polar_data return false without any box.
  dialogs.then_cancel();
  EXPECT_FALSE(tab->export_polar_data("A"));
  console::Capture quiet;
  // For an unknown configuration the export returns false, shows one warning and writes no file.
  EXPECT_FALSE(tab->export_polar_data("Genoa", root.file("out/genoa.xlsx")));
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Warning / Failed to export polar data"}));
  EXPECT_FALSE(fs::exists(root.file("out/genoa.xlsx")));
}

// ---- Import ---------------------------------------------------------------------------------

TEST_F(PolarTab, ImportProposesNamesSkipsEmptyOnesAndRefreshes) {
  // A is written first; the file is then briefly replaced to export the source workbook, and A is
  // written back before the tab is built.
  write_polar(configuration("A"));
  const std::string book = root.file("in.xlsx");
  // A workbook of the program's own: grid sheets "Polar Main+Jib" and "Polar Code0".
  write_polar(configuration("Main+Jib", {10}, {40}, 1) + configuration("Code0", {10}, {40}, 2));
  {
    console::Capture quiet;
    // The export writes one sheet per configuration, which gives the workbook its two Polar
    // sheets.
    ASSERT_TRUE(manager->export_polar_to_excel({"Main+Jib", "Code0"}, book, false));
  }
  write_polar(configuration("A"));
  auto tab = make_tab();
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"A"}));

  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;
  QStringList proposals;
  // The first answer picks the workbook in the file dialog; the second script drives the import
  // dialog.
  dialogs.then_accept(QString::fromStdString(book)).then([&](const DialogRequest& r) {
    auto* d = dynamic_cast<PolarImportDialog*>(r.dialog);
    EXPECT_EQ(d->windowTitle(), "Select sheets to import");
    for (int i = 0; i < d->row_count(); ++i) proposals << d->row_name(i)->text();
    // A name of only spaces counts as cleared, so that sheet is skipped.
    d->row_name(1)->setText("   ");  // "Polar Code0" with its name cleared: skipped
    EXPECT_TRUE(d->replace_checkbox()->isChecked());
    return DialogAnswer{true, {}, {}};
  });
  console::Capture quiet;
  tab->import_polar();
  EXPECT_EQ(proposals, (QStringList{"Main+Jib", "Code0"}));
  EXPECT_EQ(dialogs.requests[0].title, "Import Polar from Excel");
  EXPECT_EQ(dialogs.requests[0].filter, "Excel Files (*.xlsx);;All Files (*)");
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar data imported successfully."}));
  // A stays and Main+Jib is added; Code0 is missing because its name was cleared.
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"A", "Main+Jib"}));

  // Every name cleared: nothing to import.
  boxes.boxes.clear();
  dialogs.then_accept(QString::fromStdString(book)).then([](const DialogRequest& r) {
    auto* d = dynamic_cast<PolarImportDialog*>(r.dialog);
    // Only the first row stays checked, and then its name is cleared, which leaves nothing to
    // import.
    for (int i = 0; i < d->row_count(); ++i) d->row_checkbox(i)->setChecked(i == 0);
    d->row_name(0)->clear();
    return DialogAnswer{true, {}, {}};
  });
  tab->import_polar();
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Nothing to import / No sheets selected."}));
}

TEST_F(PolarTab, WorkbooksFromOutsideEndInThePartsBoxes) {
  write_polar(configuration("A"));
  auto tab = make_tab();
  const std::string not_a_book = root.file("notes.xlsx");
  // This is plain text under a .xlsx name, not a zip archive, so opening it fails.
  test::write_file(not_a_book, "just text");
  const std::string no_polar = root.file("other.xlsx");
  // A valid workbook whose sheet names do not start with "Polar ".
  test::write_zip(no_polar, test::workbook_members({{"Sheet1", ""}, {"Polarity", ""}}));
  // A sheet of the right name whose cells are not a polar: the import fails, the polar stays.
  const std::string bad_cells = root.file("bad.xlsx");
  // The sheet name is XML-escaped in the archive, so the workbook shows it as "Polar <b>X</b>".
  // Its only cell is text, which is not a polar grid.
  test::write_zip(bad_cells, test::workbook_members({{"Polar &lt;b&gt;X&lt;/b&gt;", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)"}}));
  // A sheet with a few unreadable cells: what could be read is imported, and the box says what was not.
  const std::string some_bad = root.file("some_bad.xlsx");
  // Sheet B has a header row of TWA, 10, 12 and one data row at 40 holding 5.5 and the text "ten".
  test::write_zip(some_bad, test::workbook_members(
                                {{"Polar B", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>TWA</t></is></c><c r="B1"><v>10</v></c><c r="C1"><v>12</v></c></row>)"
                                             R"(<row r="2"><c r="A2"><v>40</v></c><c r="B2"><v>5.5</v></c><c r="C2" t="inlineStr"><is><t>ten</t></is></c></row>)"}}));
  // This snapshot is compared after the three failing imports to show the polar file was not
  // touched.
  const std::string before = test::read_file(paths->get_polar_data_file_path());

  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;
  QString label_format_checked;
  // Three file answers are queued, but only the third workbook reaches the import dialog; the
  // first two fail before it opens.
  dialogs.then_accept(QString::fromStdString(not_a_book))
      .then_accept(QString::fromStdString(no_polar))
      .then_accept(QString::fromStdString(bad_cells))
      .then([&](const DialogRequest& r) {
        auto* d = dynamic_cast<PolarImportDialog*>(r.dialog);
        // The sheet's name is shown as it is written, never as markup.
        for (QLabel* l : d->findChildren<QLabel*>())
          if (l->text().contains("<b>")) label_format_checked = l->textFormat() == Qt::PlainText ? "plain" : "rich";
        // The proposed name drops the "Polar " prefix and keeps the markup as literal text.
        EXPECT_EQ(d->row_name(0)->text(), "<b>X</b>");
        return DialogAnswer{true, {}, {}};
      });
  console::Capture quiet;
  tab->import_polar();
  tab->import_polar();
  tab->import_polar();
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].title, "Error");
  EXPECT_TRUE(boxes.boxes[0].text.startsWith("Failed to open Excel file: ")) << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(box_texts(boxes)[1], "No Polar Sheets / No sheets starting with 'Polar ' were found in the file.");
  EXPECT_EQ(box_texts(boxes)[2], "Warning / Failed to import polar data.");
  EXPECT_EQ(label_format_checked, "plain");
  // The polar file is byte for byte unchanged after the three failures.
  EXPECT_EQ(test::read_file(paths->get_polar_data_file_path()), before);

  boxes.boxes.clear();
  // then_accept() with no argument accepts the import dialog as it stands.
  dialogs.then_accept(QString::fromStdString(some_bad)).then_accept();
  tab->import_polar();
  // The success box also counts the skipped cells and quotes the text that could not be read.
  EXPECT_EQ(box_texts(boxes), (std::vector<std::string>{"Success / Polar data imported successfully.\n\n"
                                                        "1 cell skipped: 1 speed that is not a number ('ten')."}));
  EXPECT_EQ(names(*tab), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PolarTab, AThousandPolarSheetsGiveAScrollingDialog) {
  QStringList sheets;
  for (int i = 0; i < 1000; ++i) sheets << QString("Polar S%1").arg(i);
  // 1000 sheets put the rows inside a scroll area, which keeps the dialog at most 700 high.
  PolarImportDialog d(sheets);
  EXPECT_EQ(d.row_count(), 1000);
  auto* scroll = d.findChild<QScrollArea*>("polar_import_rows");
  ASSERT_NE(scroll, nullptr);
  EXPECT_LE(d.height(), 700);
  EXPECT_EQ(d.mapping().size(), 1000u);
  // A prefix with nothing after it is returned unchanged.
  EXPECT_EQ(PolarImportDialog::proposed_name("Polar "), "Polar ");
  // The prefix is matched regardless of case, and the surrounding spaces are trimmed.
  EXPECT_EQ(PolarImportDialog::proposed_name("POLAR   Main+Jib  "), "Main+Jib");
}

// ---- Sailect --------------------------------------------------------------------------------

TEST_F(PolarTab, SailectViewSwitchesAndExplainsAnEmptySelection) {
  // B is 0.5 kn faster than A in every cell, so B wins everywhere.
  write_polar(configuration("A", {10, 11, 12}, {40, 45}) + configuration("B", {10, 11, 12}, {40, 45}, 0.5));
  auto tab = make_tab();
  auto* switch_button = tab->get_widget()->findChild<QPushButton*>("switch_view_button");
  auto* granularity = tab->get_widget()->findChild<QPushButton*>("granularity_button");
  auto* group = tab->get_widget()->findChild<QGroupBox*>("plot_group");
  // Switching views shows the Sailect canvas and the granularity button, and hides the polar
  // canvas.
  tab->toggle_canvas();
  EXPECT_TRUE(tab->sailect_shown());
  EXPECT_EQ(switch_button->text(), "Switch to Polar");
  EXPECT_EQ(group->title(), "Sailect");
  EXPECT_FALSE(granularity->isHidden());
  EXPECT_TRUE(tab->get_figure_canvas()->isHidden());
  ASSERT_NE(grid(*tab), nullptr);
  // The compact view keeps only even wind speeds, so 11 is dropped.
  EXPECT_EQ(grid(*tab)->tws, (std::vector<double>{10, 12}));  // compact: even wind speeds
  EXPECT_EQ(tab->sailect_canvas()->height(), 1000);

  tab->toggle_granularity();
  EXPECT_EQ(granularity->text(), "Switch to global view");
  EXPECT_EQ(grid(*tab)->tws, (std::vector<double>{10, 11, 12}));
  // The height is rows × 30 + 150. With two angles that gives 210, which is raised to the minimum
  // of 1000.
  EXPECT_EQ(tab->sailect_canvas()->height(), 1000);  // 2 rows: clamped to 1000

  // B wins every cell: deselecting it leaves nothing, and the area keeps what it shows.
  const FigureCanvas* before = tab->sailect_canvas();
  sail(*tab, "B")->setChecked(false);
  // With B deselected no cell has a winner, and the area keeps the same canvas object rather than
  // replacing it.
  EXPECT_EQ(tab->sailect_canvas(), before);

  tab->select_all_tws(false);
  auto* message = tab->sailect_area()->findChild<QLabel*>("sailect_message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Please select at least one TWS bin to display data");
  tab->select_all_tws(true);
  tab->select_all_sails(false);
  // Deferred deletes are run so that a label removed with deleteLater cannot be found by findChild
  // below.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  message = tab->sailect_area()->findChild<QLabel*>("sailect_message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Please select at least one sail configuration to display data");

  tab->toggle_canvas();
  EXPECT_EQ(switch_button->text(), "Switch to Sailect");
  EXPECT_EQ(group->title(), "Polar Diagram");
  EXPECT_TRUE(granularity->isHidden());
  // Back in the polar view, the title names all three TWS bins.
  EXPECT_EQ(plot_title(*tab), "Polar Diagram - No Data for no sails selected and TWS bins 10.0, 11.0, 12.0");
  // The detailed setting is kept across the view switch.
  EXPECT_TRUE(tab->detailed_view());  // survives the switch
}

TEST_F(PolarTab, SailectGridKeepsOnlyTheSelectedWinnersAndSizesItsBody) {
  // A wins at 40 degrees, B at 45; 40 angles in the detailed view.
  std::vector<double> angles;
  for (int a = 40; a < 80; ++a) angles.push_back(a);
  std::vector<PolarRow> rows;
  for (const double a : angles) {
    // A does 7.0 at even angles and 6.0 at odd ones; B does 6.5 everywhere, so A wins the even
    // angles and B the odd ones.
    rows.emplace_back("A", 10, a, static_cast<int>(a) % 2 == 0 ? 7.0 : 6.0);
    rows.emplace_back("B", 10, a, static_cast<int>(a) % 2 == 0 ? 6.5 : 6.5);
  }
  write_polar(rows);
  auto tab = make_tab();
  // Granularity is switched before the Sailect view is first shown, so the first grid is already
  // the detailed one.
  tab->toggle_granularity();  // detailed before the first grid
  tab->toggle_canvas();
  ASSERT_NE(grid(*tab), nullptr);
  EXPECT_EQ(grid(*tab)->twa.size(), 40u);
  // 40 angles × 30 + 150 = 1350, which is above the 1000 minimum.
  EXPECT_EQ(tab->sailect_canvas()->height(), 40 * 30 + 150);
  EXPECT_EQ(tab->sailect_table()->header()->height(), 50);
  EXPECT_EQ(tab->sailect_canvas()->width(), tab->sailect_table()->header()->width());

  // Deselecting B blanks the odd angles even though A sails there at 6.0, because winners are
  // chosen across all configurations before the selection is applied.
  sail(*tab, "B")->setChecked(false);
  const charts::SailectGrid* g = grid(*tab);
  ASSERT_NE(g, nullptr);
  // Only the even angles (won by A) remain: B's cells are blank although A sails there.
  EXPECT_EQ(g->twa.size(), 20u);
  EXPECT_EQ(g->configurations, (std::vector<std::string>{"A"}));
  for (const double a : g->twa) EXPECT_EQ(static_cast<int>(a) % 2, 0);
  // The grid's colours come from the tab's colour map.
  EXPECT_EQ(g->colors, (std::vector<std::string>{tab->color_map().at("A")}));

  // Compact view with only odd wind speeds: nothing to draw, the area is left empty.
  write_polar(configuration("A", {11}, {40, 45}));
  tab->update_ui();
  tab->toggle_granularity();  // back to compact
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(tab->sailect_table(), nullptr);
  EXPECT_TRUE(tab->sailect_area()->findChildren<FixedHeaderTableWidget*>().isEmpty());
}

// ---- Widgets --------------------------------------------------------------------------------

TEST(ColoredCheckboxWidgetTest, ColoursAndClicksAnywhereOnTheRow) {
  // Markup in the label is kept as literal text.
  ColoredCheckboxWidget row("<b>Main</b>+J1");
  row.resize(300, 30);
  row.show();
  // Until a colour is set, color() is invalid.
  EXPECT_FALSE(row.color().isValid());
  EXPECT_EQ(row.checkbox()->text(), "<b>Main</b>+J1");
  struct Case {
    std::function<void()> apply;
    QColor expected;
  };
  const std::vector<Case> cases{
      {[&] { row.set_color(QString("#4285F4")); }, QColor("#4285F4")},
      {[&] { row.set_color(QString("not a colour")); }, QColor("#4285F4")},
      {[&] { row.set_color(std::vector<double>{1.0, 0.5, 0.0}); }, QColor(255, 127, 0)},
      {[&] { row.set_color(std::vector<double>{0.2, 0.4}); }, QColor(255, 127, 0)},
      {[&] { row.set_color(std::vector<double>{0.2, 1.4, 0.1}); }, QColor(255, 127, 0)},
      {[&] { row.set_color(std::vector<double>{0.0, 0.0, 1.0, 0.5}); }, QColor(0, 0, 255)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].apply();
    EXPECT_EQ(row.color(), cases[i].expected) << i;
  }
  int changes = 0;
  QObject::connect(&row, &ColoredCheckboxWidget::stateChanged, [&] { ++changes; });
  // A press beside the box toggles it once.
  const QPoint beside(row.width() - 5, row.height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, beside, row.mapToGlobal(beside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&row, &press);
  EXPECT_TRUE(row.isChecked());
  // One press toggles the box once and raises one stateChanged.
  EXPECT_EQ(changes, 1);
  row.setChecked(false);
  // Changing the state from code raises stateChanged as well.
  EXPECT_EQ(changes, 2);
}

TEST(FigureWidgets, WheelScrollsTheEnclosingAreaAndTheHeaderFollowsTheBody) {
  FixedHeaderTableWidget table;
  table.resize(700, 400);
  auto grid = std::make_shared<charts::SailectGrid>();
  // Header and body share one grid, and both canvases are wider than the table.
  auto* header = new FigureCanvas(std::make_shared<charts::SailectFigureContent>(grid, charts::SailectFigureContent::Part::Header));
  header->setFixedSize(1200, 50);
  auto* body = new ScrollableFigureCanvas(std::make_shared<charts::SailectFigureContent>(grid, charts::SailectFigureContent::Part::Body));
  body->setFixedSize(1200, 2000);
  table.set_header(header);
  table.set_body(body);
  table.show();
  // Events are processed so the scroll ranges exist before the maximum is checked.
  QApplication::processEvents();

  // The wheel over the canvas moves the scroll area, not nothing.
  QScrollBar* v = table.body_area()->verticalScrollBar();
  ASSERT_GT(v->maximum(), 0);
  const QPointF at(50, 50);
  // An angle delta of −120 is one wheel notch downward.
  QWheelEvent wheel(at, body->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(body, &wheel);
  EXPECT_GT(v->value(), 0);

  // The header follows the body's horizontal position.
  table.settle();
  QApplication::processEvents();
  // The width is max(400, table width − 20): 700 gives 680, 1500 gives 1480 and 300 gives 400.
  EXPECT_EQ(header->width(), 680);  // max(400, 700 - 20)
  EXPECT_EQ(body->width(), 680);
  EXPECT_EQ(body->height(), 2000);
  table.resize(1500, 400);
  table.settle();
  QApplication::processEvents();
  EXPECT_EQ(body->width(), 1480);
  table.resize(300, 400);
  table.settle();
  QApplication::processEvents();
  EXPECT_EQ(header->width(), 400);
  QScrollBar* h = table.body_area()->horizontalScrollBar();
  ASSERT_GT(h->maximum(), 0);
  // Scrolling the body horizontally moves the header's scroll bar to the same value.
  h->setValue(h->maximum() / 2);
  EXPECT_EQ(table.header_area()->horizontalScrollBar()->value(), h->value());
  // settle puts the horizontal position back to 0.
  table.settle();  // back to the left edge
  EXPECT_EQ(h->value(), 0);
  EXPECT_EQ(body->focusPolicy(), Qt::StrongFocus);
}

TEST(FigureWidgets, SaveImageWritesWhatTheCanvasShows) {
  test::TempDir dir;
  polar::PolarFigure f;
  f.title = "Polar Diagram";
  FigureCanvas canvas(std::make_shared<charts::PolarFigureContent>(f));
  canvas.resize(640, 480);
  canvas.set_image_folder(QString::fromStdString(dir.str()));
  test::ScriptedDialogs dialogs;
  test::RecordedBoxes boxes;
  // The first answer has no extension but the SVG filter, so ".svg" is appended. The second answer
  // names a PNG file directly.
  dialogs.then_accept(QString::fromStdString(dir.file("plot")), "SVG Image (*.svg)")
      .then_accept(QString::fromStdString(dir.file("plot.png")));
  EXPECT_EQ(canvas.save_image(), std::optional<QString>(QString::fromStdString(dir.file("plot.svg"))));
  // The proposed name is the title with "_" for the space and ".png", inside the folder set above.
  EXPECT_EQ(dialogs.requests[0].initial, QString::fromStdString(dir.file("Polar_Diagram.png")));
  EXPECT_EQ(dialogs.requests[0].filter, "PNG Image (*.png);;SVG Image (*.svg)");
  EXPECT_NE(test::read_file(dir.file("plot.svg")).find("<svg"), std::string::npos);
  ASSERT_TRUE(canvas.save_image().has_value());
  // The PNG is the size of the canvas, 640 × 480.
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("plot.png"))).size(), QSize(640, 480));
  // Each save raised one box.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  // The context menu holds the action.
  QMenu* menu = canvas.build_context_menu();
  // The context menu holds only the save action.
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Save image…"));
}

}  // namespace
}  // namespace skv::ui
