/*
 * Tests the sail configuration manager. It tracks the active sail set, maneuver mode and per-sail
 * start times. It writes a JSON state file, a Parquet history of configurations and, when enabled,
 * a Parquet table of maneuvers. ManagerEnv owns an inventory in a temporary folder and gives the
 * manager a clock lambda that reads env.now, so tests move time by hand and check durations
 * exactly. Sail changes are accepted only between start_maneuver and end_maneuver. end_maneuver
 * appends a history row, and usage seconds go into a sail's inventory record when it is
 * deactivated. Several tests build a second manager on the same folder to check that state
 * survives a restart.
 */
#include "sails/sail_configuration_manager_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/console.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails_test_support.h"
#include "storage/parquet_io.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

const Timestamp kT0 = from_civil({2025, 6, 1, 10, 0, 0, 0});

// Converts seconds to microseconds and truncates toward zero: 22.5 s adds 22,500,000 µs, and any
// sub-microsecond fraction is dropped.
Timestamp seconds_after(Timestamp t, double s) { return Timestamp{t.us + static_cast<std::int64_t>(s * 1e6)}; }

// A data folder, its inventory and a clock the test moves by hand.
struct ManagerEnv : test::SailEnv {
  // The inventory is a shared pointer, so the manager and the test read and change the same sail
  // records.
  std::shared_ptr<JsonSailInventoryImpl> inventory = std::make_shared<JsonSailInventoryImpl>(paths);
  Timestamp now = kT0;

  // Angle bounds are written into metadata only when given, so an absent bound means no key at
  // all; the sail's generated id is returned.
  std::string add(const std::string& name, const std::string& type = "foc", std::optional<int> min = std::nullopt,
                  std::optional<int> max = std::nullopt, double area = 0.0) {
    auto s = std::make_unique<SailImpl>(name, type, area);
    if (min) s->metadata()["angle_min_deg"] = *min;
    if (max) s->metadata()["angle_max_deg"] = *max;
    return inventory->add_sail(std::move(s));
  }
  std::unique_ptr<SailConfigurationManagerImpl> manager() {
    // The lambda captures this and reads now on every call, so the env must outlive each manager,
    // and moving now moves the manager's clock.
    return std::make_unique<SailConfigurationManagerImpl>(inventory, paths, [this] { return now; });
  }
  RecordTable history() { return read_parquet(paths.get_sail_state_file_path()).value(); }
  RecordTable maneuvers() { return read_parquet(paths.get_maneuver_data_file_path()).value(); }
  // The state file's location is built here as sail_state.json in the JSON folder.
  std::string state_file() { return (fs::path(paths.get_json_dir()) / "sail_state.json").string(); }
};

// Starts a maneuver, sets the active set, ends it after the given seconds.
void swap_to(SailConfigurationManagerImpl& m, ManagerEnv& env, const std::vector<std::string>& ids, double seconds) {
  // The ASSERTs inside this void helper end only the helper on failure, not the calling test.
  ASSERT_TRUE(m.start_maneuver());
  ASSERT_TRUE(m.set_active_sails(ids));
  // Time moves between setting the sails and ending, so the maneuver lasts exactly the given
  // seconds.
  env.now = seconds_after(env.now, seconds);
  ASSERT_TRUE(m.end_maneuver());
}

