#pragma once
// The polar store: the storage contract bound to the single polar file of the path manager,
// whatever table name it is given.
//
// Thread affinity: written from the GUI thread only (builds, imports), so it takes no Parquet
// store lock; readers on other threads see whole files because writes replace the file by rename.

#include <optional>
#include <string>

#include "config/path_manager_interface.h"
#include "storage/boat_data_storage_interface.h"

namespace skv {

class ParquetPolarDataStorageImpl : public BoatDataStorageInterface {
 public:
  // Resolves the polar data directory and file. A failure is printed as
  // "Error initializing ParquetPolarDataStorageImpl: {error}"; the store then works on no file.
  explicit ParquetPolarDataStorageImpl(const PathManagerInterface& path_manager);

  // mode "append" with an existing file adds the rows after the stored ones; any other mode
  // replaces the file. Console: "Error appending to existing file, overwriting instead: {error}",
  // "Error saving data: {error}".
  bool save_data(const StorageData& data, const std::string& table_name, const std::string& mode = "append") override;

  // The file's table, the filter conditions applied one after the other. Each condition is
  // (column, operator, value): "==", "!=", ">", ">=", "<", "<=" with a value; "in", "not in" with
  // a list; "contains" (the cell as text holds the value; empty cells never match); "between"
  // with a list of two (inclusive). A condition without column, operator or value is skipped, an
  // unknown operator ignored. Groups of conditions (the "or" form) keep a row when one group does.
  // Console: "Warning: File not found: {path}", "Error loading data: {error}".
  std::optional<RecordTable> load_data(const std::string& table_name,
                                       const std::optional<RecordFilters>& filters = std::nullopt) override;

  // Console: "Warning: File not found: {path}", "Successfully deleted {path}",
  // "Error deleting data: {error}".
  bool delete_data(const std::string& table_name) override;

  const std::string& file_path() const { return file_path_; }
  const std::string& data_dir() const { return data_dir_; }

 private:
  std::string data_dir_;
  std::string file_path_;
};

// The polar store's filter rules, on a table already read. Throws std::runtime_error for a
// condition naming a missing column or comparing values that cannot be ordered.
RecordTable apply_polar_filters(const RecordTable& table, const RecordFilters& filters);

}  // namespace skv
