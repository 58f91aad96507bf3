#pragma once
// Best-VMG angles of a sail configuration from the polar: for a true wind speed, the whole-degree
// TWA inside the configuration's own angle range (never beyond its smallest or largest TWA_bin)
// where the polar's target speed f(a) gives the best VMG, upwind (a <= 90, largest f(a) cos a,
// the smaller angle on a tie) and downwind (a >= 90, largest -f(a) cos a, the larger angle on a
// tie). f is the target-speed lookup itself (TargetSpeedIndex::find_target_speed), so a target
// angle's speed is exactly what the lookup gives at that angle.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "polar/polar_file_cache.h"
#include "polar/polar_queries.h"

namespace skv::performance {

struct TargetPoint {
  double twa = 0;         // 0..180
  double boat_speed = 0;  // knots
  double vmg = 0;         // boat_speed * cos(twa): negative downwind
  bool operator==(const TargetPoint&) const = default;
};

struct TargetAngles {
  std::optional<TargetPoint> upwind, downwind;
  bool operator==(const TargetAngles&) const = default;
};

// Searches the configuration's angles at the wind speed; both sides empty when the polar has no
// cell for the configuration (or the wind speed is not finite).
TargetAngles compute_target_angles(const polar::TargetSpeedIndex& index, const std::string& configuration, double tws);

// The wind-speed bin the lookup rounds a TWS to: target angles depend on the TWS only through it.
std::int64_t tws_bin_of(double tws);

// compute_target_angles remembered per (configuration, TWS bin) for one polar snapshot; a new
// snapshot (a rebuilt or re-imported polar file) empties it. Single-threaded, like its engine.
class TargetAngleCache {
 public:
  // Null snapshot: nothing. Computes on the first ask of a key, then answers from memory.
  const TargetAngles* find(const std::shared_ptr<const polar::PolarSnapshot>& snapshot, const std::string& configuration,
                           double tws);
  std::size_t size() const;
  void clear();

 private:
  std::shared_ptr<const polar::PolarSnapshot> snapshot_;  // kept so its address is not reused
  std::unordered_map<std::string, std::unordered_map<std::int64_t, TargetAngles>> by_configuration_;
  // The last configuration asked for: nearly every record asks for the same one.
  const std::string* last_name_ = nullptr;
  std::unordered_map<std::int64_t, TargetAngles>* last_bins_ = nullptr;
};

}  // namespace skv::performance