TEST(SailConfiguration, ConfigurationStringOrderAndAngleBounds) {
  ManagerEnv env;
  const std::string genoa = env.add("genoa", "génois", 30, 120);
  const std::string main = env.add("Main", "grand-voile", 60, 180);
  const std::string code0 = env.add("code 0", "code 0");
  const std::string zero = env.add("Zulu", "spi", 0, std::nullopt);
  console::Capture cap;
  auto m = env.manager();
  // A new manager with no active sails reports "none".
  EXPECT_EQ(m->get_active_configuration(), "none");

  // Each case gives the ids to activate, the expected joined names and the expected bounds: the
  // largest angle_min_deg and the smallest angle_max_deg among the active sails.
  struct Case {
    std::vector<std::string> ids;
    std::string names;
    std::optional<double> lo, hi;
  } cases[] = {
      {{genoa, main}, "Main+genoa", 60.0, 120.0},
      {{genoa, main, code0}, "Main+code 0+genoa", 60.0, 120.0},  // no metadata changes neither bound
      {{code0}, "code 0", std::nullopt, std::nullopt},
      {{code0, zero}, "Zulu+code 0", 0.0, std::nullopt},  // 0 counts as a value
      {{"not-in-inventory"}, "none", std::nullopt, std::nullopt},
  };
  // Names are joined in byte order, so capitals sort first: "Main" comes before "genoa" and "Zulu"
  // before "code 0". For the bounds, genoa 30–120 with Main 60–180 gives max(30, 60) = 60 and
  // min(120, 180) = 120. An id missing from the inventory contributes nothing, and the
  // configuration becomes "none".
  for (const auto& c : cases) {
    ASSERT_TRUE(m->start_maneuver());
    // While a maneuver is open, the configuration text is "maneuver" whatever the set holds.
    EXPECT_EQ(m->get_active_configuration(), "maneuver");
    ASSERT_TRUE(m->set_active_sails(c.ids));
    ASSERT_TRUE(m->end_maneuver());
    const SailConfigurationTuple t = m->get_configuration_tuple();
    EXPECT_EQ(m->get_active_configuration(), c.names);
    EXPECT_EQ(t.max_angle_min_deg, c.lo) << c.names;
    EXPECT_EQ(t.min_angle_max_deg, c.hi) << c.names;
    // The ids text has as many '+' separators as the names text, so both list the same known sails
    // and both leave out unknown ids.
    EXPECT_EQ(std::count(t.ids.begin(), t.ids.end(), '+'), std::count(c.names.begin(), c.names.end(), '+'));
  }
}

TEST(SailConfiguration, RefusalsAndTheirConsoleLines) {
  ManagerEnv env;
  const std::string a = env.add("A");
  auto m = env.manager();
  // The history is read before the refusals to show that refused calls append no row.
  const RecordTable history_before = env.history();
  console::Capture cap;
  // Outside maneuver mode, toggling and setting are both refused, and each prints the same line.
  EXPECT_FALSE(m->toggle_sail(a));
  EXPECT_FALSE(m->set_active_sails({a}));
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Cannot change sails outside of maneuver mode",
                                                    "Cannot change sails outside of maneuver mode"}));
  EXPECT_TRUE(m->active_sail_ids().empty());
  // end_maneuver without a start returns false and writes no history.
  EXPECT_FALSE(m->end_maneuver());
  EXPECT_EQ(env.history(), history_before);

  ASSERT_TRUE(m->start_maneuver());
  const Timestamp first_start = *m->maneuver_start_time();
  env.now = seconds_after(env.now, 5);
  // A second start is refused and keeps the first start time, although the clock has moved 5 s.
  EXPECT_FALSE(m->start_maneuver());
  EXPECT_EQ(m->maneuver_start_time(), first_start);
  cap.clear();
  // An unknown id is refused even in maneuver mode, and the message names it.
  EXPECT_FALSE(m->toggle_sail("ghost"));
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Unknown sail: ghost"}));
  // Toggling the same known sail twice adds it, then removes it.
  EXPECT_TRUE(m->toggle_sail(a));
  EXPECT_EQ(m->active_sail_ids(), (std::set<std::string>{a}));
  EXPECT_TRUE(m->toggle_sail(a));
  EXPECT_TRUE(m->active_sail_ids().empty());
}

