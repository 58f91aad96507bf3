#pragma once
// The AIS Manager tab as the other tabs see it: the Connection tab tells it which race is
// being recorded; the Navigation tab reads its recorded list and its inventory to fill its own
// copy of the positions table. GUI thread only.

#include <string>
#include <vector>

#include "ui/base_ui_component_interface.h"

namespace skv {
class AISInventoryInterface;
}

namespace skv::ui {

class AISManagerUIInterface : public virtual BaseUIComponentInterface {
 public:
  // The race id of the recording that has just connected (empty: none).
  virtual void set_active_ais_race_folder(const std::string& name) = 0;
  // Refreshes the positions table.
  virtual void update_map() = 0;
  // The "Refresh" button: the recorded list, then the positions table.
  virtual void refresh_ais_positions_and_recorded() = 0;
  // Ids of the checked records of the known list, in list order (empty in around-us mode).
  virtual std::vector<std::string> get_selected_ais_entries() const = 0;
  // Ids of every item of the recorded list, in list order: the vessels the positions tables show.
  virtual std::vector<std::string> get_selected_recorded_entries() const = 0;
  // The tab's inventory, or null when it has none.
  virtual AISInventoryInterface* get_ais_inventory() const = 0;
};

}  // namespace skv::ui
