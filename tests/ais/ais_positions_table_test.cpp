/*
 * Checks build_ais_position_rows on tables held in memory: for each followed id it keeps the
 * latest readable report of its vessel, orders rows by vessel name and renders cells in the
 * position format asked for. The fixture inventory lists one MMSI twice, once as text and once as
 * a JSON number under a second name, and ids that match no report or no inventory entry. Separate
 * tests cover format_last_refresh_from_row, which turns a row's time and second into an age text,
 * and mmsi_to_int, which reads inventory MMSIs.
 */
#include "ais/ais_positions_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ais/ais_impl.h"
#include "ais/fake_ais_inventory.h"

namespace skv {
namespace {

Timestamp at(const char* text) { return *parse_iso8601(text); }

// Headings are taken as given, so a test can store them as reals or integers.
Record report(std::int64_t mmsi, const char* when, double speed, Value heading, Value second) {
  return Record{{"datetime_log", when}, {"mmsi", mmsi},          {"message_type", 1},
                {"latitude", 47.5},     {"longitude", -122.25}, {"speed", speed},
                {"course", 51.0},       {"heading", std::move(heading)}, {"second", std::move(second)}};
}

class AisPositionsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    inv.add("244000001", "Zeta", "a");
    inv.add("244000002", "Alpha", "b");
    inv.add("abc", "Not a number", "c");
    inv.add("244000003", "Never heard", "d");
    inv.add(Json(244000001), "Zulu", "e");  // same vessel again, as a JSON number: renames it
    table = RecordTable::from_records({
        report(244000001, "2025-09-15 10:00:01.200000", 6.5, 90.0, 3),
        report(244000002, "2025-09-15 10:00:03.000000", 4.0, 180.0, 7),   // tie: first in file order
        report(244000002, "garbage", 9.9, 0.0, 0),                          // unreadable time: ignored
        report(244000001, "2025-09-15 10:00:05.700000", 7.25, 90.0, 12),  // latest of 244000001
        report(244000002, "2025-09-15 10:00:03.000000", 5.0, 181.0, 8),
        report(999000999, "2025-09-15 10:00:09.000000", 1.0, 1.0, 1),     // not followed
        report(244000001, "2025-09-15 09:59:59.000000", 3.0, 10.0, 1),
    });
  }

  test::FakeAisInventory inv;
  RecordTable table;
  // Ages from here: 244000001 is 40 s old plus second 12, giving 52s; 244000002 is 42.7 s, cut to
  // 42, plus 7, giving 49s.
  const Timestamp now = at("2025-09-15 10:00:45.700000");
};

TEST_F(AisPositionsTable, LatestReportPerFollowedVesselOrderedByName) {
  // c is no number, d never heard and gone unknown; a and e name one vessel and give a single row,
  // named Zulu after the later entry.
  const auto rows = build_ais_position_rows({"a", "b", "c", "d", "gone", "e"}, inv, &table, now);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ais_manager_cells(), (std::vector<std::string>{"Alpha", "244000002", "4.0", "51.0", "180.0", "47.5",
                                                                   "-122.25", "2025-09-15 10:00:03.000000", "49s"}));
  EXPECT_EQ(rows[1].ais_manager_cells(), (std::vector<std::string>{"Zulu", "244000001", "7.25", "51.0", "90.0", "47.5",
                                                                   "-122.25", "2025-09-15 10:00:05.700000", "52s"}));
  // Navigation cells are the manager cells without the report time.
  EXPECT_EQ(rows[1].navigation_cells(),
            (std::vector<std::string>{"Zulu", "244000001", "7.25", "51.0", "90.0", "47.5", "-122.25", "52s"}));
}

TEST_F(AisPositionsTable, PositionsInTheChosenFormOnly) {
  const auto rows = build_ais_position_rows({"a"}, inv, &table, now);
  ASSERT_EQ(rows.size(), 1u);
  // 47.5 is 47° and 0.5 × 60 = 30 minutes; -122.25 is 122° 15 minutes West.
  const auto dm = rows[0].ais_manager_cells(PositionFormat::DegreesMinutes);
  EXPECT_EQ(dm[5], "47°30.000'N");
  EXPECT_EQ(dm[6], "122°15.000'W");
  EXPECT_EQ(dm[2], "7.25");  // nothing else changes
  EXPECT_EQ(dm[7], "2025-09-15 10:00:05.700000");
  const auto five = rows[0].navigation_cells(PositionFormat::Decimal5);
  EXPECT_EQ(five[5], "47.50000");
  EXPECT_EQ(five[6], "-122.25000");
  EXPECT_EQ(rows[0].navigation_cells(PositionFormat::Decimal), rows[0].navigation_cells());
}

