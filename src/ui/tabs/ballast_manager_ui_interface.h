#pragma once
// The Ballast Manager tab: the boat's ballast tanks, their fill levels and the bar chart. GUI
// thread only.

#include <string>

#include "ui/base_ui_component_interface.h"

namespace skv::ui {

class BallastManagerUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Refills the tank list (one row per tank, inventory order); nothing stays selected.
  virtual void update_ballast_list() = 0;
  // Runs the add dialog.
  virtual void add_ballast() = 0;
  // Runs the edit dialog on the tank with this id.
  virtual void edit_ballast(const std::string& id) = 0;
  // Removes the tank; on success the list, the chart and the controls are reset.
  virtual void remove_ballast(const std::string& id) = 0;
  // Adds / removes that much water (a negative amount counts as 0), saves, refreshes.
  virtual void full_ballast(const std::string& id, double amount) = 0;
  virtual void empty_ballast(const std::string& id, double amount) = 0;
  // Sets the tank's state text as given (kept until its next volume change), saves, refreshes.
  virtual void set_ballast_state(const std::string& id, const std::string& state) = 0;
  // Every tank as its file object, in inventory order.
  virtual Json get_ballast_status() const = 0;
};

}  // namespace skv::ui
