#include "services/app_services.h"

#include <filesystem>
#include <system_error>

#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_impl.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_manager_impl.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "storage/parquet_boat_data_storage_impl.h"

namespace skv {
namespace {
bool file_has_content(const std::string& path) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  return regular && std::filesystem::file_size(path, ec) > 0 && !ec;
}
}  // namespace

AppServices::AppServices(const std::string& config_file_path, SailServices sails)
    : config_file_path_(config_file_path), path_manager_(std::make_shared<PathManagerImpl>(config_file_path)) {
  data_dir_ = path_manager_->get_data_dir();
  // Creating the stores replays the journals a crash left in every race (boat and position data
  // with the boat store, AIS data with a store made for that alone).
  boat_data_storage_ = std::make_shared<ParquetBoatDataStorageImpl>(*path_manager_);
  ParquetAISBoatDataStorageImpl(*path_manager_).close();
  polar_data_storage_ = std::make_shared<ParquetPolarDataStorageImpl>(*path_manager_);
  if (sails == SailServices::Always ||
      (sails == SailServices::WhenHistoryExists && file_has_content(path_manager_->get_sail_state_file_path()))) {
    sail_inventory_ = std::make_shared<JsonSailInventoryImpl>(*path_manager_);
    sail_config_manager_ = std::make_shared<SailConfigurationManagerImpl>(sail_inventory_, *path_manager_);
  }
  polar_manager_ = std::make_shared<PolarManagerImpl>(*path_manager_, boat_data_storage_, polar_data_storage_,
                                                      sail_config_manager_);
}

// The polar manager reads through the stores and the path manager: it goes first.
AppServices::~AppServices() {
  polar_manager_.reset();
  sail_config_manager_.reset();
  sail_inventory_.reset();
  polar_data_storage_.reset();
  boat_data_storage_.reset();
}

}  // namespace skv
