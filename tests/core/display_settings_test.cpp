/*
 * parse_display_settings reads theme, touch and position_format from the configuration's "ui"
 * object. Each unusable value keeps its default and adds one problem. The store_* functions each
 * write one key and leave the rest of the configuration as it was, and theme words convert both
 * ways.
 */
#include "core/display_settings.h"

#include <gtest/gtest.h>

namespace skv {
namespace {

TEST(DisplaySettings, ReadsTheUiKeys) {
  struct Case {
    const char* config;
    DisplaySettings expected;
    std::size_t problems;
  };
  // A "ui" that is not an object, or an empty layout, gives defaults without any problem. Theme
  // words are case-sensitive, so "Night" is refused. A null theme counts as one problem.
  const Case cases[] = {
      {R"({})", {}, 0},
      {R"({"ui": {"real_time_grid_layout": []}})", {}, 0},
      {R"({"ui": "night"})", {}, 0},
      {R"({"ui": {"theme": "night", "touch": true, "position_format": "dm"}})",
       {DisplayTheme::Night, true, PositionFormat::DegreesMinutes}, 0},
      {R"({"ui": {"theme": "sun", "position_format": "decimal5"}})", {DisplayTheme::Sun, false, PositionFormat::Decimal5}, 0},
      // Unusable values keep the defaults and are reported, one problem each.
      {R"({"ui": {"theme": "Night", "touch": "yes", "position_format": 5}})", {}, 3},
      {R"({"ui": {"theme": null, "touch": true}})", {DisplayTheme::Day, true, PositionFormat::Decimal}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(parse_display_settings(Json::parse(c.config), &problems), c.expected) << c.config;
    EXPECT_EQ(problems.size(), c.problems) << c.config;
  }
}

TEST(DisplaySettings, StoresOneKeyAndKeepsTheOthers) {
  Json config = Json::parse(R"({"mmsi": 1, "ui": {"real_time_grid_layout": [1], "touch": true}})");
  store_display_theme(config, DisplayTheme::Night);
  store_position_format(config, PositionFormat::DegreesMinutes);
  EXPECT_EQ(config.dump(),
            R"({"mmsi":1,"ui":{"real_time_grid_layout":[1],"touch":true,"theme":"night","position_format":"dm"}})");
  EXPECT_EQ(parse_display_settings(config), (DisplaySettings{DisplayTheme::Night, true, PositionFormat::DegreesMinutes}));

  // A "ui" that is not an object is replaced by an object holding only the stored key.
  Json not_an_object = Json::parse(R"({"ui": [1, 2]})");
  store_touch(not_an_object, true);
  EXPECT_EQ(not_an_object.dump(), R"({"ui":{"touch":true}})");
}

TEST(DisplaySettings, ThemeWords) {
  for (const auto t : {DisplayTheme::Day, DisplayTheme::Night, DisplayTheme::Sun})
    EXPECT_EQ(parse_display_theme(display_theme_name(t)), t);
  // An unknown theme word gives no value.
  EXPECT_FALSE(parse_display_theme("dark").has_value());
}

}  // namespace
}  // namespace skv
