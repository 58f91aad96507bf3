/*
 * Resolves every folder and file path of the program from config.json, and reads and writes a few
 * settings in that file. The constructor loads the file into config_ and creates the folder tree.
 * Each getter then rebuilds its path from config_ on every call: a configured name when one is
 * present, else a built-in default, joined under the base folder. Setters go through
 * update_and_save, which re-reads the file, applies the edit, writes it back, and only then
 * replaces config_. The latest-race getters scan a category folder for the subfolder with the
 * newest modification time.
 */
#include "config/path_manager_impl.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/logging_setup.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace skv {

// Floats convert only when finite and without a fraction, so 3.0 gives 3 and 3.5 gives nothing.
// Strings are trimmed and must be base-10 digits in full, so " 42 " gives 42.
std::optional<std::int64_t> json_to_int(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The int64 maximum is about 9.223e18, so the 9.2e18 bound keeps the cast in range.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    const std::string s(trim_ascii(v.get<std::string>()));
    if (s.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
      const long long n = std::stoll(s, &used, 10);
      // Trailing text fails this check: "80x" parses 80 but uses 2 of its 3 characters. Overflow
      // makes stoll throw, and the catch below turns that into an empty result.
      if (used == s.size()) return n;
    } catch (...) {
    }
  }
  return std::nullopt;
}

namespace {

// Path lookups run often (every AIS refresh): their trace goes to the log at debug level only.
const std::shared_ptr<spdlog::logger>& logger() {
  // A function-local static is initialised once, on the first call.
  static const std::shared_ptr<spdlog::logger> log = get_logger("config.path_manager_impl");
  return log;
}

// Wrapping the text in a Json string applies json_to_int's string rules, so " 8080 " gives 8080
// and "80.5" throws.
std::int64_t parse_port(const std::string& port) {
  auto v = json_to_int(Json(port));
  if (!v) throw std::invalid_argument("the port \"" + port + "\" is not a whole number");
  return *v;
}

// Returns null as soon as a level is not an object or lacks the key. An empty key list returns the
// root itself.
const Json* walk(const Json& root, std::initializer_list<const char*> keys) {
  const Json* cur = &root;
  for (const char* k : keys) {
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(k);
    if (it == cur->end()) return nullptr;
    cur = &*it;
  }
  return cur;
}

}  // namespace

PathManagerImpl::PathManagerImpl(std::string config_file_path) : config_file_path_(std::move(config_file_path)) {
  std::error_code ec;
  const fs::path abs = fs::absolute(config_file_path_, ec);
  // The project root is two levels above the config file: /home/u/app/config/config.json gives
  // /home/u/app. If absolute() fails, the path is used as given; a bare "config.json" then yields
  // an empty root, and paths become relative to the working folder.
  project_root_ = (ec ? fs::path(config_file_path_) : abs).parent_path().parent_path().string();
  // When exists() reports an error through ec it returns false, so an unreachable file is also
  // reported as not found.
  if (!fs::exists(config_file_path_, ec)) throw std::runtime_error("Configuration file not found: " + config_file_path_);
  try {
    config_ = read_json_file(config_file_path_);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Error loading configuration: ") + e.what());
  }
  // Requiring an object lets walk and the setters' j["key"] writes assume object access.
  if (!config_.is_object()) throw std::runtime_error("Error loading configuration: the file does not hold a JSON object");

  // This runs after config_ is loaded because every getter reads it. create_directories builds
  // missing parents and does nothing for folders that already exist, so the list order does not
  // matter.
  for (const std::string& dir :
       {get_config_dir(), get_data_dir(), get_json_dir(), get_parquet_dir(), get_polar_dir(), get_boat_data_dir(),
        get_pos_data_dir(), get_polar_data_dir(), get_maneuver_data_dir(), get_sail_state_dir(), get_ais_data_dir()}) {
    fs::create_directories(dir);  // throws filesystem_error with the reason (no permission, ...)
  }
}

