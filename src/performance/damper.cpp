/*
 * Implements exponential smoothing of one value, and applies one smoother to each quantity of a
 * performance state, indexed in the order of quantity_fields(). Each smoother keeps its running
 * value (or the sine and cosine of an angle), the time it last saw, and whether it has started.
 */
#include "performance/damper.h"

#include <cmath>
#include <numbers>

#include "performance/wind_math.h"

namespace skv::performance {
namespace {
constexpr double kRad = std::numbers::pi / 180.0;
}

std::optional<double> ExponentialDamper::update(std::optional<double> x, Timestamp t) {
  if (!x || !std::isfinite(*x)) {
    primed_ = false;
    return std::nullopt;
  }
  if (tau_s_ <= 0.0) {
    // Undamped: the value itself, without the trigonometry (a race re-analysed at damping 0
    // passes a million records through here).
    primed_ = true;
    last_ = t;
    return x;
  }
  const bool angle = kind_ != QuantityKind::Linear;
  const double xa = angle ? std::sin(*x * kRad) : *x;
  const double xb = angle ? std::cos(*x * kRad) : 0.0;
  // A first value, or one after a reset or at an earlier time, seeds the state directly instead of
  // blending.
  if (!primed_ || t < last_) {
    a_ = xa;
    b_ = xb;
    primed_ = true;
  } else {
    const double dt = static_cast<double>(t.us - last_.us) / static_cast<double>(kMicrosPerSecond);
    // Example: dt = 1 s and tau = 2 s give alpha = 1 - e^-0.5 ≈ 0.39, so the state moves 39% of
    // the way toward the new value.
    const double alpha = 1.0 - std::exp(-dt / tau_s_);
    a_ += alpha * (xa - a_);
    b_ += alpha * (xb - b_);
  }
  last_ = t;
  if (!angle) return a_;
  // atan2 of the averaged vector gives a signed angle. Only Direction quantities go through
  // direction_degrees; other angles keep the signed result.
  const double deg = std::atan2(a_, b_) / kRad;
  return kind_ == QuantityKind::Direction ? direction_degrees(deg) : deg;
}

StateDamper::StateDamper(const DampingSettings& settings) {
  const auto fields = quantity_fields();
  for (std::size_t i = 0; i < kQuantityCount; ++i) {
    const double tau = settings.seconds_for(fields[i].name);
    dampers_[i] = ExponentialDamper(tau, fields[i].kind);
    // Stays true only if every quantity's time constant is zero or less, which enables the fast
    // path in update.
    undamped_ = undamped_ && tau <= 0.0;
  }
}

PerformanceState StateDamper::update(const PerformanceState& state) {
  PerformanceState out = state;
  const auto fields = quantity_fields();
  if (undamped_) {
    // What every undamped damper gives: the value, or nothing for a value that is not finite.
    for (const QuantityField& f : fields)
      if (auto& v = out.*(f.field); v && !std::isfinite(*v)) v.reset();
    return out;
  }
  // Every damper sees every record, including unknown values, so a gap in one quantity resets only
  // that quantity's history.
  for (std::size_t i = 0; i < kQuantityCount; ++i) out.*(fields[i].field) = dampers_[i].update(state.*(fields[i].field), state.time);
  return out;
}

}  // namespace skv::performance
