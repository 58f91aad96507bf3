#pragma once
// The race recordings of decoded instrument data: one Parquet file per table under the boat data
// directory, or under the position data directory for data that carries the boat's position.
//
// Appends go through the write-behind appender (the listener threads never wait for a file
// rewrite); every reader first writes the queued rows of the files it reads, under
// parquet_thread_lock(), so it misses nothing accepted before its call.
//
// Journals left by a crash (table_journal.h) are replayed when a store is created (every table
// of both folders) and by every reader for what it reads, except those of a race that another
// live process is recording (its ".recording.lock" is held): they belong to that process.
//
// Threads: save_data on the listener threads, the readers on the GUI thread; any method may run
// on any thread. The store keeps no rows itself.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/path_manager_interface.h"
#include "storage/boat_data_storage_interface.h"
#include "storage/write_behind_appender.h"

namespace skv {

class ParquetBoatDataStorageImpl : public BoatDataStorageInterface {
 public:
  // Takes the boat and position data directories from the path manager now, and replays the
  // journals left by a crash under them. appender: the process-wide one unless given (tests).
  explicit ParquetBoatDataStorageImpl(const PathManagerInterface& path_manager, WriteBehindAppender* appender = nullptr);
  ~ParquetBoatDataStorageImpl() override;  // close()
  ParquetBoatDataStorageImpl(const ParquetBoatDataStorageImpl&) = delete;
  ParquetBoatDataStorageImpl& operator=(const ParquetBoatDataStorageImpl&) = delete;

  // "append": queued and true at once, unless the table is failing or the name is unsafe;
  // any other mode replaces the file now.
  bool save_data(const StorageData& data, const std::string& table_name, const std::string& mode = "append") override;
  // Appends one decoded record whose position test the caller has made already (position: it
  // goes under the position data directory), as save_data's "append" does.
  bool save_record(const Record& record, const std::string& table_name, bool position);
  std::optional<RecordTable> load_data(const std::string& table_name,
                                       const std::optional<RecordFilters>& filters = std::nullopt) override;
  bool delete_data(const std::string& table_name) override;
  std::optional<RecordTable> load_all_data_from_directory(
      const std::string& file_path, const std::optional<RecordFilters>& filters = std::nullopt,
      const std::vector<std::string>& columns = {}) override;
  // No filter; text_times applied; runs unless some file stores a source_file column itself.
  std::optional<SourcedRows> load_sourced_rows(const std::string& file_path, const ColumnSelection& selection) override;
  std::vector<std::string> list_tables() override;

  // Writes every row this store has queued (end of a connection). Safe to call more than once.
  void close();

  // Replays the journals left by a crash under both folders (see above). Returns the rows recovered.
  std::size_t recover_journals();

  const std::string& boat_data_dir() const { return boat_dir_; }
  const std::string& pos_data_dir() const { return pos_dir_; }

 private:
  std::string table_file(const std::string& dir, const std::string& table_name) const;
  // The shared end of save_data and save_record; throws what it cannot report itself.
  bool save_table(const RecordTable& table, const std::string& table_name, const std::string& mode, bool position);
  // Every file under the tree, joined in one table; source_file comes as runs (or as a column
  // where files store their own). source_position: where the column belongs among the others.
  std::optional<SourcedRows> read_tree(const std::string& file_path, const std::optional<RecordFilters>& filters,
                                       const ColumnSelection& selection, std::size_t& source_position);
  static void add_source_column(SourcedRows& rows, std::size_t position);
  bool recorded_elsewhere(const std::string& table_path) const;
  JournalOwnerProbe elsewhere() const {
    return [this](const std::string& t) { return recorded_elsewhere(t); };
  }

  std::string boat_dir_;
  std::string pos_dir_;
  WriteBehindAppender& appender_;
  QueuedFiles queued_;  // files this store queued rows for
};

// Table names are relative paths inside the store's directory: "" , absolute names and ".."
// parts are refused, so a race name can never reach files elsewhere. The reason, or nothing.
std::optional<std::string> table_name_problem(const std::string& table_name);

}  // namespace skv
