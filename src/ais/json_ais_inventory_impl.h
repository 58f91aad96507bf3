#pragma once
// The AIS inventory in "ais_inventory.json" of the JSON folder: an object with add_date (time of
// the save) and ais_entries (the records); a bare array of records, the older form, is read too.
// Console lines: "Unknown format for AIS inventory file", "Error loading AIS inventory: {e}",
// "Error saving AIS inventory: {e}".

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ais/ais_impl.h"
#include "ais/ais_inventory_interface.h"
#include "config/path_manager_interface.h"
#include "core/json_inventory.h"

namespace skv {

class JsonAISInventoryImpl : public AISInventoryInterface {
 public:
  // Now: the file is read before the constructor returns. InBackground: it is read on a thread of
  // the inventory's own, so that a large file (a 66 MB list of 300,000 vessels takes seconds)
  // does not hold up the window; every operation but loaded() and file_path() waits for it.
  // Operations come from one thread (the GUI thread): the wait joins the loader, which two
  // threads must not do at once.
  enum class Load { Now, InBackground };

  // Resolves the file once and loads it: a record that cannot be read is skipped and reported on
  // the console (and in load_problems()), the others are loaded.
  explicit JsonAISInventoryImpl(const PathManagerInterface& path_manager, Load load = Load::Now);
  // Waits for a load still running.
  ~JsonAISInventoryImpl() override;
  JsonAISInventoryImpl(const JsonAISInventoryImpl&) = delete;
  JsonAISInventoryImpl& operator=(const JsonAISInventoryImpl&) = delete;

  std::string add_ais(std::unique_ptr<AISInterface> ais) override;
  bool remove_ais(const std::string& id) override;
  AISInterface* get_ais(const std::string& id) const override;
  std::vector<AISInterface*> get_all_ais() const override;
  AISInterface* get_ais_by_mmsi(const Json& mmsi) const override;
  bool save_inventory() override;
  bool load_inventory() override;
  std::vector<std::string> load_problems() const override;
  bool loaded() const override { return loaded_.load(std::memory_order_acquire); }

  const std::string& file_path() const { return inventory_.path(); }

 private:
  // Joins the loading thread, once; from then on the records are this thread's.
  void wait_loaded() const;

  JsonInventory<AISImpl> inventory_;
  mutable std::thread loader_;
  std::atomic<bool> loaded_{false};
};

}  // namespace skv
