#pragma once
// The followed vessels ("Known boats"), in insertion order, owned by the inventory.
// GUI thread only (the AIS Manager tab is its one user); an implementation may read its file on a
// thread of its own, which its operations then wait for.

#include <memory>
#include <string>
#include <vector>

#include "ais/ais_interface.h"

namespace skv {

class AISInventoryInterface {
 public:
  virtual ~AISInventoryInterface() = default;

  // Stamps metadata.add_date with the current local time, stores the record under its id
  // (replacing one with the same id in place), saves the file and returns the id. A record of
  // another implementation is first converted through its to_dict.
  virtual std::string add_ais(std::unique_ptr<AISInterface> ais) = 0;
  // Removes and saves; false (and no write) for an unknown id.
  virtual bool remove_ais(const std::string& id) = 0;
  // The record itself (valid until it is removed or replaced), or nullptr.
  virtual AISInterface* get_ais(const std::string& id) const = 0;
  virtual std::vector<AISInterface*> get_all_ais() const = 0;
  // The first record whose mmsi equals the argument exactly: a text never matches an MMSI that
  // the file stored as a number. Callers pass text.
  virtual AISInterface* get_ais_by_mmsi(const Json& mmsi) const = 0;
  virtual bool save_inventory() = 0;
  virtual bool load_inventory() = 0;
  // What the last load could not read, one line each (a skipped record by position and name, or
  // the whole file); empty when everything was read. The file itself is left as it is until
  // something is saved, when a copy of it is first kept beside it.
  virtual std::vector<std::string> load_problems() const { return {}; }
  // False while the file is still being read off the GUI thread: any other operation would wait
  // for it. A screen that must stay responsive asks this first and fills itself later.
  virtual bool loaded() const { return true; }
};

}  // namespace skv
