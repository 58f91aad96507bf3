/*
 * Checks how the realtime grid layout is read from and written to a JSON config file. A valid
 * stored grid is four rows of three cells, and it may sit under any of three keys in "ui". An
 * unknown or non-text scalar cell becomes "empty". A wrong shape, a nested cell or an unusable
 * file gives the default layout. Writing keeps the other keys of the config, and an unparsable
 * config is refused and left as it was.
 */
#include "services/realtime_layout.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace skv {
namespace {

// Writes the text to config.json in a fresh temporary folder and reads the layout back from it.
RealtimeLayout layout_of(const std::string& config_text) {
  test::TempDir dir;
  test::write_file(dir.path() / "config.json", config_text);
  return read_realtime_layout(dir.file("config.json"));
}

TEST(RealtimeLayout, StoredValuesAndEveryFailureGiveTheRightGrid) {
  const RealtimeLayout& def = default_realtime_layout();
  // "sog" appears three times, and reading keeps repeated metrics as they are.
  const std::string stored = R"([["awa","twa","sog"],["bsp","tws","heading"],["cog","twd","empty"],["sog","sog","percent_target_speed"]])";
  RealtimeLayout as_stored = {{{"awa", "twa", "sog"}, {"bsp", "tws", "heading"}, {"cog", "twd", "empty"},
                               {"sog", "sog", "percent_target_speed"}}};
  // Expected result of the "unknown key" case: "speedo" at [0][1] and the number 3 at [2][0] read
  // as "empty". The null at [2][2] also reads as "empty", which that cell already holds.
  RealtimeLayout one_blank = as_stored;
  one_blank[0][1] = "empty";
  one_blank[2][0] = "empty";
  struct Case {
    const char* what;
    std::string config;
    RealtimeLayout expected;
  };
  // A bad scalar blanks only its own cell, while a wrong row count, a wrong row length or an
  // object or array cell rejects the whole grid.
  const std::vector<Case> cases = {
      {"stored grid", R"({"ui": {"real_time_grid_layout": )" + stored + "}}", as_stored},
      {"second key when the first is empty", R"({"ui": {"real_time_grid_layout": [], "realtime_grid": )" + stored + "}}",
       as_stored},
      {"third key", R"({"ui": {"realTimeGridLayout": )" + stored + "}}", as_stored},
      {"unknown key, number and null read empty",
       R"({"ui": {"real_time_grid_layout": [["awa","speedo","sog"],["bsp","tws","heading"],[3,"twd",null],["sog","sog","percent_target_speed"]]}})",
       one_blank},
      {"a row of two cells", R"({"ui": {"real_time_grid_layout": [["awa","twa"],["bsp","tws","heading"],["cog","twd","empty"],["sog","sog","awa"]]}})",
       def},
      {"three rows", R"({"ui": {"real_time_grid_layout": [["awa","twa","sog"],["bsp","tws","heading"],["cog","twd","empty"]]}})",
       def},
      {"an object in a cell", R"({"ui": {"real_time_grid_layout": [[{},"twa","sog"],["bsp","tws","heading"],["cog","twd","empty"],["sog","sog","awa"]]}})",
       def},
      {"an array in a cell", R"({"ui": {"real_time_grid_layout": [[["x"],"twa","sog"],["bsp","tws","heading"],["cog","twd","empty"],["sog","sog","awa"]]}})",
       def},
      {"not parsable", "{ui: nope", def},
      {"top level not an object", "[1, 2]", def},
      {"ui not an object", R"({"ui": 5})", def},
      {"no layout", "{}", def},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_of(c.config), c.expected) << c.what;
  // An empty path and a missing file both fall back to the default rather than failing.
  EXPECT_EQ(read_realtime_layout(""), def);
  EXPECT_EQ(read_realtime_layout("/nonexistent/config.json"), def);
}

TEST(RealtimeLayout, WriteKeepsEveryOtherKeyAndReadsBack) {
  test::TempDir dir;
  const std::string cfg = dir.file("config.json");
  // "ui" is a string here, so writing has to replace it with an object while keeping "mmsi" and
  // "paths".
  test::write_file(cfg, R"({"mmsi": 123, "ui": "broken", "paths": {"data": "x"}})");
  RealtimeLayout l = default_realtime_layout();
  l[3][0] = "heading";
  write_realtime_layout(cfg, l);
  const Json j = read_json_file(cfg);
  EXPECT_EQ(j["mmsi"], 123);
  EXPECT_EQ(j["paths"]["data"], "x");
  EXPECT_EQ(read_realtime_layout(cfg), l);
  // The written file must be pretty-printed, so "mmsi" sits on its own line with two spaces before
  // it.
  EXPECT_NE(test::read_file(cfg).find("\n  \"mmsi\": 123"), std::string::npos);  // two-space indentation
  // Setting [3][0] to "heading" repeats the "heading" already at [1][2], so it is reported, and
  // reported once.
  EXPECT_EQ(duplicate_realtime_metrics(l), std::vector<std::string>{"heading"});
  EXPECT_TRUE(duplicate_realtime_metrics(default_realtime_layout()).empty());

  // An unparsable config makes writing throw instead of overwriting it, and its bytes stay the
  // same.
  test::write_file(cfg, "{broken");
  EXPECT_THROW(write_realtime_layout(cfg, l), std::exception);
  EXPECT_EQ(test::read_file(cfg), "{broken");
}

}  // namespace
}  // namespace skv
