/*
 * Tests the CSV and JSON writers of a race's report on a hand-built analysis with two legs and two
 * maneuvers, one fully costed and one with only a note. The CSV must round each figure, leave
 * unknowns empty, add a total row only for kinds sailed, and quote a note holding commas and
 * quotes. The JSON must carry the same rounded figures, use null for unknowns and keep all three
 * leg totals.
 */
#include "analysis/race_report.h"

#include <gtest/gtest.h>

#include "core/json_file.h"

namespace skv::analysis {
namespace {

// Local civil time on the sample race's day, converted to microseconds.
std::int64_t at(int h, int m, int s, int us = 0) { return from_civil({2025, 6, 14, h, m, s, us}).us; }

RaceAnalysis sample() {
  RaceAnalysis a;
  a.race = "race_20250614_110000";
  a.messages = {kNoPositionsMessage};
  Leg up;
  up.kind = LegKind::Upwind;
  up.start_us = at(11, 0, 0);
  up.end_us = at(11, 15, 30, 500000);
  // The figures are duration, distance, mean boat speed, percent of target speed, VMG and percent
  // of target VMG, in the order of the CSV columns.
  up.figures = {930.4, 1.2346, 6.543, 98.76, 4.871, 101.04};
  Leg down;
  down.kind = LegKind::Downwind;
  down.start_us = up.end_us;
  down.end_us = at(11, 30, 0);
  down.figures = {869.6, 2.0, 8.1, std::nullopt, -7.02, std::nullopt};
  a.legs.legs = {up, down};
  a.legs.totals[0] = {LegKind::Upwind, 1, up.figures};
  // A reaching total with no legs is absent from the CSV but present, with nulls, in the JSON.
  a.legs.totals[1] = {LegKind::Reaching, 0, {}};
  a.legs.totals[2] = {LegKind::Downwind, 1, down.figures};
  Maneuver tack;
  tack.time_us = at(11, 2, 30, 100000);
  tack.baseline_vmg = 4.87;
  tack.entry_boat_speed = 6.5;
  tack.lowest_boat_speed = 4.55;
  tack.duration_s = 24.04;
  tack.distance_lost_m = 17.96;
  Maneuver late;
  late.time_us = at(11, 20, 0);
  late.type = ManeuverType::Gybe;
  late.entry_boat_speed = 8.0;
  // The note has a comma and embedded quotes, which the CSV must escape.
  late.note = "speed never recovered within 60 s, \"even\" then";
  a.maneuvers = {tack, late};
  return a;
}

TEST(RaceReport, CsvTablesWithTotalsAndEmptyUnknowns) {
  const RaceAnalysis a = sample();
  // 930.4 prints as 930, 1.2346 as 1.235, 98.76 as 98.8 and 101.04 as 101.0; times show
  // microseconds only when they are not zero.
  EXPECT_EQ(legs_csv(a.legs),
            "leg,kind,start,end,duration_s,distance_nm,mean_boat_speed_kn,mean_percent_target_speed,mean_vmg_kn,"
            "mean_percent_target_vmg\n"
            "1,upwind,2025-06-14 11:00:00,2025-06-14 11:15:30.500000,930,1.235,6.54,98.8,4.87,101.0\n"
            "2,downwind,2025-06-14 11:15:30.500000,2025-06-14 11:30:00,870,2.000,8.10,,-7.02,\n"
            "total,upwind,,,930,1.235,6.54,98.8,4.87,101.0\n"
            "total,downwind,,,870,2.000,8.10,,-7.02,\n");
  // 24.04 prints as 24.0 and 17.96 as 18.0. The note is wrapped in quotes, with each inner quote
  // doubled, and an empty note leaves an empty last field.
  EXPECT_EQ(maneuvers_csv(a.maneuvers),
            "time,type,entry_boat_speed_kn,lowest_boat_speed_kn,duration_s,distance_lost_m,baseline_vmg_kn,note\n"
            "2025-06-14 11:02:30.100000,tack,6.50,4.55,24.0,18.0,4.87,\n"
            "2025-06-14 11:20:00,gybe,8.00,,,,,\"speed never recovered within 60 s, \"\"even\"\" then\"\n");
  const std::string report = report_csv(a);
  // The report is both tables under "# " headings, separated by a blank line.
  EXPECT_EQ(report, "# legs\n" + legs_csv(a.legs) + "\n# maneuvers\n" + maneuvers_csv(a.maneuvers));
}

TEST(RaceReport, JsonDocumentWithNullsForUnknowns) {
  const Json j = Json::parse(report_json(sample()));
  EXPECT_EQ(j["race"], "race_20250614_110000");
  EXPECT_EQ(j["messages"], Json::array({kNoPositionsMessage}));
  ASSERT_EQ(j["legs"].size(), 2u);
  EXPECT_EQ(j["legs"][0]["kind"], "upwind");
  EXPECT_EQ(j["legs"][0]["distance_nm"], 1.235);
  EXPECT_TRUE(j["legs"][1]["mean_percent_target_speed"].is_null());
  ASSERT_EQ(j["leg_totals"].size(), 3u);
  EXPECT_EQ(j["leg_totals"][1]["kind"], "reaching");
  EXPECT_EQ(j["leg_totals"][1]["legs"], 0);
  EXPECT_TRUE(j["leg_totals"][1]["distance_nm"].is_null());
  ASSERT_EQ(j["maneuvers"].size(), 2u);
  EXPECT_EQ(j["maneuvers"][0]["type"], "tack");
  // The JSON carries the same rounding as the CSV, so 17.96 becomes 18.0.
  EXPECT_EQ(j["maneuvers"][0]["distance_lost_m"], 18.0);
  // An empty note becomes null in the JSON, not an empty string.
  EXPECT_TRUE(j["maneuvers"][0]["note"].is_null());
  EXPECT_TRUE(j["maneuvers"][1]["duration_s"].is_null());
  EXPECT_EQ(j["maneuvers"][1]["time"], "2025-06-14 11:20:00");
}

}  // namespace
}  // namespace skv::analysis
