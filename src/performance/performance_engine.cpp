/*
 * Turns each decoded instrument record into a performance state. update first copies the record's
 * inputs into timestamped slots through take_inputs. derive then rebuilds the whole state from the
 * slots that are still fresh, picks the true wind source and asks the polar for targets. For an
 * apparent wind record, the computed true wind is written back into the record. The damped copy is
 * refreshed after each update, and a change of true wind source is reported through the optional
 * callback.
 */
#include "performance/performance_engine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "performance/wind_math.h"
#include "polar/polar_manager_interface.h"

namespace skv::performance {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// The sentence as the decoder frames it: from the first '$' up to the checksum's '*'.
std::string_view framed(std::string_view sentence) {
  const auto dollar = sentence.find('$');
  if (dollar == std::string_view::npos) return {};
  sentence.remove_prefix(dollar);
  // Example: "$IIMWV,45,R,8.1,N,A*hh" becomes "$IIMWV,45,R,8.1,N,A".
  if (const auto star = sentence.find('*'); star != std::string_view::npos) sentence = sentence.substr(0, star);
  return sentence;
}

// Field n (0 = the code), blanks trimmed; nothing when the sentence is shorter.
std::optional<std::string_view> field(std::string_view framed_sentence, std::size_t n) {
  std::size_t start = 0;
  // Example on "$IIMWV,45,R": field 0 is "$IIMWV", field 2 is "R", and field 3 is nothing, because
  // the third comma is not found.
  for (std::size_t i = 0; i < n; ++i) {
    const auto comma = framed_sentence.find(',', start);
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
  // find gives npos for the last field, and min turns that into the end of the sentence.
  const auto end = std::min(framed_sentence.find(',', start), framed_sentence.size());
  std::string_view f = framed_sentence.substr(start, end - start);
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  return f;
}

std::optional<double> number(std::optional<std::string_view> f) {
  if (!f || f->empty()) return std::nullopt;
  std::string_view s = *f;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  // The fixed format stops at an exponent, and the end check rejects any trailing text, so "1e3"
  // and "12.5kn" give nothing. The '+' is stripped above because from_chars does not accept it.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An HDG deviation or variation: the number, negated for "W"; nothing when either is missing.
std::optional<double> east_positive(std::string_view framed_sentence, std::size_t value_field) {
  const auto v = number(field(framed_sentence, value_field));
  const auto side = field(framed_sentence, value_field + 1);
  if (!v || !side) return std::nullopt;
  // Example: "3.5,W" gives -3.5; a side other than E or W gives nothing.
  if (*side == "E") return *v;
  if (*side == "W") return -*v;
  return std::nullopt;
}

std::optional<double> number_of(const Value& v) {
  double d = 0;
  // Rejects non-numeric values, values that fail to convert, and NaN or infinities.
  if (!v.is_number() || !v.to_double(d) || !std::isfinite(d)) return std::nullopt;
  return d;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

PerformanceEngine::PerformanceEngine(const PerformanceSettings& settings, PolarSource polar,
                                     ConfigurationSource configuration)
    : settings_(settings), polar_(std::move(polar)), configuration_(std::move(configuration)), damper_(settings.damping) {}

bool PerformanceEngine::fresh(const Timestamp& at, Timestamp now, std::int64_t limit) const {
  // A clock set back a little keeps values; set back further, they are as old as that.
  return std::llabs(now.us - at.us) <= limit;
}

std::optional<double> PerformanceEngine::fresh_value(const std::optional<Timed>& v, Timestamp now) const {
  if (!v || !fresh(v->at, now)) return std::nullopt;
  return v->value;
}

bool PerformanceEngine::take_inputs(const Record& record, Timestamp now, std::string_view sentence) {
  // One pass over the columns; a decoded record holds two to four.
  std::string_view code;
  // Wind and heading columns are held as pointers because they are used only in pairs or together
  // with the sentence. Single values are stored in their slots as soon as they are read.
  const Value *awa = nullptr, *aws = nullptr, *twa = nullptr, *tws = nullptr, *heading = nullptr;
  for (const auto& [name, value] : record) {
    if (name == "code") {
      if (value.is_text()) code = value.as_text();
    } else if (name == "awa") {
      awa = &value;
    } else if (name == "aws") {
      aws = &value;
    } else if (name == "twa") {
      twa = &value;
    } else if (name == "tws") {
      tws = &value;
    } else if (name == "boat_speed") {
      if (auto v = number_of(value)) boat_speed_ = Timed{*v, now};
    } else if (name == "heading_deg_true") {
      // The true heading goes to the VHW slot, which derive prefers over the heading computed from
      // HDG.
      if (auto v = number_of(value)) heading_vhw_ = Timed{direction_degrees(*v), now};
    } else if (name == "heading") {
      heading = &value;
    } else if (name == "roll_deg") {
      if (auto v = number_of(value)) heel_ = Timed{*v, now};
    } else if (name == "sog") {
      if (auto v = number_of(value)) sog_ = Timed{*v, now};
    } else if (name == "cog") {
      if (auto v = number_of(value)) cog_ = Timed{direction_degrees(*v), now};
    } else if (name == "tw_earthbased_angle") {
      if (auto v = number_of(value)) mwd_direction_ = Timed{direction_degrees(*v), now};
    }
  }

  // HDG carries a magnetic sensor heading, with deviation in fields 2–3 and variation in fields
  // 4–5. A true heading is stored only when variation is present; deviation is optional.
  if (heading && ends_with(code, "HDG")) {
    const std::string_view s = framed(sentence);
    const auto sensor = number_of(*heading);
    const auto variation = s.empty() ? std::nullopt : east_positive(s, 4);
    const auto deviation = s.empty() ? std::nullopt : east_positive(s, 2);
    if (sensor && variation) heading_hdg_ = Timed{*true_heading(*sensor, deviation, variation), now};
  }

  if (awa && aws) {
    // An apparent wind record; twa/tws in it can only be a computed wind handed back earlier.
    const auto angle = number_of(*awa);
    auto speed = number_of(*aws);
    // For MWV the speed unit is field 4. A missing or multi-character unit discards the speed.
    if (speed && ends_with(code, "MWV") && !sentence.empty()) {
      const auto unit = field(framed(sentence), 4);
      speed = unit && unit->size() == 1 ? knots_from(*speed, unit->front()) : std::nullopt;
    }
    if (angle && speed) {
      apparent_ = TimedPair{signed_degrees(*angle), *speed, now};
      return true;
    }
    // The latest apparent wind cannot be read: an older one must not stand in for it.
    apparent_.reset();
    return false;
  }
  if (twa && tws) {
    const auto angle = number_of(*twa);
    const auto speed = number_of(*tws);
    // An instrument wind replaces the slot only when both parts parse; otherwise the older one
    // stays until it is no longer fresh.
    if (angle && speed) instrument_ = TimedPair{signed_degrees(*angle), *speed, now};
  }
  // Only an apparent wind that was read returns true, which is what lets update write the computed
  // wind back.
  return false;
}

void PerformanceEngine::update(Record& record, Timestamp now, std::string_view sentence) {
  // take_inputs must run before derive, which reads only the slots it fills.
  const bool apparent_record = take_inputs(record, now, sentence);
  const TwSource previous = state_.tw_source;
  derive(now);
  // Computed is chosen in derive only when a computed wind exists, and that wind fills twa and
  // tws, so both dereferences hold.
  if (apparent_record && state_.tw_source == TwSource::Computed) {
    record.set("twa", Value(*state_.twa));
    record.set("tws", Value(*state_.tws));
    if (state_.twd) record.set("twd", Value(*state_.twd));
  }
  // The damper sees every derived state, so smoothing follows record time.
  damped_ = damper_.update(state_);
  // previous was read before derive, so the callback receives the old source and the new one.
  if (state_.tw_source != previous && source_changed_) {
    try {
      source_changed_(previous, state_.tw_source);
    } catch (...) {
      // A front end's logging must not stop the engine.
    }
  }
}

void PerformanceEngine::derive(Timestamp now) {
  PerformanceState s;
  s.time = now;
  // Stale slots are left out of the state but not cleared; a newer reading replaces them.
  if (apparent_ && fresh(apparent_->at, now)) {
    s.awa = apparent_->first;
    s.aws = apparent_->second;
  }
  s.boat_speed = fresh_value(boat_speed_, now);
  s.heel = fresh_value(heel_, now);
  s.sog = fresh_value(sog_, now);
  s.cog = fresh_value(cog_, now);
  s.heading_true = fresh_value(heading_vhw_, now);
  if (!s.heading_true) s.heading_true = fresh_value(heading_hdg_, now);

  std::optional<TrueWind> computed;
  if (s.awa && s.aws && s.boat_speed) {
    // Leeway is applied only when heel is known; without heel the true wind is computed with zero
    // leeway.
    const double leeway = s.heel ? leeway_degrees(settings_.leeway_coefficient, *s.heel, *s.boat_speed) : 0.0;
    computed = true_wind_from_apparent(*s.awa, *s.aws, *s.boat_speed, leeway);
  }
  std::optional<TrueWind> instrument;
  bool instrument_recent = false;
  // An instrument wind that is fresh may be used when that source is chosen; the second limit,
  // kInstrumentWindUs, decides whether Auto prefers it.
  if (instrument_ && fresh(instrument_->at, now)) {
    instrument = TrueWind{instrument_->first, instrument_->second};
    instrument_recent = fresh(instrument_->at, now, kInstrumentWindUs);
  }
  std::optional<TrueWind> wind;
  switch (settings_.true_wind_source) {
    case TrueWindSource::Instrument:
      if (instrument) s.tw_source = TwSource::Instrument;
      break;
    case TrueWindSource::Computed:
      if (computed) s.tw_source = TwSource::Computed;
      break;
    // Auto prefers a recent instrument wind, then the computed one. With neither, tw_source stays
    // as constructed and no true wind is set.
    case TrueWindSource::Auto:
      if (instrument_recent) {
        s.tw_source = TwSource::Instrument;
      } else if (computed) {
        s.tw_source = TwSource::Computed;
      }
      break;
  }
  if (s.tw_source == TwSource::Instrument) wind = instrument;
  if (s.tw_source == TwSource::Computed) wind = computed;
  if (wind) {
    s.twa = wind->twa;
    s.tws = wind->tws;
  }
  // Direction is heading plus twa. Without a heading, only the instrument source falls back to the
  // direction reported in the tw_earthbased_angle column.
  if (s.twa && s.heading_true) {
    s.twd = direction_degrees(*s.heading_true + *s.twa);
  } else if (s.tw_source == TwSource::Instrument) {
    s.twd = fresh_value(mwd_direction_, now);
  }
  // Example: bsp 6 kn at twa 45° gives vmg ≈ 4.24 kn; at twa 135° it is ≈ -4.24 kn.
  if (s.twa && s.boat_speed) s.vmg = *s.boat_speed * std::cos(*s.twa * kRad);
  // Replaces the whole state, so nothing from the previous derive survives; derive_targets then
  // fills targets into state_ in place.
  state_ = s;
  derive_targets(now);
}

std::shared_ptr<const polar::PolarSnapshot> PerformanceEngine::polar_at(Timestamp now) {
  if (!polar_) return nullptr;
  // The polar is asked again once kPolarRecheckUs has passed since the last ask, in either
  // direction of clock change. The -1 makes a gap of exactly kPolarRecheckUs count as due.
  if (!polar_asked_at_ || !fresh(*polar_asked_at_, now, kPolarRecheckUs - 1)) {
    polar_asked_at_ = now;
    snapshot_ = polar_();
  }
  return snapshot_;
}

void PerformanceEngine::derive_targets(Timestamp now) {
  PerformanceState& s = state_;
  // Without a true wind or a configuration source, the target fields stay unset, as derive left
  // them.
  if (!s.twa || !s.tws || !configuration_) return;
  try {
    const auto snapshot = polar_at(now);
    if (!snapshot) return;
    const std::string configuration = configuration_();
    const polar::TargetSpeedIndex& index = snapshot->index();

    s.target_speed = index.find_target_speed(*s.twa, *s.tws, configuration);
    // The threshold guards the division; a target speed at or below kMinTargetKnots leaves the
    // percentage unset.
    if (s.target_speed && *s.target_speed > kMinTargetKnots && s.boat_speed)
      s.percent_target_speed = *s.boat_speed / *s.target_speed * 100.0;

    const TargetAngles* angles = target_angles_.find(snapshot, configuration, *s.tws);
    if (!angles) return;
    // An absolute twa below 90 uses the upwind targets, otherwise the downwind ones. target_twa
    // takes twa's sign, so twa -40 with an upwind target of 42 gives -42.
    const auto& side = std::fabs(*s.twa) < 90.0 ? angles->upwind : angles->downwind;
    if (!side) return;
    s.target_twa = *s.twa < 0.0 ? -side->twa : side->twa;
    s.target_boat_speed = side->boat_speed;
    s.target_vmg = side->vmg;
    // The magnitude check lets a negative downwind target VMG divide too: vmg -5 over target -6
    // gives 83.3%.
    if (s.vmg && std::fabs(side->vmg) > kMinTargetKnots) s.percent_target_vmg = *s.vmg / side->vmg * 100.0;
  } catch (...) {
    s.target_speed.reset();
    s.percent_target_speed.reset();
    s.target_twa.reset();
    s.target_boat_speed.reset();
    s.target_vmg.reset();
    s.percent_target_vmg.reset();
  }
}

PerformanceEngine::PolarSource polar_source_of(PolarManagerInterface& manager) {
  // The lambda captures the manager by reference, so the manager must outlive every call of the
  // returned source.
  return [&manager] { return manager.current_polar(); };
}

}  // namespace skv::performance
