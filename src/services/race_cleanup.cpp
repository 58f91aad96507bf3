#include "services/race_cleanup.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "config/path_manager_interface.h"
#include "core/text_case.h"
#include "storage/storage_locks.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Race names come from a folder listing; anything that could step out of the data folders is
// refused before it is joined to a path.
void check_race_name(const std::string& race) {
  if (race.empty() || race == "." || race == ".." || race.find('/') != std::string::npos ||
      race.find('\\') != std::string::npos || race.find('\0') != std::string::npos)
    throw std::invalid_argument("not a race name: '" + race + "'");
}

}  // namespace

RaceCleanup::RaceCleanup(std::shared_ptr<PathManagerInterface> path_manager, std::shared_ptr<spdlog::logger> log)
    : path_manager_(std::move(path_manager)), log_(std::move(log)) {}

std::vector<RaceEntry> RaceCleanup::list_races() {
  std::vector<RaceEntry> races;
  if (!path_manager_) return races;
  const fs::path boat_dir = path_manager_->get_boat_data_dir();
  std::error_code ec;
  if (!fs::is_directory(boat_dir, ec)) return races;
  std::vector<std::string> names;
  for (fs::directory_iterator it(boat_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) names.push_back(it->path().filename().string());
  }
  // Byte order of UTF-8 is code-point order.
  std::sort(names.begin(), names.end());
  std::vector<fs::path> dirs;
  dirs.reserve(names.size());
  for (const auto& name : names) dirs.push_back(boat_dir / name);
  auto windows = windows_.windows_of(dirs);
  races.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) races.push_back({std::move(names[i]), windows[i]});
  return races;
}

std::string RaceCleanup::logs_dir() const {
  if (!path_manager_) return {};
  return path_manager_->get_raw_log_dir();
}

std::vector<std::string> RaceCleanup::race_logs(const std::string& race) const {
  std::vector<std::string> logs;
  if (!path_manager_) return logs;
  const fs::path dir = logs_dir();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return logs;
  const std::string wanted = to_lower_text(race);
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    const fs::path& p = it->path();
    if (to_lower_text(p.extension().string()) != ".txt") continue;
    if (to_lower_text(p.stem().string()) == wanted) logs.push_back(p.string());
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

RaceLogExport RaceCleanup::export_logs(const std::string& race, const std::string& dest_dir) const {
  RaceLogExport out;
  out.logs_dir = logs_dir();
  if (!path_manager_) return out;
  std::error_code ec;
  if (!fs::is_directory(out.logs_dir, ec)) return out;
  fs::create_directories(dest_dir);
  for (const std::string& src : race_logs(race)) {
    const fs::path dst = fs::path(dest_dir) / fs::path(src).filename();
    try {
      fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
      fs::last_write_time(dst, fs::last_write_time(src));
      out.copied.push_back(fs::absolute(dst).string());
    } catch (const std::exception& e) {
      log_->warn("Failed to copy {} to {}: {}", src, dst.string(), e.what());
    }
  }
  return out;
}

void RaceCleanup::delete_race(const std::string& race, const std::optional<RaceWindow>& window) {
  check_race_name(race);
  if (!path_manager_) return;
  {
    // No recorder writes into a race folder while it goes (appends wait for the lock, and the
    // race being recorded is refused before this is called).
    std::lock_guard<std::recursive_mutex> lock(parquet_thread_lock());
    for (const fs::path& dir : {fs::path(path_manager_->get_boat_data_dir()) / race,
                               fs::path(path_manager_->get_pos_data_dir()) / race,
                               fs::path(path_manager_->get_ais_data_dir()) / race}) {
      std::error_code ec;
      if (!fs::exists(dir, ec)) continue;
      fs::remove_all(dir, ec);
      if (ec) log_->warn("Failed to remove {}: {}", dir.string(), ec.message());
    }
  }
  for (const std::string& file : {path_manager_->get_sail_state_file_path(), path_manager_->get_maneuver_data_file_path()})
    filter_out_time_window(file, window, preferred_time_column(file), *log_);
  for (const std::string& log_file : race_logs(race)) {
    std::error_code ec;
    fs::remove(log_file, ec);
    if (ec) log_->warn("Failed to remove NMEA log {}: {}", log_file, ec.message());
  }
}

}  // namespace skv
