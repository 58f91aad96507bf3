#pragma once
// Display damping: first-order exponential smoothing on record time, y += (1 - exp(-dt/tau))(x - y),
// so the result does not depend on how often the instruments send. Angles are smoothed as unit
// vectors (their sine and cosine), so 179 and -179 average to 180, never to 0. Single-threaded.

#include <array>
#include <optional>

#include "core/local_time.h"
#include "performance/performance_settings.h"
#include "performance/performance_state.h"

namespace skv::performance {

class ExponentialDamper {
 public:
  explicit ExponentialDamper(double tau_seconds = 0.0, QuantityKind kind = QuantityKind::Linear)
      : tau_s_(tau_seconds), kind_(kind) {}

  // The damped value after x arrived at t. An unknown x forgets the history (the next value
  // starts afresh); so does a time earlier than the last one (a replay that started again, a
  // clock set back). A tau of 0 gives x itself.
  std::optional<double> update(std::optional<double> x, Timestamp t);

 private:
  double tau_s_;
  QuantityKind kind_;
  bool primed_ = false;
  double a_ = 0.0, b_ = 0.0;  // the value, or the sine and cosine of the angle
  Timestamp last_;
};

// One damper per quantity of the state, with the time constants of the settings.
class StateDamper {
 public:
  explicit StateDamper(const DampingSettings& settings = {});
  // The damped copy of the state: every quantity damped, the source and time as they are.
  PerformanceState update(const PerformanceState& state);

 private:
  std::array<ExponentialDamper, kQuantityCount> dampers_;
  bool undamped_ = true;  // every time constant is 0
};

}  // namespace skv::performance
