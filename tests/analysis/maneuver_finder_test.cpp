/*
 * Tests the maneuver finder on model races built from synthetic tables and on hand-written series
 * of (seconds, TWA, boat speed). The model-race cases feed the tables through the race loader and
 * compare each found maneuver's time, type and cost with the closed-form cost from the model. The
 * series cases check which angle changes count as tacks or gybes. They also check that a maneuver
 * which cannot be costed keeps its time and a note, and that a dip in speed after the flip is
 * still costed.
 */
#include "analysis/maneuver_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/analysis_test_support.h"
#include "analysis/race_loader.h"
#include "analysis/synthetic_race.h"

namespace skv::analysis {
namespace {

using test::RaceModel;

// Builds the recorder-style tables for the model and analyses them with empty sources, so no polar
// or sail history is involved.
RaceAnalysis analyse_model(const RaceModel& m, const test::TableOptions& o = {}) {
  const test::RaceTables t = test::race_tables(m, o);
  return RaceLoader(RaceSources{}).analyse("race", t.boat, t.positions);
}

// Microseconds to seconds since the model's start; start + 150'000'000 µs gives 150.0.
double seconds_of(const RaceModel& m, std::int64_t us) { return static_cast<double>(us - m.start.us) / 1e6; }

// The tables without the rows recorded in [from_s, to_s) of the race.
RecordTable without_rows(const RaceModel& m, const RecordTable& t, double from_s, double to_s) {
  std::vector<std::size_t> keep;
  const Column* times = t.column("datetime_log");
  for (std::size_t i = 0; i < t.num_rows(); ++i) {
    // Each datetime_log text is parsed and dereferenced, so every row's time must parse.
    const double s = seconds_of(m, parse_iso8601(times->texts()[i])->us);
    // The cut is half open: a row exactly at to_s is kept.
    if (s < from_s || s >= to_s) keep.push_back(i);
  }
  return t.take(keep);
}

TEST(ManeuverFinder, SixTacksAndThreeGybesAtTheirTimesWithTheirCosts) {
  const RaceModel m = test::six_tacks_three_gybes();
  // Runs once with VWT true-wind rows and once with only MWV apparent-wind rows, so the finder
  // must find the same maneuvers either way.
  for (const bool apparent_only : {false, true}) {
    SCOPED_TRACE(apparent_only ? "apparent wind only" : "instrument true wind");
    test::TableOptions o;
    o.true_wind = !apparent_only;
    o.apparent_wind = apparent_only;
    const RaceAnalysis a = analyse_model(m, o);
    ASSERT_EQ(a.maneuvers.size(), m.maneuvers.size());
    for (std::size_t k = 0; k < m.maneuvers.size(); ++k) {
      const test::ModelManeuver& mv = m.maneuvers[k];
      const Maneuver& got = a.maneuvers[k];
      const test::ExpectedCost want = test::expected_cost(m, mv);
      SCOPED_TRACE("maneuver at " + std::to_string(mv.at_s) + " s");
      // The model's first six maneuvers are the beat's tacks; the last three are the run's gybes.
      EXPECT_EQ(got.type, k < 6 ? ManeuverType::Tack : ManeuverType::Gybe);
      EXPECT_NEAR(seconds_of(m, got.time_us), mv.at_s, 1.0);
      EXPECT_TRUE(got.note.empty()) << got.note;
      // Asserted together so that the dereferences below are only reached when every figure is
      // known.
      ASSERT_TRUE(got.duration_s && got.distance_lost_m && got.entry_boat_speed && got.lowest_boat_speed);
      EXPECT_NEAR(*got.duration_s, want.duration_s, 1.0);
      EXPECT_NEAR(*got.distance_lost_m, want.distance_lost_m, 2.0);
      EXPECT_NEAR(*got.entry_boat_speed, want.entry_boat_speed, 0.05);
      EXPECT_NEAR(*got.lowest_boat_speed, want.lowest_boat_speed, 0.2);
    }
  }
}

// The polar builder's rule over consecutive known angles, with flips of one bow swing folded
// into one maneuver.
TEST(ManeuverFinder, RuleOverConsecutiveAngles) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<test::SeriesRow> rows;
    std::vector<ManeuverType> want;
  };
  const std::vector<Case> cases = {
      {"tack", {{0, 42, 6}, {1, -42, 6}}, {ManeuverType::Tack}},
      {"gybe", {{0, 150, 7}, {1, -150, 7}}, {ManeuverType::Gybe}},
      {"bear-away through the wind's eye is neither", {{0, 85, 6}, {1, -95, 6}}, {}},
      {"a zero angle is on neither side", {{0, 42, 6}, {1, 0, 6}, {2, -42, 6}}, {ManeuverType::Tack}},
      {"a zero angle alone is no change", {{0, 42, 6}, {1, 0, 6}, {2, 42, 6}}, {}},
      {"unknown angles between are skipped", {{0, 42, 6}, {1, nan, 6}, {2, -42, 6}}, {ManeuverType::Tack}},
      {"the bow swinging through the wind is one tack",
       {{0, 40, 6}, {3, -3, 4}, {5, 2, 4}, {8, -4, 4}, {12, -40, 5}},
       {ManeuverType::Tack}},
      {"two tacks 20 s apart are two",
       {{0, 40, 6}, {1, -40, 6}, {21, 40, 6}},
       {ManeuverType::Tack, ManeuverType::Tack}},
  };
  for (const Case& c : cases) {
    // Each row is (seconds, TWA, boat speed); only the sequence of TWA signs and the gaps between
    // flips decide the types.
    const auto found = find_maneuvers(test::series_of(c.rows));
    std::vector<ManeuverType> types;
    for (const Maneuver& m : found) types.push_back(m.type);
    EXPECT_EQ(types, c.want) << c.name;
  }
}