TEST(SailConfiguration, ManeuverSwappingOneSailForAnotherWithSavingOn) {
  ManagerEnv env;
  const std::string a = env.add("Genoa A", "génois", 30, 120);
  const std::string b = env.add("Code-0 B", "code 0", 40, 100);
  const std::string c = env.add("Main", "grand-voile");
  auto m = env.manager();
  // The first set-up runs with saving off, so it writes only a history row; saving is switched on
  // afterwards.
  swap_to(*m, env, {a, c}, 1);
  m->set_save_maneuver_times(true);

  env.now = seconds_after(env.now, 600);
  const Timestamp start = env.now;
  ASSERT_TRUE(m->start_maneuver());
  env.now = seconds_after(env.now, 20);
  ASSERT_TRUE(m->toggle_sail(a));
  ASSERT_TRUE(m->toggle_sail(b));
  env.now = seconds_after(env.now, 22.5);
  // The maneuver lasts 20 + 22.5 = 42.5 s from start to end.
  ASSERT_TRUE(m->end_maneuver());
  const Timestamp end = env.now;

  const RecordTable mv = env.maneuvers();
  ASSERT_EQ(mv.num_rows(), 1u);
  // The three timing columns come first, then one remove_/install_ pair per sail safe name in
  // inventory order: "Genoa A" gives genoa_a and "Code-0 B" gives code_0_b.
  EXPECT_EQ(mv.column_names(),
            (std::vector<std::string>{"maneuver_start_time", "maneuver_end_time", "maneuver_duration_seconds",
                                      "remove_genoa_a", "install_genoa_a", "remove_code_0_b", "install_code_0_b",
                                      "remove_main", "install_main"}));
  EXPECT_EQ(mv.at(0, "maneuver_start_time"), Value(start));
  EXPECT_EQ(mv.at(0, "maneuver_end_time"), Value(end));
  EXPECT_EQ(mv.at(0, "maneuver_duration_seconds"), Value(42.5));
  const Record flags = mv.row(0);
  for (const auto& [col, v] : flags.fields()) {
    // rfind(prefix, 0) is 0 only when col starts with the prefix, so columns with neither prefix
    // are skipped; these are the three timing columns.
    if (col.rfind("remove_", 0) && col.rfind("install_", 0)) continue;
    // Only a was removed and b installed. c stayed active through the maneuver, so both of its
    // flags are false.
    EXPECT_EQ(v, Value(col == "remove_genoa_a" || col == "install_code_0_b")) << col;
  }

  const RecordTable h = env.history();
  ASSERT_EQ(h.num_rows(), 3u);  // construction, first set-up, this maneuver
  EXPECT_EQ(h.column_names(), (std::vector<std::string>{"start_time", "sails", "sails_ids", "max_angle_min_deg",
                                                        "min_angle_max_deg"}));
  // The history row is stamped with the maneuver's end time, not its start.
  EXPECT_EQ(h.at(2, "start_time"), Value(end));
  EXPECT_EQ(h.at(2, "sails"), Value("Code-0 B+Main"));
  EXPECT_EQ(h.at(2, "sails_ids"), Value(b + "+" + c));
  // b has bounds 40–100 and Main has none, so b's own values become the bounds.
  EXPECT_EQ(h.at(2, "max_angle_min_deg"), Value(40.0));
  EXPECT_EQ(h.at(2, "min_angle_max_deg"), Value(100.0));
  // The row written at construction holds "no_sails" in both text columns and null bounds.
  EXPECT_EQ(h.at(0, "sails"), Value("no_sails"));
  EXPECT_EQ(h.at(0, "sails_ids"), Value("no_sails"));
  EXPECT_TRUE(h.at(0, "max_angle_min_deg").is_null());
  // The bound column is typed Double even though its first value is null.
  EXPECT_EQ(h.column("max_angle_min_deg")->kind(), ValueKind::Double);
  // Ending the maneuver clears both the mode and the start time.
  EXPECT_FALSE(m->in_maneuver_mode());
  EXPECT_FALSE(m->maneuver_start_time().has_value());
}

TEST(SailConfiguration, SavingOffWritesOnlyTheHistoryRow) {
  ManagerEnv env;
  const std::string a = env.add("A");
  auto m = env.manager();
  swap_to(*m, env, {a}, 3);
  // With saving off, no maneuver file exists at all. The history holds the construction row and
  // the swap row.
  EXPECT_FALSE(fs::exists(env.paths.get_maneuver_data_file_path()));
  EXPECT_EQ(env.history().num_rows(), 2u);
}

