/*
 * Keeps the process-wide data-saving switch in a function-local atomic and sends each record to
 * the store registered for its parser type. While the switch is off, only AIS records and NMEA
 * records whose table has a boat position go on; every other record is reported as handled without
 * being stored. A parser type with no route prints a warning and returns false.
 */
#include "storage/storage_router_impl.h"

#include <atomic>

#include "core/console.h"
#include "storage/boat_position.h"

namespace skv {
namespace {

std::atomic<bool>& data_saving_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

void print_state(bool enabled) { console::print(std::string("Data saving ") + (enabled ? "enabled" : "disabled")); }

}  // namespace

bool StorageRouterImpl::is_data_saving_enabled() { return data_saving_flag().load(); }

void StorageRouterImpl::set_data_saving_enabled(bool enabled) {
  data_saving_flag().store(enabled);
  print_state(enabled);
}

bool StorageRouterImpl::toggle_data_saving() {
  auto& flag = data_saving_flag();
  bool old = flag.load();
  // On failure compare_exchange_weak reloads old, so the loop retries until it writes the flip of
  // the value it actually saw. The state printed and returned is the one this call wrote.
  while (!flag.compare_exchange_weak(old, !old)) {
  }
  print_state(!old);
  return !old;
}

void StorageRouterImpl::add_storage_route(const std::string& parser_type,
                                          std::shared_ptr<BoatDataStorageInterface> storage) {
  routes_[parser_type] = std::move(storage);
}

std::shared_ptr<BoatDataStorageInterface> StorageRouterImpl::get_storage(const std::string& parser_type) const {
  auto it = routes_.find(parser_type);
  return it == routes_.end() ? nullptr : it->second;
}

bool StorageRouterImpl::route_data(const StorageData& data, const std::string& parser_type,
                                   const std::string& table_name, const std::string& mode) {
  if (!is_data_saving_enabled() && parser_type != "AIS") {
    try {
      // A throw from has_boat_position counts as no position: the record is dropped and reported
      // as handled.
      if (parser_type != "NMEA" || !has_boat_position(data.table())) return true;
    } catch (...) {
      return true;
    }
  }
  if (auto storage = get_storage(parser_type)) return storage->save_data(data, table_name, mode);
  console::print("[Warning] No storage configured for parser type: " + parser_type);
  return false;
}

}  // namespace skv
