// The snapshot JSON the publisher hands to the deck server: its exact form, and what it says
// before any record, for stale and future records, and for keys without values.

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include "deck/deck_snapshot.h"

namespace skv::deck {
namespace {

// All times fall on one fixed day; `micro` fills the sub-second part of the CivilTime.
Timestamp at(int hour, int minute, int second, int micro = 0) {
  return from_civil(CivilTime{2026, 12, 17, hour, minute, second, micro});
}

// The record time is written to milliseconds, and the age is written to one decimal: 412 ms later
// gives 0.4. Cells appear in key order, and a layout key with a label but no value shows "--". The
// "empty" slot gets no cell.
TEST(DeckSnapshot, HasTheFixedFormat) {
  const std::string s = make_deck_snapshot({{"bsp", "target_speed"}, {"empty", "target_twa"}},
                                           {{"bsp", "BSP"}, {"target_speed", "Target Speed"}, {"target_twa", "Target TWA"}},
                                           {{"bsp", "6.5 kn"}}, at(10, 0, 0), at(10, 0, 0, 412'000));
  EXPECT_EQ(s,
            R"({"time":"2026-12-17T10:00:00.000","age_s":0.4,"layout":[["bsp","target_speed"],["empty","target_twa"]],)"
            R"("cells":{"bsp":{"label":"BSP","text":"6.5 kn"},"target_speed":{"label":"Target Speed","text":"--"},)"
            R"("target_twa":{"label":"Target TWA","text":"--"}}})");
}

// The age is rounded to one decimal: 09:59:58.123456 to 10:00:00 is 1.876544 s, written as 1.9.
// The time is cut to milliseconds (.123). With no record, both fields are null.
TEST(DeckSnapshot, AgeAndTimeFollowTheLastRecord) {
  struct Case {
    std::optional<Timestamp> record;
    Timestamp now;
    nlohmann::json time, age;
  };
  const Case cases[] = {
      {std::nullopt, at(10, 0, 0), nullptr, nullptr},
      {at(9, 59, 58, 123'456), at(10, 0, 0), "2026-12-17T09:59:58.123", 1.9},
      {at(9, 0, 0), at(10, 0, 0), "2026-12-17T09:00:00.000", 3600.0},
      // A record stamped after `now` (the clock was set back): not a negative age.
      {at(10, 0, 5), at(10, 0, 0), "2026-12-17T10:00:05.000", 0.0},
  };
  for (const Case& c : cases) {
    const auto j = nlohmann::json::parse(make_deck_snapshot({}, {}, {}, c.record, c.now));
    EXPECT_EQ(j["time"], c.time);
    EXPECT_EQ(j["age_s"], c.age);
  }
}

// A key with a value but no place in the layout (vmg) still gets a cell. A key with no label falls
// back to the key itself as its label. An empty value text shows as "--".
TEST(DeckSnapshot, CellsCoverTheLayoutAndEveryKeyWithAValue) {
  const std::array<std::array<std::string, 2>, 2> grid = {{{"heading", "empty"}, {"heading", "mystery"}}};
  const auto j = nlohmann::json::parse(make_deck_snapshot(to_deck_layout(grid), {{"heading", "Heading"}},
                                                          {{"heading", ""}, {"vmg", "5.1 kn"}}, std::nullopt, Timestamp{}));
  EXPECT_EQ(j["layout"], nlohmann::json::parse(R"([["heading","empty"],["heading","mystery"]])"));
  EXPECT_EQ(j["cells"], nlohmann::json::parse(R"({"heading":{"label":"Heading","text":"--"},)"
                                              R"("mystery":{"label":"mystery","text":"--"},)"
                                              R"("vmg":{"label":"vmg","text":"5.1 kn"}})"));
  EXPECT_FALSE(j["cells"].contains("empty"));
}

// Each invalid byte becomes U+FFFD, encoded as the three bytes EF BF BD, in both labels and texts,
// so the result still parses.
TEST(DeckSnapshot, InvalidUtf8IsReplacedNotThrown) {
  const std::string s = make_deck_snapshot({{"bsp"}}, {{"bsp", "B\xffSP"}}, {{"bsp", "6.5 \xc3"}}, std::nullopt, Timestamp{});
  const auto j = nlohmann::json::parse(s);
  EXPECT_EQ(j["cells"]["bsp"]["label"], "B\xef\xbf\xbdSP");
  EXPECT_EQ(j["cells"]["bsp"]["text"], "6.5 \xef\xbf\xbd");
}

}  // namespace
}  // namespace skv::deck
