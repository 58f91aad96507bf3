#pragma once
// Sends decoded records to the store of their data type ("NMEA", "AIS", ...).

#include <memory>
#include <string>

#include "storage/boat_data_storage_interface.h"

namespace skv {

class StorageRouterInterface {
 public:
  virtual ~StorageRouterInterface() = default;
  // Set on the GUI thread before the receivers start; a type added again gets the new store.
  virtual void add_storage_route(const std::string& parser_type, std::shared_ptr<BoatDataStorageInterface> storage) = 0;
  // Called on the listener threads. true also when the data-saving switch drops the data.
  virtual bool route_data(const StorageData& data, const std::string& parser_type, const std::string& table_name,
                          const std::string& mode = "append") = 0;
  virtual std::shared_ptr<BoatDataStorageInterface> get_storage(const std::string& parser_type) const = 0;
};

}  // namespace skv
