#include "polar/polar_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/console.h"
#include "core/logging_setup.h"
#include "polar_test_support.h"
#include "test_support.h"

namespace skv::polar {
namespace {

using test::at_second;
using test::Rec;
using test::recorded;
using test::steady;

RecordTable build(const RecordTable& data, Value start = {}, Value end = {},
                  std::function<std::optional<RecordTable>()> history = nullptr, double max_gap_s = 10,
                  std::int64_t min_samples = 1) {
  BuildInput in;
  in.data = &data;
  in.max_gap_s = max_gap_s;
  in.min_samples = min_samples;
  in.start_datetime = std::move(start);
  in.end_datetime = std::move(end);
  in.load_sail_history = std::move(history);
  in.logger = get_logger("src.utils.implementations.polar_manager_impl");
  return build_polar_table(in);
}

// Samples as the steps after the combine see them; configuration ids unset.
SailingSamples samples(const std::vector<std::tuple<double, double, double>>& t_twa_bsp, double tws = 10) {
  SailingSamples s;
  s.races = {"race_a"};
  for (const auto& [t, twa, bsp] : t_twa_bsp) {
    s.time.push_back(at_second(t).us);
    s.twa.push_back(twa);
    s.tws.push_back(tws);
    s.boat_speed.push_back(bsp);
    s.race.push_back(0);
    s.inactive.push_back(1);
    s.configuration.push_back(-1);
  }
  return s;
}

std::vector<double> seconds_of(const SailingSamples& s) {
  std::vector<double> out;
  for (auto us : s.time) out.push_back(static_cast<double>(us - at_second(0).us) / 1e6);
  return out;
}

RecordTable history_table(const std::vector<std::tuple<double, std::optional<std::string>, std::optional<double>, std::optional<double>>>& rows) {
  RecordTable h;
  for (const auto& [t, sails, lo, hi] : rows) {
    Record r;
    r.push_back("start_time", at_second(t));
    r.push_back("sails", sails ? Value(*sails) : Value());
    r.push_back("max_angle_min_deg", lo ? Value(*lo) : Value());
    r.push_back("min_angle_max_deg", hi ? Value(*hi) : Value());
    h.append_row(r);
  }
  return h;
}

// ---------------------------------------------------------------------------------------------
// Combining the sentences

TEST(PolarCombine, FillsGapsByRowPositionWithinEachRaceAndDropsIncompleteRows) {
  // Given out of order: the combine sorts by race name, then time.
  const RecordTable data = recorded({
      {2, -30.0, 8.0, 5.5, "inactive", "race_b"},
      {0.5, {}, {}, 5.0, "inactive", "race_b"},  // before race_b's first wind: dropped
      {102, {}, {}, 6.4},                         // after race_a's last wind: takes it
      {101, 50.0, 13.0, {}},
      {100, {}, {}, 6.2},
      {50, {}, {}, 6.1, std::nullopt},            // counts as a position, then dropped (no status)
      {1, {}, {}, 6.0},
      {0, 40.0, 10.0, {}},                        // no boat speed before it in its race: dropped
  });
  const SailingSamples s = combine_sentences(data, nullptr);
  ASSERT_EQ(s.races, (std::vector<std::string>{"race_a", "race_b"}));
  ASSERT_EQ(seconds_of(s), (std::vector<double>{1, 100, 101, 102, 2}));
  // Positions in race_a: 0 s -> 0, 1 s -> 1, 50 s -> 2, 100 s -> 3, 101 s -> 4: the time between
  // rows plays no part.
  const std::vector<double> twa{42.5, 47.5, 50, 50, -30}, tws{10.75, 12.25, 13, 13, 8}, bsp{6.0, 6.2, 6.3, 6.4, 5.5};
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_DOUBLE_EQ(s.twa[i], twa[i]) << i;
    EXPECT_DOUBLE_EQ(s.tws[i], tws[i]) << i;
    EXPECT_DOUBLE_EQ(s.boat_speed[i], bsp[i]) << i;
  }
  EXPECT_EQ(s.race, (std::vector<std::uint32_t>{0, 0, 0, 0, 1}));
}

TEST(PolarCombine, RowsWithoutTimeOrRaceNeverJoinTheResult) {
  RecordTable data = recorded(steady(3, 40, 10, 6) + steady(2, 45, 11, 6.5, 10));
  data.column("datetime_log")->texts()[1] = "not a time";
  data.column("source_file")->validity()[3] = 0;
  const SailingSamples s = combine_sentences(data, nullptr);
  EXPECT_EQ(seconds_of(s), (std::vector<double>{0, 2, 11}));
}

TEST(PolarInactive, KeepsTheInactiveRowsInEveryColumnAlike) {
  SailingSamples s = samples({{0, 40, 6.0}, {1, 41, 6.1}, {2, 42, 6.2}, {3, 43, 6.3}});
  s.inactive = {1, 0, 1, 1};
  s.configuration = {5, 6, 7, 8};
  keep_inactive_rows(s);
  EXPECT_EQ(seconds_of(s), (std::vector<double>{0, 2, 3}));
  EXPECT_EQ(s.configuration, (std::vector<std::int32_t>{5, 7, 8}));
  for (const std::size_t size : {s.twa.size(), s.tws.size(), s.boat_speed.size(), s.race.size(), s.inactive.size()})
    EXPECT_EQ(size, 3u);
}

// ---------------------------------------------------------------------------------------------
// Time window

TEST(PolarWindow, BoundsAreInclusiveAndAReversedWindowIsSwapped) {
  const RecordTable data = recorded(steady(30, 40, 10, 6));
  struct Case {
    Value start, end;
    std::vector<std::size_t> rows;
  };
  const std::vector<Case> cases = {
      {Value(test::time_text(10)), Value(test::time_text(12)), {10, 11, 12}},
      {Value(test::time_text(12)), Value(test::time_text(10)), {10, 11, 12}},
      {Value(at_second(27)), Value(), {27, 28, 29}},
      {Value(), Value("2024-06-01T10:00:01"), {0, 1}},
  };
  for (const auto& c : cases) {
    const auto rows = select_time_window(data, c.start, c.end);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, c.rows) << c.start.to_string() << " .. " << c.end.to_string();
  }
  EXPECT_FALSE(select_time_window(data, Value(), Value()).has_value());
}

