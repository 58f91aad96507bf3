#pragma once
// The storage contract of the boat, AIS and polar stores: a Record or a RecordTable saved into a
// named table, read back, deleted.

#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "core/record_table.h"
#include "storage/column_selection.h"
#include "storage/record_filter.h"

namespace skv {

// What save_data takes: a Record (stored as a one-row table) or a RecordTable, without copying
// the table. Lives only for the call; not copyable.
class StorageData {
 public:
  StorageData(const RecordTable& table) : table_(&table) {}  // NOLINT: implicit by design
  StorageData(const Record& record) : owned_(RecordTable::from_record(record)), record_(true) {}  // NOLINT
  StorageData(const StorageData&) = delete;
  StorageData& operator=(const StorageData&) = delete;

  const RecordTable& table() const { return owned_ ? *owned_ : *table_; }
  bool is_record() const { return record_; }

 private:
  std::optional<RecordTable> owned_;
  const RecordTable* table_ = nullptr;
  bool record_ = false;
};

// Rows read from a directory tree, with the folder each run of them came from in place of a
// source_file column of one text per row.
struct SourcedRows {
  struct Run {
    std::string source;  // what source_file would hold: the name of the file's folder
    std::size_t rows = 0;
  };
  RecordTable table;
  // Consecutive runs covering every row in order. Empty: the table has a source_file column.
  std::vector<Run> runs;
  // The selection's text_times and text_matches were applied (else the columns are as stored).
  bool converted = false;
};

class BoatDataStorageInterface {
 public:
  virtual ~BoatDataStorageInterface() = default;

  // mode "append" adds the rows after the table's rows; any other mode replaces the table.
  virtual bool save_data(const StorageData& data, const std::string& table_name, const std::string& mode = "append") = 0;
  // Nothing when the table does not exist or cannot be read (the reason is printed).
  virtual std::optional<RecordTable> load_data(const std::string& table_name,
                                               const std::optional<RecordFilters>& filters = std::nullopt) = 0;
  virtual bool delete_data(const std::string& table_name) = 0;

  // Every table under a directory tree, with a source_file column. Stores that are bound to one
  // file do not offer it: nothing.
  // columns: only these (when the files hold them); empty means every column.
  virtual std::optional<RecordTable> load_all_data_from_directory(
      const std::string& file_path, const std::optional<RecordFilters>& filters = std::nullopt,
      const std::vector<std::string>& columns = {}) {
    (void)file_path;
    (void)filters;
    (void)columns;
    return std::nullopt;
  }
  // What load_all_data_from_directory(file_path, no filter, selection.columns) reads, for a bulk
  // reader. Stores that can, give the runs instead of the column and apply the conversions.
  virtual std::optional<SourcedRows> load_sourced_rows(const std::string& file_path, const ColumnSelection& selection) {
    auto table = load_all_data_from_directory(file_path, std::nullopt, selection.columns);
    if (!table) return std::nullopt;
    return SourcedRows{std::move(*table), {}, false};
  }
  // Names of the tables lying directly in the store's directory.
  virtual std::vector<std::string> list_tables() { return {}; }
};

}  // namespace skv
