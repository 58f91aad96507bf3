#pragma once
// All ballast tanks of the boat, in insertion order, owned by the inventory. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include "ballast/ballast_interface.h"
#include "core/json_file.h"

namespace skv {

class BallastInventoryInterface {
 public:
  virtual ~BallastInventoryInterface() = default;

  // Stores the tank under its id (replacing one with the same id in place), saves, returns the
  // id. A tank of another implementation is first converted through its to_dict.
  virtual std::string add_ballast(std::unique_ptr<BallastInterface> ballast) = 0;
  virtual bool remove_ballast(const std::string& id) = 0;
  // The record itself (valid until it is removed or replaced), or nullptr.
  virtual BallastInterface* get_ballast(const std::string& id) const = 0;
  virtual std::vector<BallastInterface*> get_all_ballasts() const = 0;
  virtual std::vector<BallastInterface*> get_ballasts_by_position(const std::string& position) const = 0;
  // Applies name, capacity, current_volume, position, metadata (in that order, each when
  // present), recomputes the state and saves. False for an unknown id or a bad value (then
  // nothing is changed).
  virtual bool update_ballast(const std::string& id, const Json& updates) = 0;
  virtual bool save_inventory() = 0;
  virtual bool load_inventory() = 0;
  // What the last load could not read, one line each (a skipped record by position and name, or
  // the whole file); empty when everything was read. The file itself is left as it is until
  // something is saved, when a copy of it is first kept beside it.
  virtual std::vector<std::string> load_problems() const { return {}; }
};

}  // namespace skv
