/*
 * Builds axis ticks. nice_ticks picks a round step and the multiples of it that cover the range.
 * format_tick chooses the decimals that step needs. numeric_ticks chains the two, reading the step
 * from the first two values.
 */
#include "ui/charts/ticks.h"

#include <algorithm>
#include <cmath>

namespace skv::charts {

std::vector<double> nice_ticks(double lo, double hi, int max_count) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0.0;
    hi = 1.0;
  }
  if (lo > hi) std::swap(lo, hi);
  // A zero-width range is widened by a tenth of its value, or by 1 around zero: 5..5 becomes
  // 4.5..5.5.
  if (hi - lo < 1e-12) {
    const double pad = std::abs(lo) > 1e-12 ? std::abs(lo) * 0.1 : 1.0;
    lo -= pad;
    hi += pad;
  }
  max_count = std::max(1, max_count);
  const double raw = (hi - lo) / max_count;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10.0 * mag;
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    // The loop takes the smallest multiple not below raw. For example, 0..7 with 6 ticks gives raw
    // 1.167, mag 1 and step 2, so the ticks are 0, 2, 4, 6, 8.
    if (m * mag >= raw * (1 - 1e-9)) {
      step = m * mag;
      break;
    }
  }
  // The epsilons stop a bound that is already a multiple of the step from gaining an extra tick
  // through rounding.
  const double first = std::floor(lo / step + 1e-9) * step;
  const double last = std::ceil(hi / step - 1e-9) * step;
  std::vector<double> out;
  const int n = static_cast<int>(std::lround((last - first) / step));
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double v = first + i * step;
    out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  }
  return out;
}

QString format_tick(double value, double step) {
  int decimals = 0;
  const double s = std::abs(step);
  // Decimals are added until step times 10^decimals is whole, up to 6: a step of 2.5 needs 1
  // decimal, and a step of 0.25 needs 2.
  while (decimals < 6 && s > 0 && std::abs(s * std::pow(10.0, decimals) - std::round(s * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return QString::number(value, 'f', decimals);
}

std::vector<Tick> numeric_ticks(double lo, double hi, int max_count, const QString& suffix) {
  const std::vector<double> values = nice_ticks(lo, hi, max_count);
  // With a single value the step falls back to 1, so labels get no decimals.
  const double step = values.size() > 1 ? values[1] - values[0] : 1.0;
  std::vector<Tick> out;
  out.reserve(values.size());
  for (const double v : values) out.push_back(Tick{v, format_tick(v, step) + suffix});
  return out;
}

}  // namespace skv::charts
