#pragma once
// The active sail set, maneuvers and the sail-state files.
//
// Thread affinity: every operation runs on the GUI thread, except in_maneuver_mode() and
// get_active_configuration(), which may be called from any thread (the NMEA listener stamps
// every decoded row with the maneuver flag).

#include <string>
#include <vector>

#include "core/local_time.h"
#include "core/record.h"
#include "core/record_table.h"
#include "sails/sail_interface.h"

namespace skv {

class SailConfigurationManagerInterface {
 public:
  virtual ~SailConfigurationManagerInterface() = default;

  // False when already in a maneuver.
  virtual bool start_maneuver() = 0;
  // False outside a maneuver; otherwise appends the maneuver row (when saving is on) and the
  // history row of the new configuration.
  virtual bool end_maneuver() = 0;
  // Refused outside a maneuver and for an id the inventory does not know.
  virtual bool toggle_sail(const std::string& id) = 0;
  // Refused outside a maneuver; the new set may hold unknown ids.
  virtual bool set_active_sails(const std::vector<std::string>& ids) = 0;
  // Records of the active ids that the inventory knows.
  virtual std::vector<SailInterface*> get_active_sails() const = 0;
  // The sail names sorted and joined with "+", "maneuver" or "none". Any thread.
  virtual std::string get_active_configuration() const = 0;
  virtual void set_save_maneuver_times(bool enabled) = 0;
  virtual bool save_maneuver_times() const = 0;
  // The maneuver flag (atomic). Any thread.
  virtual bool in_maneuver_mode() const = 0;
  // active_sail_count, has_active_sails, in_maneuver_mode, total_sail_area, per-sail and
  // per-type keys in inventory order, sail_configuration.
  virtual Record get_current_sail_data() const = 0;
  virtual bool save_state() = 0;
  virtual bool load_state() = 0;
  // Appends one row for the configuration of the moment to the sail-state history.
  virtual bool save_active_sails_to_parquet(Timestamp start_time) = 0;
  // The whole history: start_time, sails, [sails_ids,] max_angle_min_deg, min_angle_max_deg.
  // An empty table (on any problem) has exactly start_time, sails, max_angle_min_deg,
  // min_angle_max_deg.
  virtual RecordTable load_sail_state_from_parquet() const = 0;
};

}  // namespace skv