TEST(SailConfiguration, RenamedSailLeavesNullPairsAndSharedSafeNamesShareAPair) {
  ManagerEnv env;
  const std::string a = env.add("Jib");
  auto m = env.manager();
  m->set_save_maneuver_times(true);
  swap_to(*m, env, {a}, 10);
  // The rename happens after the first maneuver row was written, so that row keeps its "jib" pair.
  env.inventory->get_sail(a)->set_name("Jib-2");
  env.inventory->save_inventory();
  const std::string twin = env.add("jib 2");  // same safe name as "Jib-2": one shared pair
  swap_to(*m, env, {twin}, 12);

  const RecordTable mv = env.maneuvers();
  // The columns are the union over all rows, and cells missing from a row are null.
  ASSERT_EQ(mv.num_rows(), 2u);
  EXPECT_EQ(mv.column_names(),
            (std::vector<std::string>{"maneuver_start_time", "maneuver_end_time", "maneuver_duration_seconds",
                                      "remove_jib", "install_jib", "remove_jib_2", "install_jib_2"}));
  EXPECT_EQ(mv.at(0, "install_jib"), Value(true));
  // Row 0 was written before any jib_2 column existed.
  EXPECT_TRUE(mv.at(0, "install_jib_2").is_null());
  // By row 1, no sail has the safe name "jib" any more.
  EXPECT_TRUE(mv.at(1, "install_jib").is_null());
  // The later sail of the pair ("jib 2", installed) wins over "Jib-2" (removed).
  EXPECT_EQ(mv.at(1, "install_jib_2"), Value(true));
  // remove_jib_2 is false even though "Jib-2" was taken down, because "jib 2"'s flags were written
  // last.
  EXPECT_EQ(mv.at(1, "remove_jib_2"), Value(false));
  EXPECT_EQ(mv.at(1, "maneuver_duration_seconds"), Value(12.0));
}

TEST(SailConfiguration, RestartDuringAManeuverRecordsNoManeuverRow) {
  ManagerEnv env;
  const std::string a = env.add("A");
  {
    // This manager is destroyed with a maneuver still open, leaving in_maneuver_mode and the
    // active set in the state file.
    auto m = env.manager();
    ASSERT_TRUE(m->start_maneuver());
    ASSERT_TRUE(m->toggle_sail(a));
  }
  console::Capture cap;
  auto m = env.manager();
  EXPECT_TRUE(m->in_maneuver_mode());
  EXPECT_EQ(m->get_active_configuration(), "maneuver");
  // Construction of the restarted manager writes history row 1 with "maneuver" in both text
  // columns.
  EXPECT_EQ(env.history().at(1, "sails"), Value("maneuver"));
  EXPECT_EQ(env.history().at(1, "sails_ids"), Value("maneuver"));
  m->set_save_maneuver_times(true);
  // The restored state carries no maneuver start time, so end_maneuver succeeds but skips the
  // maneuver row, and no maneuver file is created.
  ASSERT_TRUE(m->end_maneuver());
  EXPECT_TRUE(cap.contains("Skipping maneuver data save: maneuver_start_time is NaT"));
  EXPECT_FALSE(fs::exists(env.paths.get_maneuver_data_file_path()));
  // Row 2 shows A: the active set was restored from the state file.
  EXPECT_EQ(env.history().at(2, "sails"), Value("A"));
}

TEST(SailConfiguration, UsageIsCountedOnDeactivationAcrossRestarts) {
  ManagerEnv env;
  const std::string a = env.add("A");
  const std::string b = env.add("B");
  {
    auto m = env.manager();
    // "ghost" is kept in the active set, but only the two known sails get start times.
    swap_to(*m, env, {a, b, "ghost"}, 0);
  }
  EXPECT_EQ(read_json_file(env.state_file())["start_times"].size(), 2u);  // the unknown id gets none
  // Time passes while no manager exists. Usage counts from the saved start time, so this closed
  // period counts too.
  env.now = seconds_after(env.now, 5400);  // the program was closed meanwhile
  auto m = env.manager();
  ASSERT_TRUE(m->start_maneuver());
  ASSERT_TRUE(m->set_active_sails({b, "ghost"}));
  // Deactivating a adds 5400 s and saves the inventory immediately.
  EXPECT_EQ(env.inventory->get_sail(a)->usage_seconds(), 5400.0);
  EXPECT_EQ(read_json_file(env.inventory_file)[0]["usage_seconds"], 5400.0);  // saved at once
  // b stays active, so it has no usage yet and keeps its start time kT0.
  EXPECT_EQ(env.inventory->get_sail(b)->usage_seconds(), 0.0);
  EXPECT_EQ(m->start_times().count(a), 0u);
  EXPECT_EQ(m->start_times().at(b), kT0);  // kept its activation time
  env.now = seconds_after(env.now, 0.25);
  ASSERT_TRUE(m->toggle_sail(b));
  // Toggling b off now adds 5400 + 0.25 = 5400.25 s.
  EXPECT_EQ(env.inventory->get_sail(b)->usage_seconds(), 5400.25);
}

