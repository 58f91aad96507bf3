#include "performance/performance_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "performance/wind_math.h"
#include "performance_test_support.h"

namespace skv::performance {
namespace {

using test::nmea;

Timestamp at(double seconds) { return Timestamp{1'700'000'000'000'000 + static_cast<std::int64_t>(seconds * 1e6)}; }

double cos_deg(double a) { return std::cos(a * std::numbers::pi / 180.0); }

// An engine fed with sentences through the program's own decoder, as the recording chain feeds it.
class Engine : public ::testing::Test {
 protected:
  void make(PerformanceSettings settings = {}) {
    settings.damping.default_s = 0.0;
    engine_ = std::make_unique<PerformanceEngine>(
        settings,
        [this] {
          ++polar_asks_;
          return polar_;
        },
        [this] { return configuration_; });
    engine_->set_source_changed_callback([this](TwSource from, TwSource to) { changes_.emplace_back(from, to); });
  }
  // The record after the engine saw it.
  Record feed(const std::string& body, double t) {
    const std::string sentence = nmea(body);
    auto r = decoder_.parse_line(sentence);
    EXPECT_TRUE(r) << sentence;
    if (!r) return {};
    engine_->update(*r, at(t), sentence);
    return *r;
  }
  const PerformanceState& s() const { return engine_->state(); }

  NMEA1083ParserImpl decoder_;
  std::unique_ptr<PerformanceEngine> engine_;
  std::shared_ptr<const polar::PolarSnapshot> polar_;
  int polar_asks_ = 0;
  std::string configuration_ = "J1";
  std::vector<std::pair<TwSource, TwSource>> changes_;
};

TEST_F(Engine, ComputesTrueWindFromApparentAndHandsItBackOnTheApparentRecord) {
  make();
  Record vhw = feed("IIVHW,350.0,T,,M,5.0,N,,K", 0);
  EXPECT_FALSE(vhw.contains("twa"));
  Record vwr = feed("IIVWR,60.0,R,10.0,N,,M,,K", 0.1);
  EXPECT_EQ(s().tw_source, TwSource::Computed);
  EXPECT_NEAR(*s().twa, 90, 1e-9);
  EXPECT_NEAR(*s().tws, 5 * std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(*s().twd, 80, 1e-9);  // 350 + 90 across north
  EXPECT_NEAR(*s().vmg, 0, 1e-9);
  EXPECT_EQ(*s().awa, 60);
  EXPECT_EQ(*s().heading_true, 350);
  // The apparent record now carries the true wind, after its own columns; nothing else changed.
  const std::vector<std::string> columns = vwr.column_names();
  EXPECT_EQ(columns, (std::vector<std::string>{"datetime_log", "awa", "aws", "code", "twa", "tws", "twd"}));
  EXPECT_NEAR(vwr.get("twa").as_double(), 90, 1e-9);
  EXPECT_EQ(vwr.get("aws").as_double(), 10.0);
  // A port-side apparent wind gives a port TWA.
  feed("IIVWR,60.0,L,10.0,N,,M,,K", 0.2);
  EXPECT_NEAR(*s().twa, -90, 1e-9);
  EXPECT_NEAR(*s().twd, 260, 1e-9);
  EXPECT_EQ(changes_, (std::vector<std::pair<TwSource, TwSource>>{{TwSource::None, TwSource::Computed}}));
}

TEST_F(Engine, MwvSpeedUnitsAreConvertedForTheComputationOnly) {
  struct Case {
    const char* speed;
    const char* unit;
    bool computed;
  };
  // 10 kn apparent at 60 degrees with 5 kn of boat speed: TWA 90, TWS 8.66 in every unit.
  const Case cases[] = {{"10.0", "N", true}, {"18.52", "K", true}, {"5.144444", "M", true}, {"10.0", "X", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    make();
    feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
    Record r = feed(std::string("IIMWV,60.0,R,") + c.speed + "," + c.unit + ",A", 0.1);
    EXPECT_EQ(r.get("aws").as_double(), std::stod(c.speed));  // stored as sent
    ASSERT_EQ(s().twa.has_value(), c.computed);
    if (!c.computed) continue;
    EXPECT_NEAR(*s().aws, 10.0, 1e-5);
    EXPECT_NEAR(*s().twa, 90, 1e-4);
    EXPECT_NEAR(*s().tws, 5 * std::sqrt(3.0), 1e-5);
  }
  // Without the sentence text the decoder's number is taken as knots; MWV 300 is 60 to port.
  make();
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  Record r = *decoder_.parse_line(nmea("IIMWV,300.0,R,10.0,N,A"));
  engine_->update(r, at(0.1));
  EXPECT_NEAR(*s().twa, -90, 1e-9);
}

TEST_F(Engine, AutoSourcePrefersFreshInstrumentWindForThreeSeconds) {
  make();
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  feed("IIVWT,100.0,R,12.0,N,,M,,K", 0);
  Record first = feed("IIVWR,60.0,R,10.0,N,,M,,K", 0.5);
  EXPECT_EQ(s().tw_source, TwSource::Instrument);
  EXPECT_EQ(*s().twa, 100);
  EXPECT_FALSE(first.contains("twa"));  // the instruments' wind is the one stored
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 2.9);
  EXPECT_EQ(s().tw_source, TwSource::Instrument);
  Record later = feed("IIVWR,60.0,R,10.0,N,,M,,K", 3.1);
  EXPECT_EQ(s().tw_source, TwSource::Computed);
  EXPECT_NEAR(*s().twa, 90, 1e-9);
  EXPECT_TRUE(later.contains("twa"));
  feed("IIMWV,95.0,T,11.0,N,A", 4);  // instruments again
  EXPECT_EQ(s().tw_source, TwSource::Instrument);
  EXPECT_EQ(*s().tws, 11);
  EXPECT_EQ(changes_, (std::vector<std::pair<TwSource, TwSource>>{{TwSource::None, TwSource::Instrument},
                                                                   {TwSource::Instrument, TwSource::Computed},
                                                                   {TwSource::Computed, TwSource::Instrument}}));
}

TEST_F(Engine, FixedSourcesUseOnlyTheirOwnWind) {
  PerformanceSettings instrument;
  instrument.true_wind_source = TrueWindSource::Instrument;
  make(instrument);
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  feed("IIVWR,60.0,R,10.0,N,,M,,K", 0);
  EXPECT_EQ(s().tw_source, TwSource::None);
  EXPECT_FALSE(s().twa);
  feed("IIVWT,100.0,R,12.0,N,,M,,K", 1);
  Record r = feed("IIVWR,60.0,R,10.0,N,,M,,K", 8);  // 7 s old instrument wind still stands
  EXPECT_EQ(s().tw_source, TwSource::Instrument);
  EXPECT_FALSE(r.contains("twa"));

  PerformanceSettings computed;
  computed.true_wind_source = TrueWindSource::Computed;
  make(computed);
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  feed("IIVWT,100.0,R,12.0,N,,M,,K", 0);
  EXPECT_EQ(s().tw_source, TwSource::None);
  feed("IIVWR,60.0,R,10.0,N,,M,,K", 0.5);
  EXPECT_EQ(s().tw_source, TwSource::Computed);
  EXPECT_NEAR(*s().twa, 90, 1e-9);
}

TEST_F(Engine, StaleValuesAreUnknownAfterTenSeconds) {
  make();
  feed("IIVHW,10.0,T,,M,5.0,N,,K", 0);
  feed("IIVWR,60.0,R,10.0,N,,M,,K", 9.9);
  EXPECT_TRUE(s().twa);
  Record r = feed("IIVWR,60.0,R,10.0,N,,M,,K", 10.1);  // the log stopped 10.1 s ago
  EXPECT_FALSE(s().boat_speed);
  EXPECT_FALSE(s().heading_true);
  EXPECT_FALSE(s().twa);
  EXPECT_EQ(s().tw_source, TwSource::None);
  EXPECT_FALSE(r.contains("twa"));
  EXPECT_EQ(*s().awa, 60);
  // An apparent wind whose unit cannot be read does not let the previous one stand in.
  feed("IIVHW,10.0,T,,M,5.0,N,,K", 11);
  EXPECT_TRUE(s().twa);
  feed("IIMWV,60.0,R,10.0,Q,A", 11.5);
  EXPECT_FALSE(s().awa);
  EXPECT_FALSE(s().twa);
}

TEST_F(Engine, TrueHeadingFromVhwElseHdgWithVariation) {
  make();
  feed("IIVWT,30.0,L,12.0,N,,M,,K", 0);
  feed("IIHDG,100.0,,,,", 0.1);  // no variation: no true heading
  EXPECT_FALSE(s().heading_true);
  EXPECT_FALSE(s().twd);
  feed("IIHDG,100.0,1.0,E,5.0,W", 0.2);
  EXPECT_DOUBLE_EQ(*s().heading_true, 96);
  EXPECT_DOUBLE_EQ(*s().twd, 66);
  feed("IIVHW,10.0,T,,M,5.0,N,,K", 0.3);  // VHW's true heading comes first
  EXPECT_DOUBLE_EQ(*s().twd, 340);
  // Without any heading, the instruments' MWD direction while their wind is in use.
  make();
  feed("IIVWT,30.0,L,12.0,N,,M,,K", 0);
  feed("IIMWD,245.0,T,240.0,M,12.0,N,6.2,M", 0.1);
  EXPECT_DOUBLE_EQ(*s().twd, 245);
}

TEST_F(Engine, LeewayFromHeelFollowsTheHeelSign) {
  PerformanceSettings settings;
  settings.leeway_coefficient = 10;
  // Close-hauled at 5 kn with 20 degrees of heel to leeward: 8 degrees of leeway, which opens
  // the true wind angle on either tack; heel to windward closes it.
  struct Case {
    const char* wind;  // VWR angle and side
    const char* roll;  // XDR roll, starboard side down positive
    double leeway;
  };
  const Case cases[] = {{"30.0,L", "20.0", 8}, {"30.0,R", "-20.0", -8}, {"30.0,L", "-20.0", -8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wind) + " heel " + c.roll);
    make(settings);
    feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
    feed(std::string("IIXDR,A,") + c.roll + ",D,ROLL", 0);
    feed(std::string("IIVWR,") + c.wind + ",15.0,N,,M,,K", 0.1);
    const double awa = *s().awa;
    EXPECT_NEAR(*s().twa, true_wind_from_apparent(awa, 15, 5, c.leeway).twa, 1e-9);
    const double plain = true_wind_from_apparent(awa, 15, 5).twa;
    const bool to_leeward = (awa < 0) == (c.leeway > 0);
    EXPECT_EQ(std::fabs(*s().twa) > std::fabs(plain), to_leeward);
  }
}

TEST_F(Engine, TargetsFromThePolarForTheActiveConfiguration) {
  // J1 at 10 kn: 40 -> 5.0, 50 -> 6.0, 60 -> 6.5 upwind, best 46 at 5.6 kn; 120 -> 7.0 and
  // 150 -> 6.4 downwind, best 150.
  polar_ = test::snapshot_of({{"J1", 10, 40, 5.0}, {"J1", 10, 50, 6.0}, {"J1", 10, 60, 6.5}, {"J1", 10, 90, 6.8},
                              {"J1", 10, 120, 7.0}, {"J1", 10, 150, 6.4}, {"J1", 10, 165, 5.0}});
  make();
  feed("IIVHW,0.0,T,,M,5.6,N,,K", 0);
  feed("IIVWT,46.0,R,10.0,N,,M,,K", 0);
  EXPECT_NEAR(*s().target_speed, 5.6, 1e-9);
  EXPECT_NEAR(*s().percent_target_speed, 100, 1e-9);
  EXPECT_EQ(*s().target_twa, 46);
  EXPECT_NEAR(*s().target_boat_speed, 5.6, 1e-9);
  EXPECT_NEAR(*s().target_vmg, 5.6 * cos_deg(46), 1e-9);
  EXPECT_NEAR(*s().percent_target_vmg, 100, 1e-9);

  // Port tack, running: the downwind target on the port side.
  feed("IIVWT,140.0,L,10.0,N,,M,,K", 0.2);
  EXPECT_EQ(*s().target_twa, -150);
  EXPECT_NEAR(*s().target_vmg, 6.4 * cos_deg(150), 1e-9);
  EXPECT_NEAR(*s().percent_target_vmg, 5.6 * cos_deg(140) / (6.4 * cos_deg(150)) * 100, 1e-9);
  EXPECT_GT(*s().percent_target_vmg, 0);

  // A configuration the polar does not know, and no polar at all: no targets.
  configuration_ = "maneuver";
  feed("IIVWT,46.0,R,10.0,N,,M,,K", 0.3);
  EXPECT_FALSE(s().target_speed);
  EXPECT_FALSE(s().target_twa);
  EXPECT_FALSE(s().percent_target_vmg);
  EXPECT_TRUE(s().vmg);
}

TEST_F(Engine, PolarIsAskedForAboutOnceASecondAndARebuildIsUsed) {
  polar_ = test::snapshot_of({{"J1", 10, 40, 5.0}, {"J1", 10, 50, 6.0}}, 1);
  make();
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  for (double t : {0.0, 0.3, 0.6, 0.99}) feed("IIVWT,45.0,R,10.0,N,,M,,K", t);
  EXPECT_EQ(polar_asks_, 1);
  EXPECT_NEAR(*s().target_speed, 5.5, 1e-9);

  polar_ = test::snapshot_of({{"J1", 10, 40, 7.0}, {"J1", 10, 50, 7.0}}, 2);
  feed("IIVWT,45.0,R,10.0,N,,M,,K", 1.0);
  EXPECT_EQ(polar_asks_, 2);
  EXPECT_NEAR(*s().target_speed, 7.0, 1e-9);
  EXPECT_EQ(*s().target_twa, 40);

  polar_ = nullptr;  // the file went away
  feed("IIVWT,45.0,R,10.0,N,,M,,K", 2.5);
  EXPECT_FALSE(s().target_speed);
  // Below 0.1 kn a target gives no percentage.
  polar_ = test::snapshot_of({{"J1", 10, 40, 0.05}, {"J1", 10, 50, 0.05}}, 3);
  feed("IIVWT,45.0,R,10.0,N,,M,,K", 4);
  EXPECT_NEAR(*s().target_speed, 0.05, 1e-12);
  EXPECT_FALSE(s().percent_target_speed);
  EXPECT_FALSE(s().percent_target_vmg);
}

TEST_F(Engine, SourcesThatThrowGiveNoTargetsAndTheEngineGoesOn) {
  polar_ = test::snapshot_of({{"J1", 10, 40, 5.0}, {"J1", 10, 50, 6.0}});
  make();
  engine_ = std::make_unique<PerformanceEngine>(
      PerformanceSettings{}, [this] { return polar_; }, []() -> std::string { throw std::runtime_error("sails"); });
  engine_->set_source_changed_callback([](TwSource, TwSource) { throw std::runtime_error("log"); });
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  EXPECT_NO_THROW(feed("IIVWT,45.0,R,10.0,N,,M,,K", 0.1));
  EXPECT_FALSE(s().target_speed);
  EXPECT_EQ(*s().twa, 45);
}

TEST_F(Engine, DampedStateForDisplayUndampedForRecords) {
  PerformanceSettings settings;
  settings.damping.default_s = 2.0;
  engine_ = std::make_unique<PerformanceEngine>(settings, nullptr, nullptr);
  feed("IIVHW,0.0,T,,M,5.0,N,,K", 0);
  feed("IIVWR,170.0,R,10.0,N,,M,,K", 0);
  Record r = feed("IIVWR,170.0,L,10.0,N,,M,,K", 1);
  EXPECT_NEAR(engine_->state().awa.value(), -170, 1e-9);
  EXPECT_NEAR(r.get("twa").as_double(), engine_->state().twa.value(), 1e-12);
  const double damped = engine_->damped_state().awa.value();
  EXPECT_GT(std::fabs(damped), 170);  // across the stern, not through the bow
  EXPECT_NE(damped, engine_->state().awa.value());
}

}  // namespace
}  // namespace skv::performance
