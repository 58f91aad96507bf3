#include "services/race_cleanup.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

#include "acquisition/nmea_logger_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_interface.h"
#include "storage/storage_locks.h"
#include "storage/table_journal.h"
#include "storage/write_behind_appender.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Race names come from a folder listing; anything that could step out of the data folders is
// refused before it is joined to a path.
bool plain_race_name(const std::string& race) {
  return !(race.empty() || race == "." || race == ".." || race.find('/') != std::string::npos ||
           race.find('\\') != std::string::npos || race.find('\0') != std::string::npos);
}

void check_race_name(const std::string& race) {
  if (!plain_race_name(race)) throw std::invalid_argument("not a race name: '" + race + "'");
}

}  // namespace

RaceCleanup::RaceCleanup(std::shared_ptr<PathManagerInterface> path_manager, std::shared_ptr<spdlog::logger> log)
    : path_manager_(std::move(path_manager)), log_(std::move(log)) {}

void RaceCleanup::recover_journals() {
  const std::string boat = path_manager_->get_boat_data_dir();
  const std::string pos = path_manager_->get_pos_data_dir();
  const std::string ais = path_manager_->get_ais_data_dir();
  const RaceLockProbe probe(boat, {boat, pos, ais});
  const auto elsewhere = [&probe](const std::string& t) { return probe.recorded_elsewhere(t); };
  WriteBehindAppender& appender = WriteBehindAppender::instance();
  for (const std::string& dir : {boat, pos})
    appender.recover_under(dir, [](const std::string&) { return MergePolicy::append(); }, elsewhere);
  appender.recover_under(ais, ParquetAISBoatDataStorageImpl::merge_policy_for, elsewhere);
}

std::vector<RaceEntry> RaceCleanup::list_races() {
  std::vector<RaceEntry> races;
  if (!path_manager_) return races;
  const fs::path boat_dir = path_manager_->get_boat_data_dir();
  std::error_code ec;
  if (!fs::is_directory(boat_dir, ec)) return races;
  // A race cut short by a crash shows its whole window once its journals are in its tables.
  try {
    recover_journals();
  } catch (const std::exception& e) {
    log_->warn("Journals could not be replayed: {}", e.what());
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(boat_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    // A linked folder is another race (or anything) under a second name, not a race.
    if (!it->is_symlink(e2) && it->is_directory(e2)) names.push_back(it->path().filename().string());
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

std::optional<std::string> RaceCleanup::own_log(const std::string& race, const char* suffix) const {
  if (!path_manager_ || !plain_race_name(race)) return std::nullopt;
  const fs::path file = fs::path(logs_dir()) / (race + suffix);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  return file.string();
}

std::vector<std::string> RaceCleanup::race_logs(const std::string& race) const {
  std::vector<std::string> logs;
  if (auto log = own_log(race, ".txt")) logs.push_back(std::move(*log));
  return logs;
}

std::optional<RaceInUse> RaceCleanup::race_in_use(const std::string& race) const {
  if (!path_manager_ || !plain_race_name(race)) return std::nullopt;
  if (const auto holder = RaceLockProbe(path_manager_->get_boat_data_dir(), {}).race_holder(race))
    return RaceInUse{*holder, "it is being recorded"};
  for (const char* suffix : {".txt", "_ais.txt"}) {
    const auto log = own_log(race, suffix);
    if (log && NMEALoggerImpl::is_open_for_writing(*log)) {
      return RaceInUse{static_cast<long>(::getpid()),
                       "its raw log " + fs::path(*log).filename().string() + " is open for writing"};
    }
  }
  return std::nullopt;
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
  // A recorder would recreate the folders and lose its journals' safety, and a raw log being
  // written belongs to a live recording whatever its name says.
  if (const auto use = race_in_use(race)) {
    throw std::runtime_error("race '" + race + "' is in use (pid " + std::to_string(use->pid) + "): " + use->what +
                             "; stop that recording first");
  }
  {
    // No recorder writes into a race folder while it goes (appends wait for the lock, and the
    // race being recorded is refused before this is called). Rows still queued for the race and
    // its journals (a crash's included) go with it: nothing may bring the race back.
    std::lock_guard<std::recursive_mutex> lock(parquet_thread_lock());
    WriteBehindAppender& appender = WriteBehindAppender::instance();
    for (const fs::path& dir : {fs::path(path_manager_->get_boat_data_dir()) / race,
                               fs::path(path_manager_->get_pos_data_dir()) / race,
                               fs::path(path_manager_->get_ais_data_dir()) / race}) {
      appender.forget_under(dir.string());
      std::error_code ec;
      if (!fs::exists(dir, ec)) continue;
      fs::remove_all(dir, ec);
      if (ec) log_->warn("Failed to remove {}: {}", dir.string(), ec.message());
    }
  }
  for (const std::string& file : {path_manager_->get_sail_state_file_path(), path_manager_->get_maneuver_data_file_path()})
    filter_out_time_window(file, window, preferred_time_column(file), *log_);
  for (const char* suffix : {".txt", "_ais.txt"}) {
    const auto log_file = own_log(race, suffix);
    if (!log_file) continue;
    std::error_code ec;
    fs::remove(*log_file, ec);
    if (ec) log_->warn("Failed to remove NMEA log {}: {}", *log_file, ec.message());
  }
}

}  // namespace skv
