#pragma once
// Routes decoded records to the store of their data type and holds the process-wide
// data-saving switch, which decides whether ordinary instrument records are stored at all.
//
// Threads: routes are set on the GUI thread before the receivers start and are not changed
// while they run; route_data runs on the NMEA and AIS listener threads at once. The switch is
// written on the GUI thread and read for every record (atomic).

#include <map>
#include <memory>
#include <string>

#include "storage/storage_router_interface.h"

namespace skv {

class StorageRouterImpl : public StorageRouterInterface {
 public:
  // The switch: one for the process, disabled at every start, never saved.
  static bool is_data_saving_enabled();
  // Prints "Data saving enabled" or "Data saving disabled".
  static void set_data_saving_enabled(bool enabled);
  // Flips the switch (printing as above) and returns the new state.
  static bool toggle_data_saving();

  void add_storage_route(const std::string& parser_type, std::shared_ptr<BoatDataStorageInterface> storage) override;
  bool route_data(const StorageData& data, const std::string& parser_type, const std::string& table_name,
                  const std::string& mode = "append") override;
  std::shared_ptr<BoatDataStorageInterface> get_storage(const std::string& parser_type) const override;

 private:
  std::map<std::string, std::shared_ptr<BoatDataStorageInterface>> routes_;
};

}  // namespace skv
