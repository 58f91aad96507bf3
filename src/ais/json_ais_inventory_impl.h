#pragma once
// The AIS inventory in "ais_inventory.json" of the JSON folder: an object with add_date (time of
// the save) and ais_entries (the records); a bare array of records, the older form, is read too.
// Console lines: "Unknown format for AIS inventory file", "Error loading AIS inventory: {e}",
// "Error saving AIS inventory: {e}".

#include <memory>
#include <string>
#include <vector>

#include "ais/ais_impl.h"
#include "ais/ais_inventory_interface.h"
#include "config/path_manager_interface.h"
#include "core/json_inventory.h"

namespace skv {

class JsonAISInventoryImpl : public AISInventoryInterface {
 public:
  // Resolves the file once and loads it: a record that cannot be read is skipped and reported on
  // the console (and in load_problems()), the others are loaded.
  explicit JsonAISInventoryImpl(const PathManagerInterface& path_manager);

  std::string add_ais(std::unique_ptr<AISInterface> ais) override;
  bool remove_ais(const std::string& id) override;
  AISInterface* get_ais(const std::string& id) const override;
  std::vector<AISInterface*> get_all_ais() const override;
  AISInterface* get_ais_by_mmsi(const Json& mmsi) const override;
  bool save_inventory() override;
  bool load_inventory() override;
  std::vector<std::string> load_problems() const override { return inventory_.load_problems(); }

  const std::string& file_path() const { return inventory_.path(); }

 private:
  JsonInventory<AISImpl> inventory_;
};

}  // namespace skv
