/*
 * Turns the real-time view's grid of metric keys to and from the "ui" section of a JSON
 * configuration. Parsing takes the first usable value of three accepted key names, requires an
 * array of exactly kLayoutRows arrays of kLayoutColumns cells, turns unknown or non-string scalar
 * cells into "empty", and falls back to default_realtime_layout on any other shape, a missing file
 * or an exception. Writing always stores the grid under "real_time_grid_layout", and
 * duplicate_realtime_metrics reports keys placed more than once.
 */
#include "services/realtime_layout.h"

#include <filesystem>
#include <algorithm>
#include <stdexcept>

namespace skv {
namespace {

// Null and empty arrays, objects or strings make the next alias be tried; any number or boolean is
// taken and then rejected as not an array.
bool usable(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_array() || v.is_object() || v.is_string()) return !v.empty();
  return true;
}

}  // namespace

const RealtimeLayout& default_realtime_layout() {
  static const RealtimeLayout layout = {{
      {"heading", "tws", "bsp"},
      {"cog", "twd", "target_speed"},
      {"sog", "twa", "percent_target_speed"},
      {"empty", "awa", "empty"},
  }};
  return layout;
}

const RealtimeMetric* find_realtime_metric(const std::string& key) {
  // Linear search by exact key over kRealtimeMetrics.
  for (const auto& m : kRealtimeMetrics) {
    if (key == m.key) return &m;
  }
  return nullptr;
}

bool is_realtime_metric(const std::string& key) { return find_realtime_metric(key) != nullptr; }

RealtimeLayout parse_realtime_layout(const Json& config) noexcept {
  try {
    if (!config.is_object()) return default_realtime_layout();
    const auto ui = config.find("ui");
    if (ui == config.end() || !ui->is_object()) return default_realtime_layout();
    const Json* value = nullptr;
    for (const char* key : {"real_time_grid_layout", "realtime_grid", "realTimeGridLayout"}) {
      const auto it = ui->find(key);
      if (it != ui->end() && usable(*it)) {
        value = &*it;
        break;
      }
    }
    if (!value || !value->is_array() || value->size() != kLayoutRows) return default_realtime_layout();
    RealtimeLayout layout;
    for (int r = 0; r < kLayoutRows; ++r) {
      const Json& row = (*value)[static_cast<std::size_t>(r)];
      if (!row.is_array() || row.size() != kLayoutColumns) return default_realtime_layout();
      for (int c = 0; c < kLayoutColumns; ++c) {
        const Json& cell = row[static_cast<std::size_t>(c)];
        // A nested cell rejects the whole layout, whereas an unknown scalar only blanks its own
        // cell.
        if (cell.is_array() || cell.is_object()) return default_realtime_layout();
        const bool known = cell.is_string() && is_realtime_metric(cell.get<std::string>());
        layout[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = known ? cell.get<std::string>() : "empty";
      }
    }
    return layout;
  } catch (...) {
    return default_realtime_layout();
  }
}

RealtimeLayout read_realtime_layout(const std::string& config_file_path) noexcept {
  try {
    std::error_code ec;
    if (config_file_path.empty() || !std::filesystem::exists(config_file_path, ec)) return default_realtime_layout();
    return parse_realtime_layout(read_json_file(config_file_path));
  } catch (...) {
    return default_realtime_layout();
  }
}

void write_realtime_layout(const std::string& config_file_path, const RealtimeLayout& layout) {
  // Throws when the file cannot be read or holds no object; the rest of the configuration is kept
  // and written back.
  Json config = read_json_file(config_file_path);
  if (!config.is_object()) throw std::runtime_error("the configuration file does not hold a JSON object");
  if (!config.contains("ui") || !config["ui"].is_object()) config["ui"] = Json::object();
  Json grid = Json::array();
  for (const auto& row : layout) {
    Json cells = Json::array();
    for (const auto& cell : row) cells.push_back(cell);
    grid.push_back(std::move(cells));
  }
  config["ui"]["real_time_grid_layout"] = std::move(grid);
  write_json_file(config_file_path, config);
}

// Each repeated key is listed once, in the order of its second appearance; "empty" cells are
// ignored.
std::vector<std::string> duplicate_realtime_metrics(const RealtimeLayout& layout) {
  std::vector<std::string> seen;
  std::vector<std::string> duplicates;
  for (const auto& row : layout) {
    for (const auto& key : row) {
      if (key == "empty") continue;
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
      } else if (std::find(duplicates.begin(), duplicates.end(), key) == duplicates.end()) {
        duplicates.push_back(key);
      }
    }
  }
  return duplicates;
}

}  // namespace skv
