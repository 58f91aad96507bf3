#pragma once
// The AIS recordings of a race, filed by message type under the AIS data directory:
//   <race>/metadata_boats.parquet  types 5 and 24, at most one row per MMSI (the latest; values
//                                  the latest lacks are kept from the stored row, ais_metadata_merge.h)
//   <race>/position_boats.parquet  types 1, 2, 3, 18, 19 and 27, one row per report
//   the caller's table            every other type (other_ais_data without a table name)
// The race folder is the folder part of the caller's table name.
//
// Rows go through the write-behind appender, so the AIS listener thread never waits for a file
// rewrite; every reader first writes the queued rows of the file it reads, under
// parquet_thread_lock(), so it misses nothing accepted before its call. A batch that cannot be
// merged into an unreadable file is set aside beside it, never dropped, and later saves to that
// file return false until it is readable again.
//
// Journals left by a crash (table_journal.h) are replayed when a store is created (every table
// of the AIS folder) and by load_data for its table, except those of a race that another live
// process is recording (its ".recording.lock" in the boat data folder is held).
//
// Column types: mmsi and message_type are 64-bit integers; every other integer column stays a
// 64-bit integer column with nulls where a row lacks the value (it is not turned into reals).
// Readers convert MMSIs themselves all the same, since older files may hold reals.
//
// Threads: save_data on the AIS listener thread, the readers on the GUI thread; any method may
// run on any thread. The store keeps no rows itself.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/path_manager_interface.h"
#include "storage/boat_data_storage_interface.h"
#include "storage/write_behind_appender.h"

namespace skv {

class ParquetAISBoatDataStorageImpl : public BoatDataStorageInterface {
 public:
  // The AIS data directory comes from the path manager now; the journals left by a crash under
  // it are replayed. appender: the process-wide one unless given (tests). boat_data_dir: where
  // the races' recording locks are (none known: only the journals' own locks protect a live
  // recorder's journals).
  explicit ParquetAISBoatDataStorageImpl(const PathManagerInterface& path_manager, WriteBehindAppender* appender = nullptr);
  explicit ParquetAISBoatDataStorageImpl(std::string ais_data_dir, WriteBehindAppender* appender = nullptr,
                                         std::string boat_data_dir = {});
  ~ParquetAISBoatDataStorageImpl() override;  // close()
  ParquetAISBoatDataStorageImpl(const ParquetAISBoatDataStorageImpl&) = delete;
  ParquetAISBoatDataStorageImpl& operator=(const ParquetAISBoatDataStorageImpl&) = delete;

  // Files the rows by the message type of the first row. Appends and upserts are queued and
  // true at once; mode other than "append" replaces a catch-all table now. false when the data
  // has no usable message type, metadata has no mmsi, the target file is failing, or the table
  // name leaves the AIS data directory.
  bool save_data(const StorageData& data, const std::string& table_name = {}, const std::string& mode = "append") override;
  // Nothing for a missing file (not an empty table) or an unreadable one.
  std::optional<RecordTable> load_data(const std::string& table_name,
                                       const std::optional<RecordFilters>& filters = std::nullopt) override;
  bool delete_data(const std::string& table_name) override;
  // Tables lying directly in the AIS data directory (race folders are not entered).
  std::vector<std::string> list_tables() override;

  // Writes every row this store has queued (end of a connection). Safe to call more than once.
  void close();

  // Replays the journals left by a crash under the AIS folder. Returns the rows recovered.
  std::size_t recover_journals();
  // How queued rows join a table file: the upsert of metadata_boats, appends everywhere else.
  static MergePolicy merge_policy_for(const std::string& table_path);

  const std::string& ais_data_dir() const { return ais_dir_; }

  // The target table of a message type for a caller's table name ("race/ais_data_parsed").
  static std::string target_table(std::int64_t message_type, const std::string& table_name);
  static bool is_metadata_type(std::int64_t message_type);
  static bool is_position_type(std::int64_t message_type);

 private:
  std::string table_file(const std::string& table_name) const;
  bool recorded_elsewhere(const std::string& table_path) const;
  JournalOwnerProbe elsewhere() const {
    return [this](const std::string& t) { return recorded_elsewhere(t); };
  }

  std::string ais_dir_;
  std::string boat_dir_;
  WriteBehindAppender& appender_;
  QueuedFiles queued_;  // files this store queued rows for
};

}  // namespace skv
