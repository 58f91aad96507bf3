#pragma once
// The ballast inventory kept in ballast_inventory.json (a JSON array, two-space indent, pure
// ASCII). GUI thread only; no lock.

#include <memory>
#include <string>
#include <vector>

#include "ballast/ballast_impl.h"
#include "ballast/ballast_inventory_interface.h"
#include "config/path_manager_interface.h"
#include "core/json_inventory.h"

namespace skv {

class JsonBallastInventoryImpl : public BallastInventoryInterface {
 public:
  // Resolves the file path once and loads the file: a record that cannot be read is skipped and
  // reported on the console (and in load_problems()), the others are loaded.
  explicit JsonBallastInventoryImpl(const PathManagerInterface& paths);

  std::string add_ballast(std::unique_ptr<BallastInterface> ballast) override;
  bool remove_ballast(const std::string& id) override;
  BallastInterface* get_ballast(const std::string& id) const override;
  std::vector<BallastInterface*> get_all_ballasts() const override;
  std::vector<BallastInterface*> get_ballasts_by_position(const std::string& position) const override;
  bool update_ballast(const std::string& id, const Json& updates) override;
  // Console on failure: "Error saving ballast inventory: {error}".
  bool save_inventory() override;
  // Console on failure: "Error loading ballast inventory: {error}".
  bool load_inventory() override;
  std::vector<std::string> load_problems() const override { return inventory_.load_problems(); }

  const std::string& file_path() const { return inventory_.path(); }

 private:
  JsonInventory<BallastImpl> inventory_;
};

}  // namespace skv
