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
  const bool angle = kind_ != QuantityKind::Linear;
  const double xa = angle ? std::sin(*x * kRad) : *x;
  const double xb = angle ? std::cos(*x * kRad) : 0.0;
  if (!primed_ || tau_s_ <= 0.0 || t < last_) {
    a_ = xa;
    b_ = xb;
    primed_ = true;
  } else {
    const double dt = static_cast<double>(t.us - last_.us) / static_cast<double>(kMicrosPerSecond);
    const double alpha = 1.0 - std::exp(-dt / tau_s_);
    a_ += alpha * (xa - a_);
    b_ += alpha * (xb - b_);
  }
  last_ = t;
  if (!angle) return a_;
  // Unsmoothed, the angle is returned as given rather than through atan2's rounding.
  if (tau_s_ <= 0.0) return *x;
  const double deg = std::atan2(a_, b_) / kRad;
  return kind_ == QuantityKind::Direction ? direction_degrees(deg) : deg;
}

StateDamper::StateDamper(const DampingSettings& settings) {
  const auto fields = quantity_fields();
  for (std::size_t i = 0; i < kQuantityCount; ++i)
    dampers_[i] = ExponentialDamper(settings.seconds_for(fields[i].name), fields[i].kind);
}

PerformanceState StateDamper::update(const PerformanceState& state) {
  PerformanceState out = state;
  const auto fields = quantity_fields();
  for (std::size_t i = 0; i < kQuantityCount; ++i) out.*(fields[i].field) = dampers_[i].update(state.*(fields[i].field), state.time);
  return out;
}

}  // namespace skv::performance
