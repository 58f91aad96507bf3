#pragma once
// One followed vessel: an MMSI with a name. Records live in the AIS inventory, which hands them
// out by pointer; the AIS Manager tab changes mmsi and vessel_name in place, then saves.

#include <string>

#include "core/json_file.h"

namespace skv {

class AISInterface {
 public:
  virtual ~AISInterface() = default;

  virtual const std::string& id() const = 0;
  // Text as the user typed it; a file that stored a JSON number gives a number, kept as read.
  virtual const Json& mmsi() const = 0;
  virtual void set_mmsi(Json mmsi) = 0;
  virtual const std::string& vessel_name() const = 0;
  virtual void set_vessel_name(std::string name) = 0;
  // Free key/value data (a JSON object); add_date is the key in use.
  virtual const Json& metadata() const = 0;
  virtual Json& metadata() = 0;

  // The four fields, keys in file order: id, mmsi, vessel_name, metadata.
  virtual Json to_dict() const = 0;
};

// The MMSI as display text: a text unchanged, anything else in its JSON form.
std::string mmsi_text(const Json& mmsi);

}  // namespace skv
