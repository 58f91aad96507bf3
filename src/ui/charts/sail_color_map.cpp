/*
 * Hands out palette colours to sail configuration names. sync rebuilds the name-to-colour map only
 * when its key set differs from the given names, so colours stay put across refreshes with the
 * same set. lookup reads the map and stores each unseen name at the next palette slot.
 */
#include "ui/charts/sail_color_map.h"

#include <set>

namespace skv::charts {

const std::vector<std::string>& sail_palette() {
  static const std::vector<std::string> palette{"#FF5252", "#4285F4", "#FBBC05", "#34A853", "#EA4335", "#5C6BC0",
                                                "#26A69A", "#AB47BC", "#7CB342", "#FFA726", "#29B6F6", "#EC407A",
                                                "#66BB6A", "#8D6E63", "#42A5F5", "#EF5350"};
  return palette;
}

bool SailColorMap::sync(const std::vector<std::string>& configurations) {
  const std::set<std::string> wanted(configurations.begin(), configurations.end());
  // An empty map always counts as changed, so even an empty list rebuilds it and returns true.
  // Order is ignored: a map of {A, B} synced with [B, A] is kept and the call returns false.
  bool same = !colors_.empty() && colors_.size() == wanted.size();
  if (same) {
    for (const auto& [name, colour] : colors_) {
      if (!wanted.count(name)) {
        same = false;
        break;
      }
    }
  }
  if (same) return false;
  colors_.clear();
  const auto& palette = sail_palette();
  // The palette index follows position in the list, not map size: [A, A, B] gives A entry 0 and B
  // entry 2.
  for (std::size_t i = 0; i < configurations.size(); ++i) {
    // A repeated name keeps its first colour.
    colors_.emplace(configurations[i], palette[i % palette.size()]);
  }
  return true;
}

std::vector<std::string> SailColorMap::lookup(const std::vector<std::string>& configurations) {
  const auto& palette = sail_palette();
  std::vector<std::string> out;
  out.reserve(configurations.size());
  if (colors_.empty()) {
    for (std::size_t i = 0; i < configurations.size(); ++i) out.push_back(palette[i % palette.size()]);
    return out;
  }
  for (const std::string& name : configurations) {
    auto it = colors_.find(name);
    if (it == colors_.end()) it = colors_.emplace(name, palette[colors_.size() % palette.size()]).first;
    out.push_back(it->second);
  }
  return out;
}

std::string SailColorMap::lookup(const std::string& configuration) {
  return lookup(std::vector<std::string>{configuration}).front();
}

}  // namespace skv::charts