// A key that exists but is not a string also yields the fallback: a number at paths.data gives
// "data".
std::string PathManagerImpl::text_at(std::initializer_list<const char*> keys, const std::string& fallback) const {
  const Json* v = walk(config_, keys);
  if (v && v->is_string()) return v->get<std::string>();
  return fallback;
}

// std::filesystem's operator/ replaces the left side when the name is absolute: join("/base",
// "/srv/x") gives "/srv/x".
std::string PathManagerImpl::join(const std::string& dir, const std::string& name) const {
  return (fs::path(dir) / name).string();
}

std::string PathManagerImpl::get_base_dir() const {
  // An empty paths.base is treated like a missing one.
  const std::string base = text_at({"paths", "base"}, "");
  return base.empty() ? project_root_ : base;
}
std::string PathManagerImpl::get_config_dir() const { return join(get_base_dir(), text_at({"paths", "config"}, "config")); }
std::string PathManagerImpl::get_data_dir() const { return join(get_base_dir(), text_at({"paths", "data"}, "data")); }
std::string PathManagerImpl::get_json_dir() const {
  return join(get_data_dir(), text_at({"paths", "subdirectories", "json"}, "json"));
}
std::string PathManagerImpl::get_parquet_dir() const {
  return join(get_data_dir(), text_at({"paths", "subdirectories", "parquet"}, "parquet"));
}
std::string PathManagerImpl::get_polar_dir() const {
  return join(get_data_dir(), text_at({"paths", "subdirectories", "polars"}, "polars"));
}
std::string PathManagerImpl::get_boat_data_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "boat_data"}, "data_boat"));
}
std::string PathManagerImpl::get_pos_data_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "data_pos"}, "data_pos"));
}
std::string PathManagerImpl::get_polar_data_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "polar_data"}, "polar"));
}
std::string PathManagerImpl::get_sail_state_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "sail_state"}, "sail_state"));
}
std::string PathManagerImpl::get_maneuver_data_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "data_maneuver"}, "data_maneuver"));
}
std::string PathManagerImpl::get_ais_data_dir() const {
  return join(get_parquet_dir(), text_at({"paths", "data_categories", "data_ais"}, "data_ais"));
}
std::string PathManagerImpl::get_raw_log_dir() const { return join(get_data_dir(), "nmea_logs"); }
std::string PathManagerImpl::get_check_log_dir() const { return join(get_data_dir(), "logs"); }
std::string PathManagerImpl::get_models_dir() const { return join(get_data_dir(), "models"); }
std::string PathManagerImpl::get_map_tiles_dir() const { return join(join(get_data_dir(), "maps"), "tiles"); }
std::string PathManagerImpl::get_config_file_path() const { return config_file_path_; }
std::string PathManagerImpl::get_sail_inventory_file_path() const {
  return join(get_json_dir(), text_at({"paths", "files", "sailInventory"}, "sail_inventory.json"));
}
std::string PathManagerImpl::get_ballast_inventory_file_path() const {
  return join(get_json_dir(), text_at({"paths", "files", "ballastInventory"}, "ballast_inventory.json"));
}
std::string PathManagerImpl::get_ais_inventory_file_path() const { return join(get_json_dir(), "ais_inventory.json"); }
std::string PathManagerImpl::get_sail_state_json_file_path() const { return join(get_json_dir(), "sail_state.json"); }
std::string PathManagerImpl::get_model_file_path() const {
  return join(get_models_dir(), "maneuver_prediction_model.pkl");
}
std::string PathManagerImpl::get_sail_state_file_path() const {
  return join(get_sail_state_dir(), text_at({"paths", "files", "sailState"}, "sail_state.parquet"));
}
std::string PathManagerImpl::get_maneuver_data_file_path() const {
  return join(get_maneuver_data_dir(), text_at({"paths", "files", "maneuverData"}, "maneuver_data.parquet"));
}
std::string PathManagerImpl::get_polar_data_file_path() const {
  return join(get_polar_data_dir(), text_at({"paths", "files", "polarData"}, "polar_data.parquet"));
}
std::string PathManagerImpl::get_metadata_boats_file_path() const {
  return join(get_ais_data_dir(), text_at({"paths", "files", "metadataBoats"}, "metadata_boats.parquet"));
}
std::string PathManagerImpl::get_position_boats_file_path() const {
  return join(get_ais_data_dir(), text_at({"paths", "files", "positionBoats"}, "position_boats.parquet"));
}

