#pragma once
// All sails of the boat, in insertion order, owned by the inventory. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include "sails/sail_interface.h"

namespace skv {

class SailInventoryInterface {
 public:
  virtual ~SailInventoryInterface() = default;

  // Stores the sail under its id (replacing one with the same id in place), saves the file and
  // returns the id. A sail of another implementation is first converted through its to_dict.
  virtual std::string add_sail(std::unique_ptr<SailInterface> sail) = 0;
  // Removes and saves; false (and no write) for an unknown id.
  virtual bool remove_sail(const std::string& id) = 0;
  // The record itself (valid until it is removed or replaced), or nullptr.
  virtual SailInterface* get_sail(const std::string& id) const = 0;
  virtual std::vector<SailInterface*> get_all_sails() const = 0;
  // Records whose type equals the given one, both lower-cased.
  virtual std::vector<SailInterface*> get_sails_by_type(const std::string& sail_type) const = 0;
  virtual bool save_inventory() = 0;
  virtual bool load_inventory() = 0;
  // What the last load could not read, one line each (a skipped record by position and name, or
  // the whole file); empty when everything was read. The file itself is left as it is until
  // something is saved, when a copy of it is first kept beside it.
  virtual std::vector<std::string> load_problems() const { return {}; }
};

}  // namespace skv
