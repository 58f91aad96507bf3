#pragma once
// The sail inventory kept in sail_inventory.json (a JSON array, two-space indent, pure ASCII).
// GUI thread only; no lock.

#include <memory>
#include <string>
#include <vector>

#include "config/path_manager_interface.h"
#include "core/json_inventory.h"
#include "sails/sail_impl.h"
#include "sails/sail_inventory_interface.h"

namespace skv {

class JsonSailInventoryImpl : public SailInventoryInterface {
 public:
  // Resolves the file path once and loads the file: a record that cannot be read is skipped and
  // reported on the console (and in load_problems()), the others are loaded.
  explicit JsonSailInventoryImpl(const PathManagerInterface& paths);

  std::string add_sail(std::unique_ptr<SailInterface> sail) override;
  bool remove_sail(const std::string& id) override;
  SailInterface* get_sail(const std::string& id) const override;
  std::vector<SailInterface*> get_all_sails() const override;
  std::vector<SailInterface*> get_sails_by_type(const std::string& sail_type) const override;
  // Console on failure: "Error saving inventory: {error}".
  bool save_inventory() override;
  // Console on failure: "Error loading inventory: {error}".
  bool load_inventory() override;
  std::vector<std::string> load_problems() const override { return inventory_.load_problems(); }

  const std::string& file_path() const { return inventory_.path(); }

 private:
  JsonInventory<SailImpl> inventory_;
};

}  // namespace skv