// A maneuver that cannot be costed keeps its time and type and says why.
TEST(ManeuverFinder, RowsWithoutEnoughDataSayWhy) {
  struct Case {
    const char* name;
    RaceModel model;
    double cut_from = 0, cut_to = 0;  // rows removed
    std::string_view note;
    bool lowest_known;
  };
  RaceModel early = test::six_tacks_three_gybes();
  // A flip at 12 s leaves only 12 s of rows before it.
  early.maneuvers = {{12, 0.3, 20}};
  RaceModel slow = test::six_tacks_three_gybes();
  // A 120 s recovery keeps the speed low for far longer than the 60 s the finder waits for it to
  // come back.
  slow.maneuvers = {{150, 0.5, 120}};
  RaceModel duel = test::six_tacks_three_gybes();
  // Flips at 150 s and 185 s are 35 s apart, inside the first one's 40 s recovery.
  duel.maneuvers = {{150, 0.5, 40}, {185, 0.5, 40}, {400, 0.3, 20}};
  RaceModel gap = test::six_tacks_three_gybes();
  // With flip at 150 s and 30 s recovery, the rows cut from 160 s to 175 s fall inside the
  // recovery.
  gap.maneuvers = {{150, 0.4, 30}};
  RaceModel ends = test::six_tacks_three_gybes();
  ends.maneuvers = {{150, 0.4, 30}};
  // The recording stops at 158 s, 8 s after the flip and well before its 30 s recovery ends.
  ends.duration_s = 158;
  const std::vector<Case> cases = {
      {"no data before", early, 0, 0, kNoDataBefore, false},
      {"never recovered", slow, 0, 0, kNeverRecovered, true},
      {"the next tack too soon", duel, 0, 0, kNextTooSoon, true},
      {"a gap in the recovery", gap, 160, 175, kDataMissing, true},
      {"the recording ends", ends, 0, 0, kNoDataAfter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RaceTables t = test::race_tables(c.model);
    if (c.cut_to > c.cut_from) t.boat = without_rows(c.model, t.boat, c.cut_from, c.cut_to);
    const RaceAnalysis a = RaceLoader(RaceSources{}).analyse("race", t.boat, t.positions);
    ASSERT_FALSE(a.maneuvers.empty());
    const Maneuver& first = a.maneuvers.front();
    EXPECT_NEAR(seconds_of(c.model, first.time_us), c.model.maneuvers.front().at_s, 1.0);
    EXPECT_EQ(first.note, c.note);
    EXPECT_FALSE(first.duration_s);
    EXPECT_FALSE(first.distance_lost_m);
    // The lowest speed is known in every case but the early one.
    EXPECT_EQ(first.lowest_boat_speed.has_value(), c.lowest_known);
  }
}

// Right at the wind's eye |VMG| is the whole boat speed: a tack whose speed holds there but drops
// on the new tack is costed until the new tack is back up to speed, not ended at the flip.
TEST(ManeuverFinder, HeadToWindDoesNotLookRecovered) {
  std::vector<test::SeriesRow> rows;
  for (int s = 0; s <= 100; ++s) {
    double twa = s < 40 ? 40.0 : -40.0;
    double bsp = 6.0;
    // TWA steps 10, 7, 4 at s = 37..39 while the speed holds at 6 kn, then flips to -5 at s = 40.
    if (s >= 37 && s < 40) twa = 10.0 - 3.0 * (s - 37);  // luffing through the wind at speed
    if (s == 40) twa = -5.0;
    // From s = 41 the speed climbs from 3 kn by 0.15 kn a second, back to 6 kn at s = 61.
    if (s >= 41 && s < 61) bsp = 3.0 + 3.0 * (s - 41) / 20.0;
    rows.push_back({static_cast<double>(s), twa, bsp});
  }
  const auto found = find_maneuvers(test::series_of(rows));
  ASSERT_EQ(found.size(), 1u);
  // Streams the note when the maneuver was not costed, so the failure says why.
  ASSERT_TRUE(found[0].duration_s) << found[0].note;
  // Back to 95 % of 6 kn at s = 41 + 20 * (5.7 - 3) / 3 = 59; the span began at 40 - 5.
  EXPECT_NEAR(*found[0].duration_s, 24.0, 1.0);
  // The slow climb after the flip must show as lost distance.
  EXPECT_GT(*found[0].distance_lost_m, 0.0);
}

}  // namespace
}  // namespace skv::analysis
