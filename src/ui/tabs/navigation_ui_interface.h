#pragma once
// The Navigation tab: the crew's live screen (real-time grid, percent-of-target graph, the
// copy of the AIS positions table). GUI thread only.

#include "core/json_file.h"
#include "core/record.h"
#include "ui/base_ui_component_interface.h"

namespace skv::ui {

class NavigationUIInterface : public virtual BaseUIComponentInterface {
 public:
  // One decoded NMEA record: updates the latest values and windows, writes target_speed and
  // percent_target_speed into the record when they can be computed, and shows the cells.
  virtual void update_real_time_data(Record& record) = 0;
  // Accept their arguments and do nothing: this tab draws no polar.
  virtual void update_polar_plot(const Json& sail_configuration, const Json& tws_filters) = 0;
  virtual void update_from_polar_manager_filters(const Json& config) = 0;
  // Refill the AIS positions table from the newest AIS race.
  virtual void update_ais_table() = 0;
  virtual void update_map() = 0;
  // Flips the process-wide data-saving switch and raises data_saving_toggled.
  virtual void toggle_data_saving() = 0;
};

}  // namespace skv::ui
