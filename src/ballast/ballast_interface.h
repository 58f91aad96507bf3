#pragma once
// One ballast tank. Records live in the ballast inventory, which hands them out by pointer; the
// Ballast Manager tab changes them in place and then asks the inventory to save. GUI thread only.

#include <string>

#include "core/json_file.h"

namespace skv {

class BallastInterface {
 public:
  virtual ~BallastInterface() = default;

  virtual const std::string& id() const = 0;
  virtual const std::string& name() const = 0;
  virtual void set_name(std::string name) = 0;
  virtual double capacity() const = 0;
  virtual double current_volume() const = 0;
  virtual const std::string& position() const = 0;
  virtual void set_position(std::string position) = 0;
  // "empty", "full" or "partial" after every volume operation; a text set from outside stays
  // until the next one.
  virtual const std::string& state() const = 0;
  virtual void set_state(std::string state) = 0;
  virtual const Json& metadata() const = 0;
  virtual Json& metadata() = 0;

  // Adds water (a negative amount counts as 0) up to the capacity; returns the new volume.
  virtual double full(double amount) = 0;
  // Removes water (a negative amount counts as 0) down to 0; returns the new volume.
  virtual double empty(double amount) = 0;
  // The volume clamped to [0, capacity]; returns it.
  virtual double set_volume(double volume) = 0;
  // 0.0 to 100.0; 0.0 for a tank of capacity 0.
  virtual double get_full_percentage() const = 0;

  // The seven fields, keys in file order: id, name, capacity, current_volume, position, state,
  // metadata.
  virtual Json to_dict() const = 0;
};

}  // namespace skv
