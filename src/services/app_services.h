#pragma once
// The long-lived services of the program, created in one order on one configuration file:
// path manager, boat data store, polar store, sail inventory, sail configuration manager and
// polar manager. The main window and the command-line tools build their services here, so both
// see the same data folder the same way. Replacing the data folder means building a new
// AppServices and handing it to whoever holds services.
//
// No Qt. Not thread-safe by itself: built and replaced on one thread; the services it holds
// keep their own thread rules.

#include <memory>
#include <string>

namespace skv {

class PathManagerImpl;
class ParquetBoatDataStorageImpl;
class ParquetPolarDataStorageImpl;
class JsonSailInventoryImpl;
class SailConfigurationManagerImpl;
class PolarManagerImpl;

class AppServices {
 public:
  enum class SailServices {
    Always,             // the program: the sail tabs need them
    WhenHistoryExists,  // headless polar builds: a boat that never recorded sails builds "default"
    Never,              // headless polar reads and exchanges
  };

  // Throws what the path manager throws (missing or unreadable configuration, a data folder
  // that cannot be created).
  explicit AppServices(const std::string& config_file_path, SailServices sails = SailServices::Always);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  const std::string& config_file_path() const { return config_file_path_; }
  const std::string& data_dir() const { return data_dir_; }

  PathManagerImpl& path_manager() const { return *path_manager_; }
  const std::shared_ptr<PathManagerImpl>& path_manager_ptr() const { return path_manager_; }
  const std::shared_ptr<ParquetBoatDataStorageImpl>& boat_data_storage() const { return boat_data_storage_; }
  const std::shared_ptr<ParquetPolarDataStorageImpl>& polar_data_storage() const { return polar_data_storage_; }
  // Null with SailServices::WhenHistoryExists and no history.
  const std::shared_ptr<JsonSailInventoryImpl>& sail_inventory() const { return sail_inventory_; }
  const std::shared_ptr<SailConfigurationManagerImpl>& sail_config_manager() const { return sail_config_manager_; }
  const std::shared_ptr<PolarManagerImpl>& polar_manager() const { return polar_manager_; }

 private:
  std::string config_file_path_;
  std::shared_ptr<PathManagerImpl> path_manager_;
  std::string data_dir_;
  std::shared_ptr<ParquetBoatDataStorageImpl> boat_data_storage_;
  std::shared_ptr<ParquetPolarDataStorageImpl> polar_data_storage_;
  std::shared_ptr<JsonSailInventoryImpl> sail_inventory_;
  std::shared_ptr<SailConfigurationManagerImpl> sail_config_manager_;
  std::shared_ptr<PolarManagerImpl> polar_manager_;
};

}  // namespace skv
