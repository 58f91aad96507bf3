#include "performance/performance_settings.h"

#include <gtest/gtest.h>

namespace skv::performance {
namespace {

TEST(PerformanceSettings, DefaultsWithoutTheSection) {
  for (const char* text : {"{}", "[]", "{\"performance\": null}", "{\"ui\": {}}"}) {
    const PerformanceSettings s = PerformanceSettings::from_config(Json::parse(text));
    EXPECT_EQ(s.true_wind_source, TrueWindSource::Auto) << text;
    EXPECT_EQ(s.leeway_coefficient, 0.0);
    EXPECT_EQ(s.damping.default_s, 2.0);
    EXPECT_TRUE(s.damping.per_quantity.empty());
    EXPECT_FALSE(s.output);
    EXPECT_EQ(s.talker, "II");
    EXPECT_TRUE(s.messages.empty()) << text;
  }
}

TEST(PerformanceSettings, ReadsEveryKey) {
  const PerformanceSettings s = PerformanceSettings::from_config(Json::parse(R"({"performance": {
      "true_wind_source": "computed", "leeway_coefficient": 12.5,
      "damping_s": {"default": 3, "twa": 5, "boat_speed": 0},
      "output": "192.168.1.255:10110", "talker": "YD"}})"));
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.true_wind_source, TrueWindSource::Computed);
  EXPECT_EQ(s.leeway_coefficient, 12.5);
  EXPECT_EQ(s.damping.seconds_for("twa"), 5.0);
  EXPECT_EQ(s.damping.seconds_for("boat_speed"), 0.0);
  EXPECT_EQ(s.damping.seconds_for("tws"), 3.0);
  EXPECT_EQ(s.output, (OutputAddress{"192.168.1.255", 10110}));
  EXPECT_EQ(s.talker, "YD");
  EXPECT_EQ(PerformanceSettings::from_config(Json::parse(R"({"performance": {"damping_s": 0.5}})")).damping.default_s, 0.5);
  EXPECT_EQ(PerformanceSettings::from_config(Json::parse(R"({"performance": {"true_wind_source": "instrument"}})"))
                .true_wind_source,
            TrueWindSource::Instrument);
}

TEST(PerformanceSettings, BadValuesKeepTheDefaultAndSaySo) {
  struct Case {
    const char* section;
    const char* message;  // part of the one message expected
  };
  const Case cases[] = {
      {R"({"true_wind_source": "gps"})", "performance.true_wind_source must be"},
      {R"({"true_wind_source": 1})", "performance.true_wind_source must be"},
      {R"({"leeway_coefficient": -1})", "performance.leeway_coefficient"},
      {R"({"leeway_coefficient": "10"})", "performance.leeway_coefficient"},
      {R"({"leeway_coefficient": 1e300})", "performance.leeway_coefficient"},
      {R"({"damping_s": -2})", "performance.damping_s must be"},
      {R"({"damping_s": "fast"})", "performance.damping_s must be"},
      {R"({"damping_s": {"twa": -1}})", "performance.damping_s.twa"},
      {R"({"damping_s": {"wind": 3}})", "performance.damping_s.wind is not a quantity"},
      {R"({"output": "10110"})", "performance.output must be"},
      {R"({"output": "host:0"})", "performance.output must be"},
      {R"({"output": "host:70000"})", "performance.output must be"},
      {R"({"output": "bad host;rm:10110"})", "performance.output must be"},
      {R"({"output": 10110})", "performance.output must be"},
      {R"({"talker": "I"})", "performance.talker"},
      {R"({"talker": "I,"})", "performance.talker"},
      {R"({"talker": "ii"})", "performance.talker"},
      {"[1, 2]", "performance must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    Json root;
    root["performance"] = Json::parse(c.section);
    const PerformanceSettings s = PerformanceSettings::from_config(root);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_NE(s.messages[0].find(c.message), std::string::npos) << s.messages[0];
    EXPECT_EQ(s.true_wind_source, TrueWindSource::Auto);
    EXPECT_EQ(s.leeway_coefficient, 0.0);
    EXPECT_EQ(s.damping.seconds_for("twa"), 2.0);
    EXPECT_FALSE(s.output);
    EXPECT_EQ(s.talker, "II");
  }
  // An empty output is simply off.
  Json off;
  off["performance"]["output"] = "";
  EXPECT_TRUE(PerformanceSettings::from_config(off).messages.empty());
}

}  // namespace
}  // namespace skv::performance
