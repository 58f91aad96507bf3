#pragma once
// What the Manage Races tab does to the disk: lists the recorded races with their time windows,
// finds and copies a race's raw NMEA log, and deletes a race (its folders, the rows of its
// window in the sail-state history and the maneuver data, its raw log).
//
// A race is a folder directly below the boat-data folder (a link to a folder is not one). Its raw
// logs are "<race>.txt" and "<race>_ais.txt" in nmea_logs, named exactly so: "Regatta.txt" is
// race Regatta's, never race regatta's. The first is the one exported. Links are never followed.
//
// A race in use (its recording lock held by a live process, this one included, or one of its raw
// logs open for writing in this process) is never deleted.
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

// Why a race cannot be deleted now.
struct RaceInUse {
  long pid = 0;      // the process using it (0: not known)
  std::string what;  // "it is being recorded", "its raw log {file} is open for writing"
};

struct RaceLogExport {
  std::string logs_dir;              // the nmea_logs folder looked in
  std::vector<std::string> copied;   // full destination paths, in the order copied
};

class RaceCleanup {
 public:
  // path_manager may be null (nothing is listed, exported or found then).
  RaceCleanup(std::shared_ptr<PathManagerInterface> path_manager, std::shared_ptr<spdlog::logger> log);

  // Every race, sorted by name in code-point order, with its window. Journals left by a crash are
  // replayed first (not those of a race another program is recording). Files that did not change
  // since the last call are not read again.
  std::vector<RaceEntry> list_races();

  // The race's raw NMEA log, "<race>.txt" (full path), when it exists; empty without nmea_logs.
  std::vector<std::string> race_logs(const std::string& race) const;
  // Whether a live recording uses the race; nothing when it may be deleted.
  std::optional<RaceInUse> race_in_use(const std::string& race) const;
  std::string logs_dir() const;

  // Copies the race's raw logs into dest_dir (created when missing), keeping their modification
  // times. A file that fails to copy is logged ("Failed to copy ...") and skipped. Throws
  // std::exception when the destination cannot be created.
  RaceLogExport export_logs(const std::string& race, const std::string& dest_dir) const;

  // Removes the race's boat, position and AIS folders (with their journals and any rows still
  // queued for them), the rows of `window` from the sail-state history and the maneuver data
  // (left as they are when the window is unknown), and its raw logs (NMEA and AIS). Each failure
  // is logged and the rest goes on. Throws std::runtime_error, removing nothing, when the race is
  // in use (race_in_use).
  void delete_race(const std::string& race, const std::optional<RaceWindow>& window);

  RaceTimeWindows& windows() { return windows_; }

 private:
  void recover_journals();
  // "<race><suffix>" in nmea_logs when it is a file of its own (not a link).
  std::optional<std::string> own_log(const std::string& race, const char* suffix) const;
  std::shared_ptr<PathManagerInterface> path_manager_;
  std::shared_ptr<spdlog::logger> log_;
  RaceTimeWindows windows_;
};

}  // namespace skv