// The inventory on the folder, counting its saves.
class SavesCounted : public JsonSailInventoryImpl {
 public:
  using JsonSailInventoryImpl::JsonSailInventoryImpl;
  // Counts every save, including those the manager triggers through the shared pointer.
  bool save_inventory() override {
    ++saves;
    return JsonSailInventoryImpl::save_inventory();
  }
  int saves = 0;
};

// Each save writes the whole wardrobe: taking three sails down at once writes it once, with the
// three usages; a sail that adds no usage (unknown, or never started) writes nothing.
TEST(SailConfiguration, SailsTakenDownTogetherAreSavedOnce) {
  ManagerEnv env;
  auto counted = std::make_shared<SavesCounted>(env.paths);
  // Replaced before any sail is added, so the sails and the manager both use the counting
  // inventory.
  env.inventory = counted;
  const std::string a = env.add("A"), b = env.add("B"), c = env.add("C");
  auto m = env.manager();
  swap_to(*m, env, {a, b, c, "ghost"}, 0);
  env.now = seconds_after(env.now, 600);
  // Saves made during set-up are forgotten, so only the maneuver's saves are counted.
  counted->saves = 0;
  ASSERT_TRUE(m->start_maneuver());
  // Switching to {"ghost"} deactivates a, b and c at once, and the three usages go into a single
  // save.
  ASSERT_TRUE(m->set_active_sails({"ghost"}));
  EXPECT_EQ(counted->saves, 1);
  // Removing ghost adds no usage, so the count stays 1.
  ASSERT_TRUE(m->set_active_sails({}));
  EXPECT_EQ(counted->saves, 1);
  const Json file = read_json_file(env.inventory_file);
  // Each of the three sails received the full 600 s.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file[i]["usage_seconds"], 600.0) << i;
}

TEST(SailConfiguration, StateFileFixtureRoundTripsAndBadTimestampIsReported) {
  {
    ManagerEnv env;
    const std::string text = test::sails_fixture("sail_state.json");
    test::write_file(env.state_file(), text);
    auto m = env.manager();
    EXPECT_TRUE(m->in_maneuver_mode());
    // The fixture's start time keeps its quarter second, stored as 250000 µs.
    EXPECT_EQ(m->start_times().at("ffffffff-0000-4000-8000-000000000000").us % kMicrosPerSecond, 250000);
    fs::remove(env.state_file());
    // With the file removed, save_state must rebuild the fixture byte for byte from memory.
    ASSERT_TRUE(m->save_state());
    EXPECT_EQ(test::read_file(env.state_file()), text);
  }
  {
    ManagerEnv env;
    // A start time that is not a timestamp makes loading fail partway through.
    const std::string bad = R"({"active_sail_ids": ["x"], "start_times": {"x": "yesterday"}, "in_maneuver_mode": true})";
    test::write_file(env.state_file(), bad);
    console::Capture cap;
    auto m = env.manager();
    ASSERT_FALSE(cap.lines().empty());
    // The failure is reported on the console with this prefix.
    EXPECT_EQ(cap.lines()[0].rfind("Error loading sail state: ", 0), 0u) << cap.lines()[0];
    EXPECT_EQ(m->active_sail_ids(), (std::set<std::string>{"x"}));  // assigned before the failure
    // Fields after the failure keep their defaults: no start times and not in maneuver mode.
    EXPECT_TRUE(m->start_times().empty());
    EXPECT_FALSE(m->in_maneuver_mode());
    ASSERT_TRUE(m->start_maneuver());  // the first save keeps the unreadable file aside
    const auto copies = test::kept_copies(env.state_file());
    ASSERT_EQ(copies.size(), 1u);
    // The side copy holds the unreadable original bytes.
    EXPECT_EQ(test::read_file(copies[0]), bad);
  }
}

