#pragma once
// The live performance engine: keeps the latest instrument values of the decoded NMEA records and
// derives, after each record, the true wind (the instruments' own or computed from the apparent
// wind), its direction, the VMG, and the polar's targets for the active sail configuration: target
// speed, best-VMG angle, its boat speed and VMG, and the percentages the boat makes of them.
//
// Inputs, by record column (see the decoder): awa/aws (VWR, MWV other than "T"), twa/tws (VWT,
// MWV "T"), boat_speed (VHW, VBW), heading_deg_true (VHW), heading (HDG, with its deviation and
// variation read from the sentence text), roll_deg (XDR; positive = starboard side down), sog,
// cog (RMC, VBW), tw_earthbased_angle (MWD). The sentence text is needed for what the decoder
// does not keep: the speed unit of MWV (without it the speed is taken as knots) and the
// deviation and variation of HDG (without them HDG gives no true heading).
//
// Rules:
//   - A value counts for 10 s of record time after it arrived (kMaxInputAgeUs); older ones are
//     unknown, so a silent sensor shows "--" rather than a stale number mixed into new ones.
//   - True wind source: "instrument" uses only the instruments' true wind, "computed" only the
//     computed one, "auto" the instruments' when one arrived in the last 3 s, else computed.
//   - Computed true wind: water-referenced, from the apparent wind and the boat speed through the
//     water, the boat's motion turned by the leeway K * heel / BSP^2 when a leeway coefficient is
//     set (see wind_math.h).
//   - TWD = true heading + TWA (true heading from VHW, else HDG with variation); without a true
//     heading, the instruments' MWD direction while the instruments' true wind is in use.
//   - The polar is asked for again at most once a second of record time, so a rebuilt polar is
//     used within a second while a record costs no file check.
//
// Threads: single-threaded. update() runs on the thread that decodes (the NMEA listener in the
// program, the main thread in the command-line tool); the callbacks run inside it. Front ends copy
// state() / damped_state() after each update. The polar and configuration sources are called
// from update() and must be callable on that thread (PolarManagerImpl and
// SailConfigurationManagerImpl are).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_time.h"
#include "core/record.h"
#include "performance/damper.h"
#include "performance/performance_settings.h"
#include "performance/performance_state.h"
#include "performance/target_angles.h"
#include "polar/polar_file_cache.h"

namespace skv {
class PolarManagerInterface;
}  // namespace skv

namespace skv::performance {

class PerformanceEngine {
 public:
  // The current polar, or null when there is none (see PolarManagerInterface::current_polar).
  using PolarSource = std::function<std::shared_ptr<const polar::PolarSnapshot>()>;
  // The active sail configuration string ("J1+Main", "maneuver", "none").
  using ConfigurationSource = std::function<std::string()>;
  // Called inside update() when the true wind source in use changes.
  using SourceChanged = std::function<void(TwSource previous, TwSource current)>;

  static constexpr std::int64_t kMaxInputAgeUs = 10 * kMicrosPerSecond;
  static constexpr std::int64_t kInstrumentWindUs = 3 * kMicrosPerSecond;
  static constexpr std::int64_t kPolarRecheckUs = 1 * kMicrosPerSecond;
  // Below this a target speed or target VMG gives no percentage.
  static constexpr double kMinTargetKnots = 0.1;

  // Either source may be empty: no targets are computed then.
  PerformanceEngine(const PerformanceSettings& settings, PolarSource polar, ConfigurationSource configuration);

  void set_source_changed_callback(SourceChanged callback) { source_changed_ = std::move(callback); }

  // Takes one decoded record that arrived at `now` (its record time); sentence: the message it
  // was decoded from, when the caller has it. When the computed true wind is in use and the
  // record is the apparent wind that produced it, the record gets twa, tws (and twd when known)
  // as columns; nothing else in it changes. Never throws: a polar or configuration source that
  // throws gives no targets for that record.
  void update(Record& record, Timestamp now, std::string_view sentence = {});

  // After the last update: the values as computed, and the same smoothed for display.
  const PerformanceState& state() const { return state_; }
  const PerformanceState& damped_state() const { return damped_; }

  const PerformanceSettings& settings() const { return settings_; }

 private:
  struct Timed {
    double value = 0;
    Timestamp at;
  };
  struct TimedPair {
    double first = 0, second = 0;
    Timestamp at;
  };
  bool fresh(const Timestamp& at, Timestamp now, std::int64_t limit = kMaxInputAgeUs) const;
  std::optional<double> fresh_value(const std::optional<Timed>& v, Timestamp now) const;
  // Reads the record's columns into the inputs; true when it carried a usable apparent wind.
  bool take_inputs(const Record& record, Timestamp now, std::string_view sentence);
  void derive(Timestamp now);
  void derive_targets(Timestamp now);
  std::shared_ptr<const polar::PolarSnapshot> polar_at(Timestamp now);

  PerformanceSettings settings_;
  PolarSource polar_;
  ConfigurationSource configuration_;
  SourceChanged source_changed_;

  std::optional<TimedPair> apparent_;    // awa, aws in knots
  std::optional<TimedPair> instrument_;  // twa, tws
  std::optional<Timed> boat_speed_, heading_vhw_, heading_hdg_, heel_, sog_, cog_, mwd_direction_;

  std::shared_ptr<const polar::PolarSnapshot> snapshot_;
  std::optional<Timestamp> polar_asked_at_;
  TargetAngleCache target_angles_;

  PerformanceState state_;
  PerformanceState damped_;
  StateDamper damper_;
};

// The polar source of a polar manager (which must outlive the engine).
PerformanceEngine::PolarSource polar_source_of(PolarManagerInterface& manager);

}  // namespace skv::performance