TEST_F(AisPositionsTable, NothingToShow) {
  // Each case on its own: no ids, ids without a usable MMSI, no table, a vessel never heard, no
  // time column, no MMSI column, and only unreadable times.
  EXPECT_TRUE(build_ais_position_rows({}, inv, &table, now).empty());
  EXPECT_TRUE(build_ais_position_rows({"c", "gone"}, inv, &table, now).empty());
  EXPECT_TRUE(build_ais_position_rows({"a"}, inv, nullptr, now).empty());
  EXPECT_TRUE(build_ais_position_rows({"d"}, inv, &table, now).empty());
  RecordTable no_time = table;
  no_time.drop_column("datetime_log");
  EXPECT_TRUE(build_ais_position_rows({"a"}, inv, &no_time, now).empty());
  RecordTable no_mmsi = table;
  no_mmsi.drop_column("mmsi");
  EXPECT_TRUE(build_ais_position_rows({"a"}, inv, &no_mmsi, now).empty());
  const RecordTable unreadable = RecordTable::from_records({report(244000001, "yesterday", 1, 1, 1)});
  EXPECT_TRUE(build_ais_position_rows({"a"}, inv, &unreadable, now).empty());
}

TEST_F(AisPositionsTable, OlderColumnNamesRealMmsisAndNotAvailablePositions) {
  // A table written with sog/cog/true_heading and MMSIs stored as reals.
  RecordTable old = RecordTable::from_records({Record{{"datetime_log", "2025-09-15 10:00:00.000000"},
                                                      {"mmsi", 244000002.0},
                                                      {"latitude", 91.0},
                                                      {"longitude", 181.0},
                                                      {"sog", 102.3},
                                                      {"cog", 360.0},
                                                      {"true_heading", 511.0},
                                                      {"second", Value()}}});
  // sog, cog and true_heading fill speed, course and heading; the real MMSI matches b, and with no
  // second the age is 45.7 s cut to 45s ago.
  const auto rows = build_ais_position_rows({"b"}, inv, &old, now);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ais_manager_cells(), (std::vector<std::string>{"Alpha", "244000002", "102.3", "360.0", "511.0",
                                                                   "91.0", "181.0", "2025-09-15 10:00:00.000000",
                                                                   "45s ago"}));
}

// With a readable time and a numeric second (integer, real or padded text) the age is elapsed plus
// second, as "Ns"; a negative second adds nothing. Without a second it is "Ns ago", cut toward
// zero, negative for a time ahead of now. An unreadable time leaves the second alone, timestamp
// stands in when datetime_log is absent, and nothing usable gives an empty text.
TEST(AisLastRefresh, FreshnessText) {
  const Timestamp now = at("2025-09-15 10:00:40.000000");
  struct Case {
    Record row;
    std::string expected;
  } cases[] = {
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", 12}}, "52s"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", Value()}}, "40s ago"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}}, "40s ago"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", 60}}, "100s"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", -5}}, "40s"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", 12.0}}, "52s"},
      {{{"datetime_log", "2025-09-15 10:00:00.000000"}, {"second", " 7 "}}, "47s"},
      {{{"datetime_log", "2025-09-15 09:59:59.100000"}}, "40s ago"},  // 40.9 s cut toward zero
      {{{"datetime_log", "2025-09-15 10:00:40.900000"}}, "0s ago"},   // -0.9 s cut toward zero
      {{{"datetime_log", "2025-09-15 10:00:43.000000"}}, "-3s ago"},
      {{{"datetime_log", "not a time"}, {"second", 9}}, "9s"},
      {{{"second", 9}}, "9s"},
      {{{"timestamp", "2025-09-15 10:00:30"}}, "10s ago"},
      {{{"timestamp", Timestamp{at("2025-09-15 10:00:30").us}}}, "10s ago"},
      {{{"datetime_log", Value()}, {"second", Value()}}, ""},
      {{{"datetime_log", "x"}, {"second", "y"}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.row) shown += k + "=" + v.to_string() + " ";
    EXPECT_EQ(format_last_refresh_from_row(c.row, now), c.expected) << shown;
  }
}

// Digit texts with blanks, integers and whole reals are accepted; fractions, inner blanks,
// non-numbers, null, booleans, arrays and values beyond 64-bit range give no value.
TEST(AisMmsiToInt, InventoryMmsiForms) {
  EXPECT_EQ(mmsi_to_int(Json("244000001")), 244000001);
  EXPECT_EQ(mmsi_to_int(Json(" 244000001 ")), 244000001);
  EXPECT_EQ(mmsi_to_int(Json(244000001)), 244000001);
  EXPECT_EQ(mmsi_to_int(Json(244000001.0)), 244000001);
  for (const Json& bad : {Json("abc"), Json(""), Json("12.5"), Json("244 000"), Json(nullptr), Json(true),
                          Json::array(), Json("99999999999999999999")})
    EXPECT_FALSE(mmsi_to_int(bad)) << bad.dump();
}

}  // namespace
}  // namespace skv
