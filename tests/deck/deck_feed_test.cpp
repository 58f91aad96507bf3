#include "deck/deck_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace skv::deck {
namespace {

TEST(DeckFeed, FormatsTheRecordedValuesAsTheNavigationTabDoes) {
  Record r{{"twa", -42.04}, {"tws", 12}, {"boat_speed", 6.55}, {"bsp", 6.44}, {"heading_deg_true", 359.96},
           {"twd", "text"},  {"cog", nullptr}, {"awa", std::nan("")}, {"percent_target_speed", 999.9}};
  const auto texts = DeckFeed::texts_of(r);
  const std::map<std::string, std::string> expected = {{"twa", "-42.0°"},
                                                       {"tws", "12.0 kn"},
                                                       {"bsp", "6.4 kn"},  // bsp before boat_speed
                                                       {"heading", "0.0°"},
                                                       {"percent_target_speed", "1000%"}};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(DeckFeed::texts_of(Record{{"percent_target_speed", 9.5}, {"sog", -0.04}}),
            (std::map<std::string, std::string>{{"percent_target_speed", "9.50%"}, {"sog", "-0.0 kn"}}));
}

// With the engine's state the deck shows its damped values, the same the Navigation tab shows for
// the engine's keys, and "--" for what the engine does not know now; the record gives the rest.
TEST(DeckFeed, TheEngineStateWinsForTheKeysItKnows) {
  performance::PerformanceState state;
  state.tw_source = performance::TwSource::Computed;
  state.twa = -44.96;
  state.tws = 10.72;
  state.vmg = 4.44;
  state.boat_speed = 6.21;
  const LiveRecord live{LiveStream::Nmea, Record{{"twa", -30.0}, {"heading_deg_true", 200.0}}, state, {}};
  const auto texts = DeckFeed::texts_of(live);
  EXPECT_EQ(texts.at("twa"), "-45.0°");  // damped, not the record's
  EXPECT_EQ(texts.at("tws"), "10.7 kn");
  EXPECT_EQ(texts.at("vmg"), "4.4 kn");
  EXPECT_EQ(texts.at("bsp"), "6.2 kn");
  EXPECT_EQ(texts.at("tw_source"), "computed");
  EXPECT_EQ(texts.at("target_twa"), "--");
  EXPECT_EQ(texts.at("heading"), "200.0°");  // not the engine's: from the record
}

}  // namespace
}  // namespace skv::deck
