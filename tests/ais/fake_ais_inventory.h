/*
 * An in-memory inventory that answers lookups and removals by id from a map of AISImpl records it
 * owns. The rest of the interface stores nothing and reports empty or successful results.
 */
#pragma once
// An in-memory AIS inventory for tests whose results depend only on lookups by id.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ais/ais_impl.h"
#include "ais/ais_inventory_interface.h"

namespace skv::test {

class FakeAisInventory : public AISInventoryInterface {
 public:
  // Replaces any record already stored under the same id and returns that id unchanged.
  std::string add(Json mmsi, std::string name, std::string id) {
    records_[id] = std::make_unique<AISImpl>(std::move(mmsi), std::move(name), id);
    return id;
  }
  // The record passed in is dropped when the call returns and the result is an empty id. Records
  // get in only through add.
  std::string add_ais(std::unique_ptr<AISInterface>) override { return {}; }
  bool remove_ais(const std::string& id) override { return records_.erase(id) > 0; }
  AISInterface* get_ais(const std::string& id) const override {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second.get();
  }
  std::vector<AISInterface*> get_all_ais() const override { return {}; }
  AISInterface* get_ais_by_mmsi(const Json&) const override { return nullptr; }
  bool save_inventory() override { return true; }
  bool load_inventory() override { return true; }

 private:
  std::map<std::string, std::unique_ptr<AISImpl>> records_;
};

}  // namespace skv::test
