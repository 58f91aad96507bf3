#pragma once
// One sail of the boat's wardrobe. Records live in the sail inventory, which hands them out by
// pointer; holders change fields in place and then ask the inventory to save.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_file.h"

namespace skv {

class SailInterface {
 public:
  virtual ~SailInterface() = default;

  virtual const std::string& id() const = 0;
  virtual const std::string& name() const = 0;
  virtual void set_name(std::string name) = 0;
  // Stored lower-cased when a record is built; set_sail_type keeps the text as given.
  virtual const std::string& sail_type() const = 0;
  virtual void set_sail_type(std::string sail_type) = 0;
  virtual double area() const = 0;
  virtual void set_area(double area) = 0;
  virtual const std::string& manufacturer() const = 0;
  virtual void set_manufacturer(std::string manufacturer) = 0;
  virtual std::optional<std::int64_t> year() const = 0;
  virtual void set_year(std::optional<std::int64_t> year) = 0;
  virtual double usage_seconds() const = 0;
  virtual void set_usage_seconds(double seconds) = 0;
  // Free key/value data (a JSON object); angle_min_deg / angle_max_deg are the keys in use.
  virtual const Json& metadata() const = 0;
  virtual Json& metadata() = 0;

  // The eight fields, keys in file order: id, name, sail_type, area, manufacturer, year,
  // usage_seconds, metadata.
  virtual Json to_dict() const = 0;
};

}  // namespace skv
