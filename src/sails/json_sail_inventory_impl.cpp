/*
 * Implements the sail inventory on the generic JsonInventory store, giving it hooks that turn
 * SailImpl records into JSON and back, report each record's id and print load and save errors on
 * the console. Each successful add or remove rewrites the whole file at once. Lookups return
 * SailInterface pointers to records that the store owns.
 */
#include "sails/json_sail_inventory_impl.h"

#include <stdexcept>

#include "core/console.h"
#include "core/text_case.h"

namespace skv {

namespace {

JsonInventoryHooks<SailImpl> sail_hooks() {
  JsonInventoryHooks<SailImpl> h;
  h.from_json = [](Json& j) { return SailImpl::take_dict(j); };
  h.to_json = [](const SailImpl& s) { return s.to_dict(); };
  h.id_of = [](const SailImpl& s) { return s.id(); };
  h.on_load_error = [](const std::string& e) { console::print("Error loading inventory: " + e); };
  h.on_save_error = [](const std::string& e) { console::print("Error saving inventory: " + e); };
  return h;
}

std::vector<SailInterface*> as_interfaces(const std::vector<SailImpl*>& v) {
  return {v.begin(), v.end()};
}

}  // namespace

JsonSailInventoryImpl::JsonSailInventoryImpl(const PathManagerInterface& paths)
    : inventory_(paths.get_sail_inventory_file_path(), sail_hooks()) {
  load_inventory();
}

std::string JsonSailInventoryImpl::add_sail(std::unique_ptr<SailInterface> sail) {
  if (!sail) throw std::invalid_argument("add_sail: no sail given");
  std::unique_ptr<SailImpl> own;
  // A SailImpl is adopted as it is. Any other implementation is copied through its dictionary form
  // into a new SailImpl, and the original is destroyed along with the argument.
  if (auto* impl = dynamic_cast<SailImpl*>(sail.get())) {
    // release() comes before reset() so that only own deletes the object, never both owners.
    sail.release();
    own.reset(impl);
  } else {
    own = SailImpl::from_dict(sail->to_dict());
  }
  // The id is read before the move because own is empty afterwards.
  std::string id = own->id();
  inventory_.put(std::move(own));
  save_inventory();
  return id;
}

bool JsonSailInventoryImpl::remove_sail(const std::string& id) {
  // An unknown id returns false and leaves the file untouched.
  if (!inventory_.remove(id)) return false;
  save_inventory();
  return true;
}

SailInterface* JsonSailInventoryImpl::get_sail(const std::string& id) const { return inventory_.get(id); }

std::vector<SailInterface*> JsonSailInventoryImpl::get_all_sails() const { return as_interfaces(inventory_.all()); }

std::vector<SailInterface*> JsonSailInventoryImpl::get_sails_by_type(const std::string& sail_type) const {
  // Both sides are lowered, so the match ignores case: "Jib" finds sails of type "jib".
  const std::string wanted = to_lower_text(sail_type);
  return as_interfaces(inventory_.filter([&](const SailImpl& s) { return to_lower_text(s.sail_type()) == wanted; }));
}

bool JsonSailInventoryImpl::save_inventory() { return inventory_.save(); }

bool JsonSailInventoryImpl::load_inventory() { return inventory_.load(); }

}  // namespace skv