TEST(PolarWindow, SwappedWindowBuildsTheSameTableAndBadBoundBuildsNothing) {
  const RecordTable data = recorded(steady(30, 40, 10, 6) + steady(30, 60, 14, 7, 100));
  const RecordTable a = build(data, Value(test::time_text(0)), Value(test::time_text(29)));
  const RecordTable b = build(data, Value(test::time_text(29)), Value(test::time_text(0)));
  EXPECT_EQ(test::rows_of(a), (std::vector<test::PolarRow>{{"default", 10, 40, 6}}));
  EXPECT_EQ(a, b);

  // Only the rows inside the window need to be sound.
  RecordTable noisy = data;
  noisy.column("boat_speed")->promote_to(ValueKind::Text);
  noisy.column("boat_speed")->texts()[45] = "fast";
  EXPECT_EQ(build(noisy, Value(test::time_text(0)), Value(test::time_text(29))), a);

  console::Capture out;
  EXPECT_TRUE(build(data, Value("yesterday"), Value()).empty());
  EXPECT_TRUE(out.contains("Error creating polar data: start_datetime is not a date and time: 'yesterday'"));
}

// ---------------------------------------------------------------------------------------------
// Early ends of the build

TEST(PolarBuild, EveryEarlyEndPrintsItsLineAndGivesTheEmptyPolarTable) {
  RecordTable no_status = recorded(steady(30, 40, 10, 6));
  no_status.drop_column("maneuver_status");
  no_status.drop_column("source_file");
  RecordTable no_time = recorded(steady(30, 40, 10, 6));
  no_time.drop_column("datetime_log");
  RecordTable one_twa = recorded(steady(30, 40, 10, 6));
  for (std::size_t i = 1; i < one_twa.num_rows(); ++i) one_twa.column("twa")->validity()[i] = 0;
  RecordTable text_speed = recorded(steady(30, 40, 10, 6));
  text_speed.column("boat_speed")->promote_to(ValueKind::Text);
  text_speed.column("boat_speed")->texts()[3] = "fast";

  struct Case {
    const char* name;
    RecordTable data;
    Value start;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty", RecordTable(), {}, {"Error: Sailing data is empty"}},
      {"missing columns", no_status, {}, {"Error: Missing required columns: maneuver_status, source_file"}},
      {"window without times", no_time, Value(test::time_text(0)),
       {"Warning: datetime_log column not found; date filter ignored.",
        "Error: Missing required columns: datetime_log"}},
      {"one value", one_twa, {}, {"Error creating polar data: column 'twa' holds fewer than two values"}},
      {"text speed", text_speed, {}, {"Error creating polar data: column 'boat_speed' holds 'fast', which is not a number"}},
      {"angles out of range", recorded(steady(30, 200, 10, 6)), {}, {"Error: No valid data after filtering TWA range"}},
      {"maneuvers only", recorded([] {
         auto rows = steady(30, 40, 10, 6);
         for (auto& r : rows) r.status = "active";
         return rows;
       }()),
       {},
       {"Error: No valid data after filtering TWA range"}},
      {"19 rows", recorded(steady(19, 40, 10, 6)), {}, {"Error: No valid data after Bollinger band filtering"}},
  };
  for (const auto& c : cases) {
    console::Capture out;
    const RecordTable t = build(c.data, c.start);
    EXPECT_EQ(t, empty_polar_table()) << c.name;
    EXPECT_EQ(out.lines(), c.lines) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Sail configurations

TEST(PolarSails, AsOfJoinKeepsRowsWithinTheirEntrysAngleLimits) {
  const RecordTable history = history_table({
      {100, "Main+J1", 30.0, 120.0},
      {200, "no_sails", {}, {}},
      {300, "maneuver", {}, {}},
      {400, "Main+Code0", 60.0, 150.0},
      {400, "Main+A2", 90.0, 170.0},  // same start: the later row applies
      {500, std::nullopt, 0.0, 180.0},
  });
  SailingSamples s = samples({{50, 40, 6},     // before the first entry
                              {100, 30, 6},    // at an entry, on its lower limit
                              {150, -121, 6},  // beyond the upper limit
                              {160, -120, 6},  // on it
                              {250, 40, 6},    // no sails
                              {350, 40, 6},    // maneuver
                              {450, 95, 6},
                              {550, 10, 6}});
  join_sail_history(s, history);
  label_default_configuration(s);
  EXPECT_EQ(seconds_of(s), (std::vector<double>{100, 160, 450, 550}));
  std::vector<std::string> names;
  for (auto c : s.configuration) names.push_back(s.configurations[static_cast<std::size_t>(c)]);
  EXPECT_EQ(names, (std::vector<std::string>{"Main+J1", "Main+J1", "Main+A2", "default"}));
}

TEST(PolarSails, JoinOrdersRowsByTimeAcrossRaces) {
  SailingSamples s = samples({{300, 40, 6}, {310, 40, 6}, {100, 40, 6}, {305, 40, 6}});
  join_sail_history(s, history_table({{0, "Main", 0.0, 180.0}}));
  EXPECT_EQ(seconds_of(s), (std::vector<double>{100, 300, 305, 310}));
}

TEST(PolarSails, AnUnusableHistoryLeavesEveryRowUnderDefault) {
  RecordTable no_limit = history_table({{0, "Main", 0.0, 180.0}});
  no_limit.drop_column("min_angle_max_deg");
  const RecordTable data = recorded(steady(25, 40, 10, 6));
  struct Case {
    const char* name;
    std::function<std::optional<RecordTable>()> history;
    std::string line;  // "" for none
  };
  const std::vector<Case> cases = {
      {"no manager", [] { return std::nullopt; }, ""},
      {"empty history", [] { return history_table({}); }, ""},
      {"missing column", [&] { return no_limit; },
       "Error merging sail state data: column 'min_angle_max_deg' not found in the sail-state history"},
      {"failing loader", []() -> std::optional<RecordTable> { throw std::runtime_error("disk gone"); },
       "Error merging sail state data: disk gone"},
  };
  for (const auto& c : cases) {
    console::Capture out;
    EXPECT_EQ(test::rows_of(build(data, {}, {}, c.history)), (std::vector<test::PolarRow>{{"default", 10, 40, 6}})) << c.name;
    EXPECT_EQ(out.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Maneuver gaps

TEST(PolarManeuverGaps, TacksAndGybesRemoveTheirWindowsInclusive) {
  struct Case {
    const char* name;
    double before, after;  // TWA up to 500 s, then from 500 s
    double from, to;       // removed times (inclusive); from > to: none
  };
  const std::vector<Case> cases = {
      {"tack", 30, -30, 440, 560},       {"gybe", 150, -150, 440, 800},  {"beam reach", 90, -90, 1, 0},
      {"tack to gybe angle", 30, -150, 1, 0}, {"same side", 30, 60, 1, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::tuple<double, double, double>> rows;
    for (int t = 0; t <= 1000; t += 10) rows.emplace_back(t, t < 500 ? c.before : c.after, 6.0);
    SailingSamples s = samples(rows);
    const auto r = remove_maneuver_gaps(s);
    std::vector<double> expected;
    for (int t = 0; t <= 1000; t += 10)
      if (t < c.from || t > c.to) expected.push_back(t);
    EXPECT_EQ(seconds_of(s), expected) << c.name;
    EXPECT_EQ(r.events, c.from <= c.to ? 1u : 0u) << c.name;
    EXPECT_EQ(r.removed, 101 - expected.size()) << c.name;
  }
}

TEST(PolarManeuverGaps, AZeroAngleIsNeverPartOfAnEvent) {
  SailingSamples s = samples({{0, 30, 6}, {10, 0, 6}, {20, -30, 6}, {30, -0.0, 6}, {40, 30, 6}});
  EXPECT_EQ(remove_maneuver_gaps(s).events, 0u);
  EXPECT_EQ(s.size(), 5u);
}

TEST(PolarManeuverGaps, EventsAreFoundInTimeOrderAndTheRowOrderIsKept) {
  // Race a (starboard) was sailed after race b (port) but comes first in race order: the change of
  // side is at a's first row (1000 s), not at b's.
  std::vector<std::tuple<double, double, double>> rows;
  for (int t = 1000; t <= 1100; t += 10) rows.emplace_back(t, 30, 6);
  for (int t = 0; t <= 100; t += 10) rows.emplace_back(t, -30, 6);
  SailingSamples s = samples(rows);
  const auto r = remove_maneuver_gaps(s);
  EXPECT_EQ(r.events, 1u);
  EXPECT_EQ(seconds_of(s), (std::vector<double>{1070, 1080, 1090, 1100, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(PolarManeuverGaps, TheBuildLogsHowManyRowsItRemoved) {
  test::TempDir dir;
  setup_logging("file", "INFO", dir.file("app.log"));
  std::vector<Rec> rows;
  for (int t = 0; t <= 1000; t += 10) rows.push_back({static_cast<double>(t), t < 500 ? 30.0 : -30.0, 10.0, 6.0});
  build(recorded(rows));
  setup_logging("silent");
  EXPECT_NE(test::read_file(dir.path() / "app.log")
                .find("INFO src.utils.implementations.polar_manager_impl - Maneuver filter removed 13 rows across 1 events"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Fold, speed band, bins, aggregation

TEST(PolarFold, KeepsAbsoluteAnglesUpTo180) {
  SailingSamples s = samples({{0, -179.6, 6}, {1, 180.0, 6}, {2, -180.5, 6}, {3, 200, 6}, {4, -35, 6}});
  fold_wind_angle(s);
  EXPECT_EQ(s.twa, (std::vector<double>{179.6, 180.0, 35}));
}

TEST(PolarSpeedBand, SteadySpeedKeepsEveryRowFromTheTwentiethAndAnOutlierGoes) {
  std::vector<std::tuple<double, double, double>> rows;
  for (int i = 0; i < 40; ++i) rows.emplace_back(i, 40, i == 25 ? 9.0 : 6.1);
  SailingSamples s = samples(rows);
  apply_speed_band(s);
  std::vector<double> expected;
  for (int i = 19; i < 40; ++i)
    if (i != 25) expected.push_back(i);
  EXPECT_EQ(seconds_of(s), expected);
}

TEST(PolarSpeedBand, RunsOverTheRowsInTheirCurrentOrder) {
  // In time order the fast row would open the window and the last steady row would stay; in the
  // current order the fast row closes the only full window and falls outside its band.
  std::vector<std::tuple<double, double, double>> rows;
  for (int i = 0; i < 19; ++i) rows.emplace_back(100 + i, 40, 6.0);
  rows.emplace_back(0, 40, 9.0);
  SailingSamples s = samples(rows);
  apply_speed_band(s);
  EXPECT_EQ(s.size(), 0u);
}

TEST(PolarAggregate, RoundsHalvesToEvenAndEmitsMeansInKeyOrder) {
  SailingSamples s = samples({{0, 30.5, 6.0}, {1, 31.5, 7.0}, {2, 30.4, 6.5}, {3, 179.6, 4.0}});
  s.tws = {12.5, 13.5, 12.49, -0.4};
  s.configurations = {"Main+J2", "Main+J1"};
  s.configuration = {0, 0, 1, 1};
  EXPECT_EQ(test::rows_of(aggregate_polar(s)), (std::vector<test::PolarRow>{{"Main+J1", 0, 180, 4.0},
                                                                            {"Main+J1", 12, 30, 6.5},
                                                                            {"Main+J2", 12, 30, 6.0},
                                                                            {"Main+J2", 14, 32, 7.0}}));
  s.configuration = {0, 0, 0, 0};
  s.tws = {12.5, 11.5, 12.0, 12.2};
  s.twa = {30.4, 29.6, 30.0, 30.2};
  EXPECT_EQ(test::rows_of(aggregate_polar(s)), (std::vector<test::PolarRow>{{"Main+J2", 12, 30, (6.0 + 7.0 + 6.5 + 4.0) / 4}}));
}

// ---------------------------------------------------------------------------------------------
// Gaps in the recordings

// (TWS bin, TWA bin) of every cell of a built table.
std::vector<std::pair<double, double>> cells_of(const RecordTable& polar) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i < polar.num_rows(); ++i)
    out.emplace_back(polar.at(i, "TWS_bin").as_double(), polar.at(i, "TWA_bin").as_double());
  return out;
}

// 30 s sailed at 40 deg / 10 kt, then the wind instrument silent while the boat speed goes on,
// then 30 s at 95 deg / 16 kt: rows inside the silence have no wind of their own.
std::vector<Rec> wind_gap(double silence_s, double step_s, const std::string& second_race) {
  std::vector<Rec> rows = steady(30, 40, 10, 6.0);
  for (double t = 30; t < 30 + silence_s; t += step_s) rows.push_back({t, {}, {}, 6.0});
  return rows + steady(30, 95, 16, 6.0, 30 + silence_s, second_race);
}

TEST(PolarGaps, NoCellIsMadeOfAGapLongerThanTheLimit) {
  struct Case {
    const char* what;
    std::vector<Rec> rows;
  };
  const std::vector<Case> cases = {
      {"two hours without wind in one race", wind_gap(7200, 60, "race_a")},
      // The next day begins with boat speed before its first wind reading.
      {"the same race name a day later", steady(30, 40, 10, 6.0) + std::vector<Rec>{{86400, {}, {}, 6.0}, {86401, {}, {}, 6.0},
                                                                                   {86402, {}, {}, 6.0}, {86403, {}, {}, 6.0}} +
                                             steady(30, 95, 16, 6.0, 86404)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordTable data = recorded(c.rows);
    // Only the cells sailed: 10 kt at 40 deg and 16 kt at 95 deg.
    const auto sailed = cells_of(build(data));
    for (const auto& cell : sailed) EXPECT_TRUE(cell == std::make_pair(10.0, 40.0) || cell == std::make_pair(16.0, 95.0));
    EXPECT_EQ(sailed.size(), 2u);
    // Without the limit, as the builder always did, the gap makes cells in between.
    EXPECT_GT(cells_of(build(data, {}, {}, nullptr, 0)).size(), 2u);
  }
}

TEST(PolarGaps, ValuesReachAsFarAsTheLimitAndNeverIntoAnotherRace) {
  // race_a: wind at 0 s and 8 s (filled between), boat speed rows 2 s, 9 s and 25 s after its last
  // wind; race_b: boat speed before its first wind.
  const RecordTable data = recorded({{0, 40.0, 10.0, {}},
                                     {4, {}, {}, 6.0},
                                     {8, 50.0, 12.0, {}},
                                     {10, {}, {}, 6.1},
                                     {17, {}, {}, 6.2},
                                     {33, {}, {}, 6.3},
                                     {0, {}, {}, 5.0, "inactive", "race_b"},
                                     {40, 60.0, 14.0, 5.5, "inactive", "race_b"}});
  for (const double gap : {10.0, 0.0}) {
    SCOPED_TRACE(gap);
    const SailingSamples s = combine_sentences(data, nullptr, {}, gap);
    // 8 s takes its boat speed from 4 s and 10 s; 33 s is 25 s after race_a's last wind.
    const std::vector<double> kept =
        gap > 0 ? std::vector<double>{4, 8, 10, 17, 40} : std::vector<double>{4, 8, 10, 17, 33, 40};
    EXPECT_EQ(seconds_of(s), kept);
    EXPECT_DOUBLE_EQ(s.tws[0], 11.0);  // between 0 s and 8 s: 8 s apart, within the limit
    EXPECT_EQ(s.race.back(), 1u);
    EXPECT_DOUBLE_EQ(s.tws.back(), 14.0);
  }
}

TEST(PolarGaps, ANoLimitSettingIsTheBuilderOfOld) {
  // Every gap within a limit larger than any of them: the same table as without a limit.
  const RecordTable data = recorded(wind_gap(600, 7, "race_a"));
  const RecordTable unlimited = build(data, {}, {}, nullptr, 0);
  EXPECT_EQ(unlimited, build(data, {}, {}, nullptr, 1e9));
  EXPECT_GT(unlimited.num_rows(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Sample counts

TEST(PolarCounts, EveryCellCountsItsSamplesAndThinCellsCanBeLeftOut) {
  SailingSamples s = samples({{0, 30.2, 6.0}, {1, 30.4, 7.0}, {2, 29.6, 6.5}, {3, 45.0, 4.0}, {4, 60.0, 5.0}, {5, 59.9, 5.2}});
  s.configurations = {"Main"};
  s.configuration.assign(s.size(), 0);
  const RecordTable all = aggregate_polar(s);
  EXPECT_EQ(all.column_names(), (std::vector<std::string>{"sail_configuration", "TWS_bin", "TWA_bin", "boat_speed",
                                                          "sample_count"}));
  std::int64_t total = 0;
  for (std::size_t i = 0; i < all.num_rows(); ++i) total += all.at(i, "sample_count").as_int();
  EXPECT_EQ(total, static_cast<std::int64_t>(s.size()));
  EXPECT_EQ(all.at(0, "sample_count"), Value(std::int64_t{3}));  // 30 deg
  const RecordTable thick = aggregate_polar(s, 2);
  EXPECT_EQ(cells_of(thick), (std::vector<std::pair<double, double>>{{10, 30}, {10, 60}}));
  // The whole build: its counts add up to the rows that passed every filter.
  const RecordTable built = build(recorded(steady(45, 40, 10, 6.0)), {}, {}, nullptr, 10, 1);
  ASSERT_EQ(built.num_rows(), 1u);
  EXPECT_EQ(built.at(0, "sample_count"), Value(std::int64_t{45 - 19}));  // the band drops 19
  EXPECT_TRUE(build(recorded(steady(45, 40, 10, 6.0)), {}, {}, nullptr, 10, 27).empty());
}

}  // namespace
}  // namespace skv::polar
