#pragma once
// The sail configuration manager: the active set with activation times (sail_state.json), the
// sail-state history (sail_state.parquet) and the maneuver data (maneuver_data.parquet).
//
// Threads: changed on the GUI thread only. in_maneuver_mode() is an atomic read for the NMEA
// listener thread. get_active_configuration() copies the active set under state_mutex_, which
// the writers hold while they change the set (never during file writes); the sail names are then
// read from the inventory, which is itself changed on the GUI thread only. The files are written
// from the GUI thread and take no Parquet store lock.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/path_manager_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "sails/sail_inventory_interface.h"

namespace skv {

// The four values naming a configuration: names and ids joined with "+" (or "maneuver" /
// "none"), and the angle bounds (largest angle_min_deg, smallest angle_max_deg; null when none).
struct SailConfigurationTuple {
  std::string names;
  std::string ids;
  std::optional<double> max_angle_min_deg;
  std::optional<double> min_angle_max_deg;
};

class SailConfigurationManagerImpl : public SailConfigurationManagerInterface {
 public:
  using Clock = std::function<Timestamp()>;

  // Resolves the three file paths, loads sail_state.json, and appends one history row for the
  // configuration of the moment. The inventory is shared with the Sail Manager tab.
  SailConfigurationManagerImpl(std::shared_ptr<SailInventoryInterface> inventory, const PathManagerInterface& paths,
                               Clock clock = now_local);

  bool start_maneuver() override;
  bool end_maneuver() override;
  bool toggle_sail(const std::string& id) override;
  bool set_active_sails(const std::vector<std::string>& ids) override;
  std::vector<SailInterface*> get_active_sails() const override;
  std::string get_active_configuration() const override;
  void set_save_maneuver_times(bool enabled) override { save_maneuver_times_ = enabled; }
  bool save_maneuver_times() const override { return save_maneuver_times_; }
  bool in_maneuver_mode() const override { return in_maneuver_mode_.load(std::memory_order_acquire); }
  Record get_current_sail_data() const override;
  // Console on failure: "Error saving sail state: {error}".
  bool save_state() override;
  // Console on failure: "Error loading sail state: {error}".
  bool load_state() override;
  bool save_active_sails_to_parquet(Timestamp start_time) override;
  RecordTable load_sail_state_from_parquet() const override;

  SailConfigurationTuple get_configuration_tuple() const;
  // Copies of the state, for the tabs and tests.
  std::set<std::string> active_sail_ids() const;
  std::map<std::string, Timestamp> start_times() const;
  std::optional<Timestamp> maneuver_start_time() const { return maneuver_start_time_; }

  const std::string& state_file_path() const { return state_file_; }
  const std::string& sail_state_file_path() const { return history_file_; }
  const std::string& maneuver_data_file_path() const { return maneuver_file_; }

 private:
  SailConfigurationTuple configuration_of(const std::set<std::string>& active_ids) const;
  // Ends the sail's activation: usage += now - start, entry removed. True when usage was added
  // (the caller then saves the inventory); false for an unknown sail or one not started.
  bool account_usage(const std::string& id, Timestamp now);
  bool save_maneuver_data(Timestamp start, Timestamp end, const std::set<std::string>& initial,
                          const std::set<std::string>& final_set);

  std::shared_ptr<SailInventoryInterface> inventory_;
  Clock clock_;
  std::string state_file_;
  std::string history_file_;
  std::string maneuver_file_;

  // Guards active_sail_ids_ and start_times_ against readers on other threads; held by the GUI
  // thread only while it changes them, never across file writes.
  mutable std::mutex state_mutex_;
  std::set<std::string> active_sail_ids_;
  std::map<std::string, Timestamp> start_times_;
  std::atomic<bool> in_maneuver_mode_{false};

  // GUI thread only.
  std::optional<Timestamp> maneuver_start_time_;
  std::set<std::string> initial_sail_config_;
  bool save_maneuver_times_ = false;
  // A state file that failed to load is copied aside before the next save overwrites it.
  bool state_file_unreadable_ = false;
};

}  // namespace skv