// An unknown category falls back to the data folder. "polar" is the polars folder under data,
// whereas "polar_data" is a folder under parquet.
std::string PathManagerImpl::get_file_path(const std::string& category, const std::string& file_name) const {
  std::string dir;
  if (category == "boat_data") dir = get_boat_data_dir();
  else if (category == "pos_data") dir = get_pos_data_dir();
  else if (category == "polar_data") dir = get_polar_data_dir();
  else if (category == "polar") dir = get_polar_dir();
  else if (category == "ais_data") dir = get_ais_data_dir();
  else if (category == "json") dir = get_json_dir();
  else if (category == "config") dir = get_config_dir();
  else dir = get_data_dir();
  const std::string result = join(dir, file_name);
  logger()->debug("get_file_path({}, {}) -> {}", category, file_name, result);
  return result;
}

// If the category folder is missing, or iterating it throws, the category folder itself is
// returned. Callers detect that case through latest_race_name.
std::string PathManagerImpl::latest_race_dir(const std::string& category_dir, const char* label) const {
  try {
    std::error_code ec;
    if (!fs::exists(category_dir, ec)) {
      logger()->debug("Latest {} race dir resolved to: {}", label, category_dir);
      return category_dir;
    }
    struct Entry {
      std::int64_t mtime;
      std::string name;
      std::string path;
    };
    std::vector<Entry> dirs;
    for (const auto& e : fs::directory_iterator(category_dir)) {
      std::error_code ec2;
      if (!e.is_directory(ec2)) continue;
      std::int64_t t = 0;
      const auto ft = fs::last_write_time(e.path(), ec2);
      // A folder whose time cannot be read keeps 0 and loses to any dated folder. Only the
      // relative order of these counts matters.
      if (!ec2) t = std::chrono::duration_cast<std::chrono::nanoseconds>(ft.time_since_epoch()).count();
      dirs.push_back({t, e.path().filename().string(), e.path().string()});
    }
    std::string latest = category_dir;
    if (!dirs.empty()) {
      const auto it = std::max_element(dirs.begin(), dirs.end(), [](const Entry& a, const Entry& b) {
        // The tuple order breaks time ties by name, compared as text: "race_2" beats "race_10"
        // because '2' > '1'.
        return std::tie(a.mtime, a.name, a.path) < std::tie(b.mtime, b.name, b.path);
      });
      latest = it->path;
    }
    logger()->debug("Latest {} race dir resolved to: {}", label, latest);
    return latest;
  } catch (const std::exception& e) {
    logger()->debug("Error resolving latest {} race dir: {}", label, e.what());
    return category_dir;
  }
}

std::string PathManagerImpl::get_latest_boat_race_dir() const { return latest_race_dir(get_boat_data_dir(), "boat"); }
std::string PathManagerImpl::get_latest_pos_race_dir() const { return latest_race_dir(get_pos_data_dir(), "pos"); }
std::string PathManagerImpl::get_latest_ais_race_dir() const { return latest_race_dir(get_ais_data_dir(), "AIS"); }

std::string PathManagerImpl::latest_race_name(const std::string& latest, const std::string& category_dir) const {
  try {
    // Both sides are normalised so that spellings such as "a/./b" and "a/b" compare equal. A match
    // means no race folder was found, so the name is "".
    if (fs::path(latest).lexically_normal() == fs::path(category_dir).lexically_normal()) return "";
    return fs::path(latest).lexically_normal().filename().string();
  } catch (...) {
    return "";
  }
}
std::string PathManagerImpl::get_latest_boat_race_name() const {
  return latest_race_name(get_latest_boat_race_dir(), get_boat_data_dir());
}
std::string PathManagerImpl::get_latest_ais_race_name() const {
  return latest_race_name(get_latest_ais_race_dir(), get_ais_data_dir());
}

