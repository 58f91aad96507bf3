#pragma once
// What the Manage Races tab does to the disk: lists the recorded races with their time windows,
// finds and copies a race's raw NMEA log, and deletes a race (its folders, the rows of its
// window in the sail-state history and the maneuver data, its raw log).
//
// A race is a folder directly below the boat-data folder. Its raw log is the file of nmea_logs
// whose name without extension equals the race name ignoring case and whose extension is ".txt"
// in any case (so "<race>_ais.txt" is not it).
//
// No Qt. Used on one thread at a time; messages go to the given logger.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/race_time_windows.h"

namespace spdlog {
class logger;
}

namespace skv {

class PathManagerInterface;

struct RaceEntry {
  std::string name;
  std::optional<RaceWindow> window;  // nothing: unknown
};

struct RaceLogExport {
  std::string logs_dir;              // the nmea_logs folder looked in
  std::vector<std::string> copied;   // full destination paths, in the order copied
};

class RaceCleanup {
 public:
  // path_manager may be null (nothing is listed, exported or found then).
  RaceCleanup(std::shared_ptr<PathManagerInterface> path_manager, std::shared_ptr<spdlog::logger> log);

  // Every race, sorted by name in code-point order, with its window. Files that did not change
  // since the last call are not read again.
  std::vector<RaceEntry> list_races();

  // The race's raw logs (full paths, sorted); empty without nmea_logs.
  std::vector<std::string> race_logs(const std::string& race) const;
  std::string logs_dir() const;

  // Copies the race's raw logs into dest_dir (created when missing), keeping their modification
  // times. A file that fails to copy is logged ("Failed to copy ...") and skipped. Throws
  // std::exception when the destination cannot be created.
  RaceLogExport export_logs(const std::string& race, const std::string& dest_dir) const;

  // Removes the race's boat, position and AIS folders, the rows of `window` from the sail-state
  // history and the maneuver data (left as they are when the window is unknown), and its raw
  // logs. Each failure is logged and the rest goes on.
  void delete_race(const std::string& race, const std::optional<RaceWindow>& window);

  RaceTimeWindows& windows() { return windows_; }

 private:
  std::shared_ptr<PathManagerInterface> path_manager_;
  std::shared_ptr<spdlog::logger> log_;
  RaceTimeWindows windows_;
};

}  // namespace skv
