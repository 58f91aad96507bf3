#pragma once
// The Sail Manager tab: the sail wardrobe, maneuvers and the maneuver-time predictor. GUI
// thread only.

#include <string>

#include "ui/base_ui_component_interface.h"

namespace skv::ui {

class SailManagerUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Refills the sail list, the edit combo box and the target list from the inventory.
  virtual void update_sail_list() = 0;
  // Runs the add dialog.
  virtual void add_sail() = 0;
  // Runs the edit dialog on the sail with this id.
  virtual void edit_sail(const std::string& id) = 0;
  // Asks for confirmation, then removes the sail.
  virtual void remove_sail(const std::string& id) = 0;
  virtual void start_maneuver() = 0;
  virtual void end_maneuver() = 0;
  // Flips the sail's row during a maneuver, as a click on it does.
  virtual void toggle_sail(const std::string& id) = 0;
  // One object per active sail: id, name, type, area, manufacturer, year.
  virtual Json get_active_sails() const = 0;
};

}  // namespace skv::ui