// A missing or non-integer mmsi reads as 0. A string "227000000" reads as 227000000.
std::int64_t PathManagerImpl::get_mmsi() const {
  const Json* v = walk(config_, {"mmsi"});
  if (!v) return 0;
  return json_to_int(*v).value_or(0);
}

// Re-reading the file keeps keys written to it since creation. If the file is unreadable or not an
// object, the in-memory copy is the starting point. config_ is replaced only after the write
// succeeds, so a failed write, or an exception thrown by change, leaves it as it was.
void PathManagerImpl::update_and_save(const std::function<void(Json&)>& change) {
  Json fresh;
  try {
    fresh = read_json_file(config_file_path_);
    if (!fresh.is_object()) fresh = config_;
  } catch (...) {
    // An unreadable file must not cost the keys we know: start from our own copy.
    fresh = config_;
  }
  change(fresh);
  try {
    write_json_file(config_file_path_, fresh, true);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Error saving configuration: ") + e.what());
  }
  config_ = std::move(fresh);
}

void PathManagerImpl::set_mmsi(std::int64_t mmsi) {
  // operator[] on the object root creates the key or overwrites it.
  update_and_save([&](Json& j) { j["mmsi"] = mmsi; });
}

std::string PathManagerImpl::get_nom_bateau() const { return text_at({"nom_bateau"}, ""); }

void PathManagerImpl::set_nom_bateau(const std::string& name) {
  update_and_save([&](Json& j) { j["nom_bateau"] = name; });
}

std::pair<std::string, std::int64_t> PathManagerImpl::get_udp_defaults() const {
  const std::string host = text_at({"udp", "defaultHost"}, "255.255.255.255");
  const Json* p = walk(config_, {"udp", "defaultPort"});
  // The port is 1024 when the key is missing or does not convert to an integer.
  const std::int64_t port = p ? json_to_int(*p).value_or(1024) : 1024;
  return {host, port};
}

std::pair<std::string, std::int64_t> PathManagerImpl::get_udp_defaults_ais() const {
  // The AIS host falls back to defaultHost, then to the broadcast address.
  const std::string host =
      text_at({"udp", "defaultHostAIS"}, text_at({"udp", "defaultHost"}, "255.255.255.255"));
  const Json* p = walk(config_, {"udp", "defaultPortAIS"});
  // Only a missing defaultPortAIS falls back to defaultPort. One that is present but not an
  // integer gives 1024.
  if (!p) p = walk(config_, {"udp", "defaultPort"});
  const std::int64_t port = p ? json_to_int(*p).value_or(1024) : 1024;
  return {host, port};
}

namespace {
void ensure_object(Json& j, const char* key) {
  // A "udp" that is not an object, such as a string, is replaced by an empty object so the nested
  // assignments that follow can index it.
  if (!j.contains(key) || !j[key].is_object()) j[key] = Json::object();
}
}  // namespace

void PathManagerImpl::set_udp_defaults(const std::string& host, const std::string& port) {
  // Parsing outside the lambda makes a bad port throw before the file is re-read.
  const std::int64_t p = parse_port(port);
  update_and_save([&](Json& j) {
    ensure_object(j, "udp");
    j["udp"]["defaultHost"] = host;
    j["udp"]["defaultPort"] = p;
  });
}

void PathManagerImpl::set_udp_defaults_ais(const std::string& host, const std::string& port) {
  const std::int64_t p = parse_port(port);
  update_and_save([&](Json& j) {
    ensure_object(j, "udp");
    j["udp"]["defaultHostAIS"] = host;
    j["udp"]["defaultPortAIS"] = p;
  });
}

std::int64_t PathManagerImpl::get_max_messages_to_log() const {
  const Json* v = walk(config_, {"udp", "maxMessagesToLog"});
  // A missing or non-integer value gives 15.
  return v ? json_to_int(*v).value_or(15) : 15;
}

// A missing or non-string logFilePath gives "checkMessage.txt".
std::string PathManagerImpl::get_check_file_name() const { return text_at({"udp", "logFilePath"}, "checkMessage.txt"); }

}  // namespace skv
