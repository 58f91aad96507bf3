#pragma once
// Path manager on one config.json. Creating it loads the file and creates the data folder tree.
// Used on one thread at a time (GUI thread, or a receiver's creation); no locking inside.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "config/path_manager_interface.h"
#include "core/json_file.h"

namespace skv {

class PathManagerImpl : public PathManagerInterface {
 public:
  // Throws std::runtime_error: "Configuration file not found: {path}",
  // "Error loading configuration: {error}", or the folder-creation error.
  explicit PathManagerImpl(std::string config_file_path);

  std::string get_base_dir() const override;
  std::string get_config_dir() const override;
  std::string get_data_dir() const override;
  std::string get_json_dir() const override;
  std::string get_parquet_dir() const override;
  std::string get_polar_dir() const override;
  std::string get_boat_data_dir() const override;
  std::string get_pos_data_dir() const override;
  std::string get_polar_data_dir() const override;
  std::string get_sail_state_dir() const override;
  std::string get_maneuver_data_dir() const override;
  std::string get_ais_data_dir() const override;
  std::string get_raw_log_dir() const override;
  std::string get_check_log_dir() const override;
  std::string get_models_dir() const override;
  std::string get_map_tiles_dir() const override;
  std::string get_config_file_path() const override;
  std::string get_sail_inventory_file_path() const override;
  std::string get_ballast_inventory_file_path() const override;
  std::string get_ais_inventory_file_path() const override;
  std::string get_sail_state_json_file_path() const override;
  std::string get_sail_state_file_path() const override;
  std::string get_maneuver_data_file_path() const override;
  std::string get_polar_data_file_path() const override;
  std::string get_metadata_boats_file_path() const override;
  std::string get_position_boats_file_path() const override;
  std::string get_model_file_path() const override;
  std::string get_file_path(const std::string& category, const std::string& file_name) const override;

  // Latest race folder (greatest modification time; ties: greater name, then greater path).
  // Logs its resolution at debug level.
  std::string get_latest_boat_race_dir() const override;
  std::string get_latest_pos_race_dir() const override;
  std::string get_latest_ais_race_dir() const override;
  // Name of the latest race folder, or "" when there is none.
  std::string get_latest_boat_race_name() const override;
  std::string get_latest_ais_race_name() const override;

  std::int64_t get_mmsi() const override;
  void set_mmsi(std::int64_t mmsi) override;
  std::string get_nom_bateau() const override;
  void set_nom_bateau(const std::string& name) override;
  std::pair<std::string, std::int64_t> get_udp_defaults() const override;
  void set_udp_defaults(const std::string& host, const std::string& port) override;
  std::pair<std::string, std::int64_t> get_udp_defaults_ais() const override;
  void set_udp_defaults_ais(const std::string& host, const std::string& port) override;

  // udp.maxMessagesToLog (15) and udp.logFilePath ("checkMessage.txt").
  std::int64_t get_max_messages_to_log() const override;
  std::string get_check_file_name() const override;

  // The in-memory copy of the file as read at creation or last save.
  const Json& config() const override { return config_; }
  // Re-reads the file, lets change() edit it, writes it back and keeps it as the in-memory copy.
  // Throws std::runtime_error "Error saving configuration: {error}".
  void update_and_save(const std::function<void(Json&)>& change) override;

 private:
  std::string text_at(std::initializer_list<const char*> keys, const std::string& fallback) const;
  std::string join(const std::string& dir, const std::string& name) const;
  std::string latest_race_dir(const std::string& category_dir, const char* label) const;
  std::string latest_race_name(const std::string& latest, const std::string& category_dir) const;

  std::string config_file_path_;
  std::string project_root_;
  Json config_;
};

// Reads an integer setting the way the file may hold it: a JSON integer, a real with no
// fraction, or a text of digits. Empty when it is none of these.
std::optional<std::int64_t> json_to_int(const Json& v);

}  // namespace skv