TEST(SailConfiguration, CurrentSailDataKeysInOrder) {
  ManagerEnv env;
  const std::string a = env.add("Main", "grand-voile", std::nullopt, std::nullopt, 50.0);
  const std::string b = env.add("Genoa 1", "génois", std::nullopt, std::nullopt, 30.5);
  env.add("Genoa-2", "génois");
  auto m = env.manager();
  ASSERT_TRUE(m->start_maneuver());
  // "ghost" counts toward active_sail_count (3) but adds no area: 50 + 30.5 = 80.5.
  ASSERT_TRUE(m->set_active_sails({a, b, "ghost"}));
  const Record r = m->get_current_sail_data();
  // The four totals come first. Then, for each sail in inventory order, its sail_<safe>_active
  // flag, followed by active_<type>_count and has_<type> the first time its type appears.
  // "Genoa-2" shares génois, so it adds only its flag. The configuration text comes last.
  EXPECT_EQ(r.column_names(),
            (std::vector<std::string>{"active_sail_count", "has_active_sails", "in_maneuver_mode", "total_sail_area",
                                      "sail_main_active", "active_grand-voile_count", "has_grand-voile",
                                      "sail_genoa_1_active", "active_génois_count", "has_génois",
                                      "sail_genoa_2_active", "sail_configuration"}));
  EXPECT_EQ(r.get("active_sail_count"), Value(3));
  EXPECT_EQ(r.get("total_sail_area"), Value(80.5));
  // Only one of the two génois sails is active.
  EXPECT_EQ(r.get("active_génois_count"), Value(1));
  EXPECT_EQ(r.get("sail_genoa_2_active"), Value(false));
  // The maneuver has not ended, so the text is still "maneuver".
  EXPECT_EQ(r.get("sail_configuration"), Value("maneuver"));
}

