/*
 * Keeps the ballast tanks in a generic JSON inventory, with hooks for reading, writing, keying and
 * error reporting. Each change made through add, remove or update is followed by saving the whole
 * inventory. The inventory owns BallastImpl records and hands them out as interface pointers.
 * update_ballast checks every change before applying any, then applies them in a fixed order.
 */
#include "ballast/json_ballast_inventory_impl.h"

#include <optional>

#include "core/console.h"
#include "core/text_case.h"

namespace skv {

namespace {

JsonInventoryHooks<BallastImpl> ballast_hooks() {
  JsonInventoryHooks<BallastImpl> h;
  h.from_json = [](const Json& j) { return BallastImpl::from_dict(j); };
  h.to_json = [](const BallastImpl& b) { return b.to_dict(); };
  h.id_of = [](const BallastImpl& b) { return b.id(); };
  h.on_load_error = [](const std::string& e) { console::print("Error loading ballast inventory: " + e); };
  h.on_save_error = [](const std::string& e) { console::print("Error saving ballast inventory: " + e); };
  // The first save may create the folder that holds the file.
  h.create_directory_on_save = true;
  return h;
}

std::vector<BallastInterface*> as_interfaces(const std::vector<BallastImpl*>& v) { return {v.begin(), v.end()}; }

}  // namespace

JsonBallastInventoryImpl::JsonBallastInventoryImpl(const PathManagerInterface& paths)
    : inventory_(paths.get_ballast_inventory_file_path(), ballast_hooks()) {
  load_inventory();
}

std::string JsonBallastInventoryImpl::add_ballast(std::unique_ptr<BallastInterface> ballast) {
  if (!ballast) throw std::invalid_argument("add_ballast: no ballast given");
  std::unique_ptr<BallastImpl> own;
  if (auto* impl = dynamic_cast<BallastImpl*>(ballast.get())) {
    // Ownership is released before it is taken by own, so the tank is never held by two owners.
    ballast.release();
    own.reset(impl);
  } else {
    // Another implementation is copied through its dictionary, so its id and name must survive
    // from_dict.
    own = BallastImpl::from_dict(ballast->to_dict());
  }
  std::string id = own->id();
  inventory_.put(std::move(own));
  save_inventory();
  return id;
}

bool JsonBallastInventoryImpl::remove_ballast(const std::string& id) {
  // Nothing is saved when the id was unknown.
  if (!inventory_.remove(id)) return false;
  save_inventory();
  return true;
}

BallastInterface* JsonBallastInventoryImpl::get_ballast(const std::string& id) const { return inventory_.get(id); }

std::vector<BallastInterface*> JsonBallastInventoryImpl::get_all_ballasts() const {
  return as_interfaces(inventory_.all());
}

std::vector<BallastInterface*> JsonBallastInventoryImpl::get_ballasts_by_position(const std::string& position) const {
  const std::string wanted = to_lower_text(position);
  // Both sides are lower-cased because set_position stores its text as given, while the
  // constructor and update_ballast lower it.
  return as_interfaces(
      inventory_.filter([&](const BallastImpl& b) { return to_lower_text(b.position()) == wanted; }));
}

bool JsonBallastInventoryImpl::update_ballast(const std::string& id, const Json& updates) {
  BallastImpl* tank = inventory_.get(id);
  if (tank == nullptr) return false;
  // Every value is checked before any is applied, so a bad one leaves the tank as it was.
  std::optional<std::string> name, position;
  std::optional<double> capacity, volume;
  std::optional<Json> metadata;
  try {
    if (!updates.is_object()) throw std::runtime_error("the changes must be a JSON object");
    if (auto it = updates.find("name"); it != updates.end()) {
      if (!it->is_string()) throw std::runtime_error(std::string("'name' must be a string, not ") + it->type_name());
      name = it->get<std::string>();
    }
    if (auto it = updates.find("capacity"); it != updates.end()) capacity = ballast_number(*it, "capacity");
    if (auto it = updates.find("current_volume"); it != updates.end()) volume = ballast_number(*it, "current_volume");
    if (auto it = updates.find("position"); it != updates.end()) {
      if (!it->is_string()) throw std::runtime_error(std::string("'position' must be a string, not ") + it->type_name());
      position = it->get<std::string>();
    }
    if (auto it = updates.find("metadata"); it != updates.end()) {
      if (!it->is_object()) throw std::runtime_error(std::string("'metadata' must be an object, not ") + it->type_name());
      metadata = *it;
    }
  } catch (const std::exception& e) {
    console::print(std::string("Error updating ballast: ") + e.what());
    return false;
  }
  if (name) tank->set_name(std::move(*name));
  // Capacity is applied before volume so the new volume is clamped against the new capacity. With
  // capacity 50, setting capacity 200 and volume 150 gives 150; in the other order the volume
  // would be clamped to 50.
  if (capacity) tank->set_capacity(*capacity);
  if (volume) tank->set_volume(*volume);
  if (position) tank->set_position(to_lower_text(*position));
  // The metadata object is replaced whole, not merged key by key.
  if (metadata) tank->metadata() = std::move(*metadata);
  // A state key is ignored: the state always follows volume and capacity after an update.
  tank->set_volume(tank->current_volume());
  save_inventory();
  return true;
}

bool JsonBallastInventoryImpl::save_inventory() { return inventory_.save(); }

bool JsonBallastInventoryImpl::load_inventory() { return inventory_.load(); }

}  // namespace skv
