#pragma once
// The composition root: every long-lived service of the program, created in one order on one
// configuration file — path manager, boat data store, polar store, sail inventory, sail
// configuration manager, polar manager, ballast and AIS inventories, maneuver-time predictor,
// race cleanup, and the factory of recording sessions — and handed out as interfaces
// (services()). The main window and the command-line tools build their services here, so both
// see the same data folder the same way. Replacing the data folder means building a new
// AppServices and handing its services to whoever holds services.
//
// No Qt. Not thread-safe by itself: built and replaced on one thread; the services it holds
// keep their own thread rules.

#include <memory>
#include <string>

#include "services/service_set.h"

namespace skv {

class PathManagerImpl;
class PolarManagerImpl;
class LiveChannel;

class AppServices {
 public:
  enum class SailServices {
    Always,             // the program: the sail tabs need them
    WhenHistoryExists,  // headless polar builds: a boat that never recorded sails builds "default"
    Never,              // headless polar reads and exchanges
  };
  struct Options {
    SailServices sails = SailServices::Always;
    // The ballast and AIS inventories, the predictor and race cleanup: what the tabs need and a
    // headless polar command does not.
    bool tab_services = true;
    // Where recording sessions publish; null: a channel of this AppServices' own.
    std::shared_ptr<LiveChannel> live;
  };

  // Throws what the path manager throws (missing or unreadable configuration, a data folder
  // that cannot be created).
  explicit AppServices(const std::string& config_file_path, Options options);
  explicit AppServices(const std::string& config_file_path, SailServices sails = SailServices::Always)
      : AppServices(config_file_path, Options{sails, true, nullptr}) {}
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  const std::string& config_file_path() const { return config_file_path_; }
  const std::string& data_dir() const { return data_dir_; }

  // Every service, as interfaces. Null members: see Options (the sail services are null with
  // SailServices::WhenHistoryExists and no history).
  const ServiceSet& services() const { return services_; }
  PathManagerInterface& path_manager() const;
  const std::shared_ptr<PathManagerInterface>& path_manager_ptr() const { return services_.paths; }
  const std::shared_ptr<PolarManagerInterface>& polar_manager() const { return services_.polar_manager; }
  const std::shared_ptr<SailInventoryInterface>& sail_inventory() const { return services_.sail_inventory; }
  const std::shared_ptr<SailConfigurationManagerInterface>& sail_config_manager() const {
    return services_.sail_config_manager;
  }

 private:
  std::string config_file_path_;
  std::string data_dir_;
  ServiceSet services_;
};

}  // namespace skv
