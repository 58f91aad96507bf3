#pragma once
// The display texts of live values, shared by every screen that shows them (the Navigation tab's
// cells and any other display), so that one value reads the same everywhere.

#include <optional>
#include <string>
#include <string_view>

#include "performance/performance_state.h"

namespace skv::performance {

// "12.3°": one decimal, sign kept.
std::string degrees_text(double v);
// "6.5 kn": one decimal.
std::string knots_text(double v);
// "5.13%" below 10, "95.8%" below 100, "136%" from 100 on.
std::string percent_text(double v);

// What a real-time cell key shows for the state: "--" while the value is unknown. Keys: vmg,
// target_twa, target_vmg, percent_target_vmg, target_boat_speed, awa, aws, twa, tws, twd,
// tw_source ("instrument" / "computed"), bsp, sog, cog, target_speed, percent_target_speed.
// Nothing for any other key (heading and the rest stay the tab's own).
std::optional<std::string> cell_text(std::string_view key, const PerformanceState& state);

}  // namespace skv::performance
