#include "performance/target_angles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "polar/polar_table.h"

namespace skv::performance {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// VMGs this close are equal: a hand-made polar that gives two angles the same VMG must see the
// tie rule applied, not the last bit of a cosine.
bool better(double candidate, double best) { return candidate > best + 1e-9 * std::max(1.0, std::fabs(best)); }

// The best angle of [from, to] (whole degrees) for sign * f(a) cos a, walking in `step`
// direction so that the first angle reached wins a tie.
std::optional<TargetPoint> best_angle(const polar::TargetSpeedIndex& index, const std::string& configuration,
                                      double tws, int from, int to, int step, double sign) {
  std::optional<TargetPoint> best;
  double best_score = -std::numeric_limits<double>::infinity();
  for (int a = from; step > 0 ? a <= to : a >= to; a += step) {
    const std::optional<double> f = index.find_target_speed(a, tws, configuration);
    if (!f) continue;
    const double vmg = *f * std::cos(a * kRad);
    const double score = sign * vmg;
    if (!best || better(score, best_score)) {
      best = TargetPoint{static_cast<double>(a), *f, vmg};
      best_score = score;
    }
  }
  return best;
}

}  // namespace

std::int64_t tws_bin_of(double tws) {
  const double b = polar::round_half_even(tws);
  // Beyond any polar: one bin for all, and no overflow in the conversion.
  return static_cast<std::int64_t>(std::clamp(b, -1e9, 1e9));
}

TargetAngles compute_target_angles(const polar::TargetSpeedIndex& index, const std::string& configuration, double tws) {
  TargetAngles out;
  if (!std::isfinite(tws)) return out;
  const auto range = index.twa_range(configuration);
  if (!range) return out;
  const int lo = static_cast<int>(std::ceil(std::max(range->first, 0.0)));
  const int hi = static_cast<int>(std::floor(std::min(range->second, 180.0)));
  if (lo > hi) return out;
  if (lo <= 90) out.upwind = best_angle(index, configuration, tws, lo, std::min(hi, 90), +1, +1.0);
  if (hi >= 90) out.downwind = best_angle(index, configuration, tws, hi, std::max(lo, 90), -1, -1.0);
  return out;
}

const TargetAngles* TargetAngleCache::find(const std::shared_ptr<const polar::PolarSnapshot>& snapshot,
                                           const std::string& configuration, double tws) {
  if (!snapshot) return nullptr;
  if (snapshot != snapshot_) {
    clear();
    snapshot_ = snapshot;
  }
  if (!last_name_ || *last_name_ != configuration) {
    auto it = by_configuration_.try_emplace(configuration).first;
    last_name_ = &it->first;
    last_bins_ = &it->second;
  }
  const std::int64_t bin = tws_bin_of(tws);
  auto it = last_bins_->find(bin);
  if (it == last_bins_->end())
    it = last_bins_->emplace(bin, compute_target_angles(snapshot->index(), configuration, tws)).first;
  return &it->second;
}

std::size_t TargetAngleCache::size() const {
  std::size_t n = 0;
  for (const auto& [name, bins] : by_configuration_) n += bins.size();
  return n;
}

void TargetAngleCache::clear() {
  by_configuration_.clear();
  last_name_ = nullptr;
  last_bins_ = nullptr;
  snapshot_.reset();
}

}  // namespace skv::performance
