/*
 * Sums the row counts from the Parquet footers of a race folder and builds listings from
 * RaceCleanup's races, sorted newest first. Each file's count is remembered in counts_ by path,
 * with its size and modification time, across calls. A later listing therefore reopens only files
 * that changed or whose count could not be read.
 */
#include "analysis/race_catalog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "services/race_cleanup.h"
#include "storage/parquet_io.h"

namespace skv::analysis {

namespace fs = std::filesystem;

std::optional<std::size_t> RaceCatalog::row_count(const std::string& race_dir) {
  std::error_code ec;
  std::optional<std::size_t> total;
  // The walk stops at the first directory error and keeps what it counted so far; a missing folder
  // yields nullopt.
  for (fs::recursive_directory_iterator it(race_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".parquet") || name.starts_with(".tmp_")) continue;
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    const std::uintmax_t size = it->file_size(e2);
    const auto mtime = it->last_write_time(e2);
    // A file whose size or time cannot be read is skipped rather than counted.
    if (e2) continue;
    Counted& c = counts_[it->path().string()];
    // A previously failed count (rows empty) is retried on every listing.
    if (c.size != size || c.mtime != mtime || !c.rows) {
      c = Counted{size, mtime, parquet_row_count(it->path().string())};
    }
    // Stays nullopt until one file's count is read; files with zero rows make the total 0.
    if (c.rows) total = total.value_or(0) + *c.rows;
  }
  return total;
}

std::vector<RaceListing> RaceCatalog::list(RaceCleanup& cleanup, const std::string& boat_data_dir) {
  std::vector<RaceListing> out;
  for (RaceEntry& entry : cleanup.list_races()) {
    RaceListing r;
    r.name = std::move(entry.name);
    if (entry.window) {
      r.start_us = entry.window->start.us;
      r.duration_s = static_cast<double>(entry.window->end.us - entry.window->start.us) / 1e6;
    }
    r.rows = row_count((fs::path(boat_data_dir) / r.name).string());
    out.push_back(std::move(r));
  }
  // Races with a start time come before those without, later starts first, then names in
  // descending order.
  std::stable_sort(out.begin(), out.end(), [](const RaceListing& a, const RaceListing& b) {
    if (a.start_us.has_value() != b.start_us.has_value()) return a.start_us.has_value();
    if (a.start_us && *a.start_us != *b.start_us) return *a.start_us > *b.start_us;
    return a.name > b.name;
  });
  return out;
}

}  // namespace skv::analysis
