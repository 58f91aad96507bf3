#pragma once
#include <string>

namespace skv {

// Where every file and folder of the program lives, from one config.json.
class PathManagerInterface {
 public:
  virtual ~PathManagerInterface() = default;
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
  virtual std::string get_config_file_path() const = 0;
  virtual std::string get_sail_inventory_file_path() const = 0;
  virtual std::string get_sail_state_file_path() const = 0;
  virtual std::string get_maneuver_data_file_path() const = 0;
  virtual std::string get_polar_data_file_path() const = 0;
  virtual std::string get_file_path(const std::string& category, const std::string& file_name) const = 0;
};

}  // namespace skv