TEST(SailConfiguration, HistoryFileLayoutsAndFailures) {
  ManagerEnv env;
  const std::string a = env.add("A", "foc", 20, 90);
  const std::string path = env.paths.get_sail_state_file_path();
  {
    // Older layout: no sails_ids, bounds stored as integers or not at all.
    RecordTable old;
    old.add_column(Column::from_timestamps("start_time", {kT0.us, kT0.us + 1}));
    old.add_column(Column::from_texts("sails", {"X", "Y"}));
    // The validity vector {1, 0} makes the second value null.
    old.add_column(Column::from_ints("max_angle_min_deg", {10, 0}, {1, 0}));
    ASSERT_TRUE(write_parquet(old, path));
  }
  console::Capture cap;
  auto m = env.manager();
  // The manager's construction has already appended its row, so the file's two rows are followed
  // by a third.
  RecordTable h = m->load_sail_state_from_parquet();
  // Column union: the file's columns in their order, then the new row's others in its order.
  EXPECT_EQ(h.column_names(), (std::vector<std::string>{"start_time", "sails", "max_angle_min_deg", "sails_ids",
                                                        "min_angle_max_deg"}));
  // Integer bounds from the older layout are read as doubles.
  EXPECT_EQ(h.at(0, "max_angle_min_deg"), Value(10.0));
  EXPECT_TRUE(h.at(0, "min_angle_max_deg").is_null());
  EXPECT_TRUE(h.at(0, "sails_ids").is_null());
  EXPECT_EQ(h.at(2, "sails_ids"), Value("no_sails"));

  // After any failure, load returns an empty table with these four columns, without sails_ids.
  const std::vector<std::string> empty_columns{"start_time", "sails", "max_angle_min_deg", "min_angle_max_deg"};
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string load_message;
    std::string append_message;
    // kept says whether the bad file must be set aside as a side copy before a new file replaces
    // it.
    bool kept;
  } cases[] = {
      {"missing", [&] { fs::remove(path); }, "Parquet file does not exist or is empty: " + path, "", false},
      {"zero size", [&] { test::write_file(path, ""); }, "Parquet file does not exist or is empty: " + path, "", false},
      {"random bytes", [&] { test::write_file(path, std::string(300, '\x7f')); },
       "Error reading sail state data from parquet: ", "Error reading existing sail state data: ", true},
      {"other columns",
       [&] { ASSERT_TRUE(write_parquet(RecordTable::from_record(Record{{"when", Value(kT0)}}), path)); },
       "Parquet file does not have the expected columns.", "", true},
  };
  for (const auto& c : cases) {
    // Side copies from earlier cases are cleared, so each case's copy count stands alone.
    for (const auto& p : test::kept_copies(path)) fs::remove(p);
    c.make();
    // The bytes before loading are kept for comparison with any side copy.
    const std::string before = fs::exists(path) ? test::read_file(path) : "";
    cap.clear();
    const RecordTable t = m->load_sail_state_from_parquet();
    EXPECT_EQ(t.column_names(), empty_columns) << c.name;
    EXPECT_EQ(t.num_rows(), 0u) << c.name;
    ASSERT_EQ(cap.lines().size(), 1u) << c.name;
    EXPECT_EQ(cap.lines()[0].rfind(c.load_message, 0), 0u) << cap.lines()[0];

    cap.clear();
    // Saving succeeds in every case by starting a new file that holds only this row.
    ASSERT_TRUE(m->save_active_sails_to_parquet(kT0)) << c.name;
    if (!c.append_message.empty()) {
      EXPECT_EQ(cap.lines()[0].rfind(c.append_message, 0), 0u) << c.name;
    }
    EXPECT_TRUE(cap.contains("Creating a new parquet file.")) << c.name;
    EXPECT_TRUE(cap.contains("Created new parquet file: " + path)) << c.name;
    // The old contents are not merged, so the new file has one row.
    EXPECT_EQ(env.history().num_rows(), 1u) << c.name;
    const auto copies = test::kept_copies(path);
    ASSERT_EQ(copies.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ(test::read_file(copies[0]), before) << c.name;
    }
  }
}

TEST(SailConfiguration, UnreadableManeuverFileIsKeptAndANewOneStarted) {
  ManagerEnv env;
  const std::string a = env.add("A");
  const std::string path = env.paths.get_maneuver_data_file_path();
  // Bytes that are not Parquet make appending the maneuver row fail to read the file.
  test::write_file(path, "garbage, not parquet");
  auto m = env.manager();
  m->set_save_maneuver_times(true);
  console::Capture cap;
  swap_to(*m, env, {a}, 7);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines()[0].rfind("Error reading existing maneuver data: ", 0), 0u) << cap.lines()[0];
  // A new file is started holding only this maneuver, and the unreadable one survives as a copy.
  EXPECT_EQ(env.maneuvers().num_rows(), 1u);
  const auto copies = test::kept_copies(path);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::read_file(copies[0]), "garbage, not parquet");
}

TEST(SailConfiguration, OtherThreadsReadFlagAndConfigurationWhileTheGuiChangesSails) {
  ManagerEnv env;
  const std::string a = env.add("A");
  const std::string b = env.add("B");
  auto m = env.manager();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // The reader loops until stop is set, counting any configuration text that is not a whole
  // expected value.
  std::thread reader([&] {
    while (!stop.load()) {
      const std::string s = m->get_active_configuration();
      if (s != "maneuver" && s != "none" && s != "A" && s != "B" && s != "A+B") ++bad;
      (void)m->in_maneuver_mode();
    }
  });
  // Odd rounds activate {a, b} and even rounds {b}. Each swap lasts 1 s on the hand-moved clock.
  for (int i = 0; i < 20; ++i) swap_to(*m, env, i % 2 ? std::vector<std::string>{a, b} : std::vector<std::string>{b}, 1);
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace skv
