#pragma once
// Where every file and folder of the program lives, and the settings of config.json that the
// services read. One path manager serves the whole program (the composition root builds it and
// hands this interface to whoever needs a path); nothing else spells a folder name.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/json_file.h"

namespace skv {

class PathManagerInterface {
 public:
  virtual ~PathManagerInterface() = default;

  // Folders.
  virtual std::string get_base_dir() const = 0;
  virtual std::string get_config_dir() const = 0;
  virtual std::string get_data_dir() const = 0;
  virtual std::string get_json_dir() const = 0;
  virtual std::string get_parquet_dir() const = 0;
  virtual std::string get_polar_dir() const = 0;
  virtual std::string get_boat_data_dir() const = 0;
  virtual std::string get_pos_data_dir() const = 0;
  virtual std::string get_polar_data_dir() const = 0;
  virtual std::string get_sail_state_dir() const = 0;
  virtual std::string get_maneuver_data_dir() const = 0;
  virtual std::string get_ais_data_dir() const = 0;
  // Raw logs (<race>.txt, <race>_ais.txt), the receivers' check file, the maneuver-time model
  // and the map tiles. Not created by the path manager: their owners create them when needed.
  virtual std::string get_raw_log_dir() const = 0;
  virtual std::string get_check_log_dir() const = 0;
  virtual std::string get_models_dir() const = 0;
  virtual std::string get_map_tiles_dir() const = 0;

  // Files.
  virtual std::string get_config_file_path() const = 0;
  virtual std::string get_sail_inventory_file_path() const = 0;
  virtual std::string get_ballast_inventory_file_path() const = 0;
  virtual std::string get_ais_inventory_file_path() const = 0;
  virtual std::string get_sail_state_json_file_path() const = 0;
  virtual std::string get_sail_state_file_path() const = 0;
  virtual std::string get_maneuver_data_file_path() const = 0;
  virtual std::string get_polar_data_file_path() const = 0;
  virtual std::string get_metadata_boats_file_path() const = 0;
  virtual std::string get_position_boats_file_path() const = 0;
  virtual std::string get_model_file_path() const = 0;
  virtual std::string get_file_path(const std::string& category, const std::string& file_name) const = 0;

  // Latest race folder of a category (greatest modification time; ties: greater name, then
  // greater path), or the category folder when there is none; the name is "" then.
  virtual std::string get_latest_boat_race_dir() const = 0;
  virtual std::string get_latest_pos_race_dir() const = 0;
  virtual std::string get_latest_ais_race_dir() const = 0;
  virtual std::string get_latest_boat_race_name() const = 0;
  virtual std::string get_latest_ais_race_name() const = 0;

  // Settings of config.json.
  virtual std::int64_t get_mmsi() const = 0;
  virtual void set_mmsi(std::int64_t mmsi) = 0;
  virtual std::string get_nom_bateau() const = 0;
  virtual void set_nom_bateau(const std::string& name) = 0;
  virtual std::pair<std::string, std::int64_t> get_udp_defaults() const = 0;
  // The port is converted to an integer; a text that is not one throws std::invalid_argument
  // and nothing is written.
  virtual void set_udp_defaults(const std::string& host, const std::string& port) = 0;
  virtual std::pair<std::string, std::int64_t> get_udp_defaults_ais() const = 0;
  virtual void set_udp_defaults_ais(const std::string& host, const std::string& port) = 0;
  virtual std::int64_t get_max_messages_to_log() const = 0;
  virtual std::string get_check_file_name() const = 0;
  // The in-memory copy of the file as read at creation or last save (sections other services
  // read: ui, performance, ais, polar, display).
  virtual const Json& config() const = 0;
  // Re-reads the file, lets change() edit it, writes it back and keeps it as the in-memory copy.
  // Throws std::runtime_error "Error saving configuration: {error}".
  virtual void update_and_save(const std::function<void(Json&)>& change) = 0;
};

}  // namespace skv
