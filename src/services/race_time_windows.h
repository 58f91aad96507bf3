#pragma once
// Time windows of recorded races and the removal of a window's rows from a Parquet table.
//
// A race's window is the earliest and latest time found in any recognised time column of any
// Parquet file below its folder. The minimum and maximum are computed by the embedded engine
// over the file scan (no rows are brought into memory), and each file's result is kept by
// path, size and modification time, so a refresh only reads the files that changed since.
//
// "Reads as a time": a timestamp or date value as stored (zoned stamps as their UTC wall
// clock, zone dropped), or a text that the engine's timestamp cast accepts (ISO 8601 date, or
// date and time with 'T' or a blank, optional fraction, an offset left as written). Numbers,
// booleans and other types never do.
//
// No Qt. A RaceTimeWindows object is used by one thread at a time.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spdlog {
class logger;
}

namespace skv {

// A wall-clock time to the nanosecond: microseconds since 1970-01-01 (no zone) and the
// nanoseconds beyond them (0..999), which only tables stored in nanoseconds carry.
struct RaceInstant {
  std::int64_t us = 0;
  int ns = 0;
  auto operator<=>(const RaceInstant&) const = default;
};

struct RaceWindow {
  RaceInstant start;
  RaceInstant end;
  bool operator==(const RaceWindow&) const = default;
};

// "YYYY-MM-DD HH:MM:SS", then ".ffffff" when the fraction is not zero, ".fffffffff" when it
// has nanoseconds.
std::string format_race_instant(const RaceInstant& t);

// The names recognised as time columns, in the order they are tried (case-sensitive).
const std::vector<std::string>& candidate_time_columns();

class RaceTimeWindows {
 public:
  // The window of a race folder, or nothing when no file below it holds a time. Unreadable
  // files (not Parquet, empty, being replaced) are skipped.
  std::optional<RaceWindow> window_of(const std::filesystem::path& race_dir);
  // The same for many folders at once: the files not in the cache are read on several threads.
  std::vector<std::optional<RaceWindow>> windows_of(const std::vector<std::filesystem::path>& race_dirs);

  // The window of one Parquet file (cached), or nothing. Unreadable counts as nothing.
  std::optional<RaceWindow> window_of_file(const std::filesystem::path& file);

  // Files actually read by the engine since creation (the rest came from the cache).
  std::size_t files_read() const { return files_read_; }

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime;
    std::optional<RaceWindow> window;
  };
  struct FileState {
    std::string key;  // absolute, normalised path
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime;
  };
  static std::optional<FileState> state_of(const std::filesystem::path& file);
  // Reads the given files (several threads) and keeps each result whose file did not change
  // while it was read. Returns the results in order.
  std::vector<std::optional<RaceWindow>> read_and_cache(const std::vector<FileState>& files);
  std::map<std::string, Entry> cache_;
  std::size_t files_read_ = 0;
};

// What filter_out_time_window did.
enum class FilterOutcome {
  FileMissing,      // left alone, nothing logged
  Unreadable,       // "Could not read parquet ..."
  NoTimeColumn,     // "No valid timestamps in ...; skipping filter."
  NoWindow,         // "Missing race time window; skipping filter for ..."
  NothingInWindow,  // no row inside the window: the file is not rewritten
  Filtered,         // rows removed, file replaced
  WriteFailed,      // "Could not overwrite parquet ...": the old file is whole
};

struct FilterResult {
  FilterOutcome outcome = FilterOutcome::FileMissing;
  std::string column;   // the time column used, when one was chosen
  std::size_t removed = 0;
};

// Removes the rows whose time lies within the window (bounds included) from a Parquet file and
// keeps every other row (a missing or unreadable time included) with its columns and types.
// The time column: `preferred` (matched ignoring case) when one of its values reads as a time,
// else the first recognised time column with such a value, else the first column of which at
// least a fifth of the values read as times. The file is rewritten through a temporary file and
// an atomic rename while the process-wide Parquet lock is held, so a failed write leaves the old
// file whole and an append waiting for the lock is made to the new file, not lost.
FilterResult filter_out_time_window(const std::string& path, const std::optional<RaceWindow>& window,
                                    const std::string& preferred, spdlog::logger& log);

// The preferred column of the two files the sail configuration manager keeps: "start_time" for
// .../sail_state.parquet, "maneuver_start_time" for .../maneuver_data.parquet (back-slashes read
// as slashes, case ignored), "" for any other path.
std::string preferred_time_column(const std::string& path);

}  // namespace skv
