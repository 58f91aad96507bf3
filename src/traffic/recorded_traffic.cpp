/*
 * Rebuilds the traffic picture of a recorded race at one instant. It reads the race's AIS,
 * own-position and boat-data tables, and picks the last usable own fix and own motion up to that
 * instant. It also takes every name row and the latest position report per MMSI. These rows go
 * through a fresh TrafficTracker in that order, and its snapshot becomes the result. The snapshot
 * applies the same age limits as live use.
 */
#include "traffic/recorded_traffic.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"
#include "traffic/ais_target_report.h"
#include "traffic/traffic_tracker.h"

namespace fs = std::filesystem;

namespace skv::traffic {
namespace {

// A row's datetime_log, read as a time; nothing when it was not readable.
std::optional<Timestamp> time_of(const Column* times, std::size_t i) {
  // A missing column, a null cell or a cell of another kind all count as an unreadable time, so
  // the row is skipped by every caller.
  if (!times || times->is_null(i) || times->kind() != ValueKind::Timestamp) return std::nullopt;
  return Timestamp{times->ints()[i]};
}

// Every table of one race folder of the boat store, with these columns and datetime_log as time.
std::optional<RecordTable> race_rows(ParquetBoatDataStorageImpl& store, const std::string& dir,
                                     std::vector<std::string> columns) {
  std::error_code ec;
  // A missing race folder gives nothing rather than an error; the caller only fails when all three
  // folders are missing.
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  auto rows = store.load_sourced_rows(dir, ColumnSelection{std::move(columns), {"datetime_log"}, {}});
  if (!rows) return std::nullopt;
  return std::move(rows->table);
}

std::optional<RecordTable> ais_rows(const std::string& path, std::vector<std::string> columns) {
  std::lock_guard pl(parquet_thread_lock());
  // Rows still waiting in the write-behind buffer are flushed first, so a race being recorded is
  // read up to its latest report.
  WriteBehindAppender::instance().flush_file(path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  std::string err;
  return read_parquet_columns(path, ColumnSelection{std::move(columns), {"datetime_log"}, {}}, &err);
}

// The last row at or before `at` (the later one in file order on a tie) among the rows that
// pass `usable`.
template <class Usable>
std::optional<std::size_t> last_row_until(const RecordTable& t, std::optional<Timestamp> at, Usable usable) {
  const Column* times = t.column("datetime_log");
  std::optional<std::size_t> best;
  Timestamp best_at{};
  for (std::size_t i = 0; i < t.num_rows(); ++i) {
    const auto when = time_of(times, i);
    if (!when || (at && *when > *at) || !usable(i)) continue;
    // Using >= lets a later row with the same time replace the earlier one, so file order decides
    // ties.
    if (!best || *when >= best_at) {
      best = i;
      best_at = *when;
    }
  }
  return best;
}

// Both cells hold finite numbers.
bool has_values(const RecordTable& t, std::size_t i, const char* a, const char* b) {
  const Column* ca = t.column(a);
  const Column* cb = t.column(b);
  double x = 0, y = 0;
  // Both cells must read as numbers and be finite, so a NaN latitude makes the row unusable.
  return ca && cb && ca->get_double(i, x) && cb->get_double(i, y) && std::isfinite(x) && std::isfinite(y);
}

}  // namespace

RecordedTraffic recorded_traffic(const PathManagerInterface& paths, const std::string& race, std::optional<Timestamp> at,
                                 const TrafficSettings& settings) {
  RecordedTraffic out;
  // A race is one folder name in each data directory, never a path that reaches elsewhere.
  if (race.empty() || race == "." || race == ".." || race.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    // The null character is searched for explicitly through a three-character string, because a
    // plain literal would stop at it.
    out.error = "race " + race + " does not exist";
    return out;
  }
  const fs::path ais_dir = fs::path(paths.get_ais_data_dir()) / race;
  const fs::path pos_dir = fs::path(paths.get_pos_data_dir()) / race;
  const fs::path boat_dir = fs::path(paths.get_boat_data_dir()) / race;
  std::error_code ec;
  // Only when none of the three folders exists is the race unknown; a race with AIS data but no
  // own data goes on and fails later for lack of an own position.
  if (!fs::is_directory(ais_dir, ec) && !fs::is_directory(pos_dir, ec) && !fs::is_directory(boat_dir, ec)) {
    out.error = "race " + race + " does not exist";
    return out;
  }

  // The boat store is used for the own-ship tables, which may be spread over several files per
  // folder; the AIS tables are single files.
  ParquetBoatDataStorageImpl boat_store(paths);
  const auto positions = ais_rows((ais_dir / "position_boats.parquet").string(),
                                  {"datetime_log", "mmsi", "message_type", "latitude", "longitude", "speed", "course",
                                   "heading", "shipname"});
  const auto metadata = ais_rows((ais_dir / "metadata_boats.parquet").string(),
                                 {"datetime_log", "mmsi", "message_type", "shipname"});
  const auto own_fixes = race_rows(boat_store, pos_dir.string(), {"datetime_log", "latitude", "longitude"});
  const auto own_motion = race_rows(boat_store, boat_dir.string(), {"datetime_log", "sog", "cog"});

  // The default instant: the last target report, else the last own fix.
  if (!at) {
    // Without an explicit instant, the latest time of any AIS position row is used, whatever its
    // content; only then do own fixes with readable coordinates count.
    const auto any = [](std::size_t) { return true; };
    if (positions)
      if (const auto last = last_row_until(*positions, std::nullopt, any))
        at = time_of(positions->column("datetime_log"), *last);
    if (!at && own_fixes)
      if (const auto last = last_row_until(*own_fixes, std::nullopt, [&](std::size_t i) {
            return has_values(*own_fixes, i, "latitude", "longitude");
          }))
        at = time_of(own_fixes->column("datetime_log"), *last);
  }
  // Reached when no table yields a readable time, for example a race with only empty tables.
  if (!at) {
    out.error = "no own position in race " + race;
    return out;
  }

  // The tracker is local, so its snapshot runs with no previous bearings: bearing rates stay empty
  // and every alerting target appears in new_alerts.
  TrafficTracker tracker(settings);
  if (own_fixes)
    if (const auto i = last_row_until(*own_fixes, at, [&](std::size_t k) {
          return has_values(*own_fixes, k, "latitude", "longitude");
        }))
      tracker.on_nmea(own_fixes->row(*i));
  if (own_motion)
    if (const auto i = last_row_until(*own_motion, at, [&](std::size_t k) { return has_values(*own_motion, k, "sog", "cog"); }))
      tracker.on_nmea(own_motion->row(*i));
  // Names are fed regardless of time, so a name reported after the instant still labels its
  // target.
  if (metadata)
    for (std::size_t i = 0; i < metadata->num_rows(); ++i) tracker.on_ais(metadata->row(i));
  if (positions) {
    // The latest report per MMSI up to the instant (the later one in the file on a tie).
    const Column* times = positions->column("datetime_log");
    const Column* mmsis = positions->column("mmsi");
    std::unordered_map<std::int64_t, std::pair<Timestamp, std::size_t>> latest;
    // Rows without a readable time or MMSI, or later than the instant, are skipped; a missing mmsi
    // column skips the whole table.
    for (std::size_t i = 0; mmsis && i < positions->num_rows(); ++i) {
      const auto when = time_of(times, i);
      const auto mmsi = whole_number(mmsis->get(i));
      if (!when || !mmsi || *when > *at) continue;
      auto [it, fresh] = latest.try_emplace(*mmsi, *when, i);
      // As in last_row_until, the later row in file order wins a tie in time.
      if (!fresh && *when >= it->second.first) it->second = {*when, i};
    }
    // Feeding one row per MMSI keeps the tracker's work to one report per vessel, however long the
    // race.
    for (const auto& [mmsi, entry] : latest) tracker.on_ais(positions->row(entry.second));
  }
  auto snapshot = tracker.snapshot(*at);
  // With the default limit of 30 s, a last own fix 45 s before the instant still gives NoPosition
  // here, so the call fails even though a fix exists.
  if (snapshot->own_status == OwnShipStatus::NoPosition) {
    out.error = "no own position at " + format_datetime(*at) + " in race " + race;
    return out;
  }
  out.snapshot = std::move(snapshot);
  return out;
}

}  // namespace skv::traffic
