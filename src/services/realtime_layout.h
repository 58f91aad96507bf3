#pragma once
// The layout of the Navigation tab's real-time grid (4 rows x 3 columns of metric keys), kept
// under ui.real_time_grid_layout in config.json. Read by the Navigation tab when it builds its
// panel and by the Parameters tab's editor, written by that editor. No Qt; any thread.

#include <array>
#include <string>
#include <vector>

#include "core/json_file.h"

namespace skv {

inline constexpr int kLayoutRows = 4;
inline constexpr int kLayoutColumns = 3;
using RealtimeLayout = std::array<std::array<std::string, kLayoutColumns>, kLayoutRows>;

struct RealtimeMetric {
  const char* key;
  const char* editor_label;  // what the editor's drop-downs offer
  const char* caption;       // the cell's caption on the Navigation tab ("" for empty)
};

// The vocabulary, in the editor's order: the original keys, then the live performance engine's
// (older layout files stay valid: they only use the first ones).
inline constexpr std::array<RealtimeMetric, 18> kRealtimeMetrics = {{
    {"empty", "(empty)", ""},
    {"heading", "Heading (°)", "Heading:"},
    {"tws", "TWS (kn)", "TWS:"},
    {"bsp", "BSP (kn)", "BSP:"},
    {"cog", "COG (°)", "COG:"},
    {"twd", "TWD (°)", "TWD:"},
    {"target_speed", "Target Speed (kn)", "Target Speed:"},
    {"sog", "SOG (kn)", "SOG:"},
    {"twa", "TWA (°)", "TWA:"},
    {"percent_target_speed", "% Target Speed (%)", "% Target Speed:"},
    {"awa", "AWA (°)", "AWA:"},
    {"aws", "AWS (kn)", "AWS:"},
    {"vmg", "VMG (kn)", "VMG:"},
    {"target_twa", "Target TWA (°)", "Target TWA:"},
    {"target_boat_speed", "Target BSP at TWA (kn)", "Target BSP:"},
    {"target_vmg", "Target VMG (kn)", "Target VMG:"},
    {"percent_target_vmg", "% Target VMG (%)", "% Target VMG:"},
    {"tw_source", "True wind source", "TW Source:"},
}};

// Cell colours belong to the column, whatever metric it shows.
inline constexpr std::array<const char*, kLayoutColumns> kRealtimeColumnColours = {"#64ffda", "#ff9100", "#00e5ff"};

const RealtimeLayout& default_realtime_layout();
bool is_realtime_metric(const std::string& key);
const RealtimeMetric* find_realtime_metric(const std::string& key);

// The layout stored in a parsed configuration: the first of ui.real_time_grid_layout,
// ui.realtime_grid, ui.realTimeGridLayout that is present and not empty; exactly 4 rows of 3
// cells or the default whole; a cell outside the vocabulary (number and null included) reads
// "empty"; a cell holding an array or an object, or any other failure, gives the default.
RealtimeLayout parse_realtime_layout(const Json& config) noexcept;
// Same from the file; no path, a missing or unparsable file: the default.
RealtimeLayout read_realtime_layout(const std::string& config_file_path) noexcept;

// Re-reads the whole file, makes `ui` an object when it is missing or not one, sets
// ui.real_time_grid_layout and writes the file back (2-space indentation, atomic replace).
// Every other key stays as it was. Throws std::exception with the reason on failure.
void write_realtime_layout(const std::string& config_file_path, const RealtimeLayout& layout);

// The metric keys (other than "empty") that occur in more than one cell, in order of first
// appearance.
std::vector<std::string> duplicate_realtime_metrics(const RealtimeLayout& layout);

}  // namespace skv
