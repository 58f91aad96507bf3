#include "storage/parquet_boat_data_storage_impl.h"

#include <filesystem>

#include "core/console.h"
#include "storage/boat_position.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

constexpr const char* kSaveError = "Error saving boat data to Parquet: ";

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void report_flush_failure(const FlushFailure& f) {
  if (f.kind == FlushFailure::Kind::WriteFailed) {
    console::print(kSaveError + f.error + " (" + std::to_string(f.rows) + " rows stay queued, retrying)");
    return;
  }
  WriteBehindAppender::default_report(f);
}

// Top directory first, then each subdirectory in listing order, each directory's files before
// its subdirectories. Unlistable directories are passed over; linked directories not entered.
void walk(const fs::path& dir, std::vector<fs::path>& files) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> subdirs;
  for (const auto& entry : it) {
    std::error_code e2;
    const bool is_dir = entry.is_directory(e2);
    if (is_dir) {
      if (!entry.is_symlink(e2)) subdirs.push_back(entry.path());
      continue;
    }
    const std::string name = entry.path().filename().string();
    if (ends_with(name, ".parquet") && !starts_with(name, ".tmp_")) files.push_back(entry.path());
  }
  for (const auto& d : subdirs) walk(d, files);
}

}  // namespace

std::optional<std::string> table_name_problem(const std::string& table_name) {
  if (table_name.empty()) return "the table name is empty";
  if (table_name.find('\0') != std::string::npos) return "the table name holds a NUL character";
  const fs::path p(table_name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
    return "the table name " + table_name + " is not a relative path";
  for (const auto& part : p)
    if (part == "..") return "the table name " + table_name + " leaves the data directory";
  return std::nullopt;
}

ParquetBoatDataStorageImpl::ParquetBoatDataStorageImpl(const PathManagerInterface& path_manager,
                                                       WriteBehindAppender* appender)
    : boat_dir_(path_manager.get_boat_data_dir()),
      pos_dir_(path_manager.get_pos_data_dir()),
      appender_(appender ? *appender : WriteBehindAppender::instance()) {}

ParquetBoatDataStorageImpl::~ParquetBoatDataStorageImpl() { close(); }

std::string ParquetBoatDataStorageImpl::table_file(const std::string& dir, const std::string& table_name) const {
  if (auto problem = table_name_problem(table_name)) throw std::invalid_argument(*problem);
  return (fs::path(dir) / (table_name + ".parquet")).string();
}

bool ParquetBoatDataStorageImpl::save_data(const StorageData& data, const std::string& table_name,
                                           const std::string& mode) {
  try {
    const RecordTable& table = data.table();
    bool position = false;
    try {
      position = has_boat_position(table);
    } catch (...) {
      position = false;
    }
    const std::string target = table_file(position ? pos_dir_ : boat_dir_, table_name);
    if (!queued_.contains(target)) fs::create_directories(fs::path(target).parent_path());
    std::string err;
    if (mode != "append") {
      if (!appender_.write_now(target, table, &err)) throw std::runtime_error(err);
      return true;
    }
    if (!appender_.submit(WriteBehindTarget{target, MergePolicy::append(), report_flush_failure}, table, &err)) {
      if (appender_.failing_reason(target)) {
        console::print("Error reading existing Parquet file: " + err);
        return false;
      }
      throw std::runtime_error(err);
    }
    queued_.add(target);
    return true;
  } catch (const std::exception& e) {
    console::print(kSaveError + std::string(e.what()));
  }
  return false;
}

std::optional<RecordTable> ParquetBoatDataStorageImpl::load_data(const std::string& table_name,
                                                                 const std::optional<RecordFilters>& filters) {
  try {
    const std::string path = table_file(boat_dir_, table_name);
    std::lock_guard pl(parquet_thread_lock());
    appender_.flush_file(path);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      console::print("Table " + table_name + " does not exist.");
      return std::nullopt;
    }
    std::string err;
    auto table = read_parquet(path, &err);
    if (!table) throw std::runtime_error(err);
    if (filters && !filters->empty()) return apply_filters(*table, *filters);
    return table;
  } catch (const std::exception& e) {
    console::print("Error loading boat data from Parquet: " + std::string(e.what()));
    console::print("Filters: " + describe_filters(filters));
  }
  return std::nullopt;
}

std::optional<RecordTable> ParquetBoatDataStorageImpl::load_all_data_from_directory(
    const std::string& file_path, const std::optional<RecordFilters>& filters, const std::vector<std::string>& columns) {
  try {
    std::error_code ec;
    if (!fs::exists(file_path, ec)) {
      console::print("Directory " + file_path + " does not exist.");
      return std::nullopt;
    }
    if (!fs::is_directory(file_path, ec)) {
      console::print("Path " + file_path + " is not a directory.");
      return std::nullopt;
    }
    std::lock_guard pl(parquet_thread_lock());
    appender_.flush_under(file_path);
    std::vector<fs::path> files;
    walk(file_path, files);
    if (files.empty()) {
      console::print("No parquet files found in directory (including subfolders): " + file_path);
      return std::nullopt;
    }
    // Read every file first and join them once: appending file by file regrows every column.
    std::vector<RecordTable> parts;
    bool any_rows = false;
    for (const auto& file : files) {
      std::string err;
      std::optional<RecordTable> t;
      try {
        t = columns.empty() ? read_parquet(file.string(), &err) : read_parquet_columns(file.string(), columns, &err);
        if (t && filters && !filters->empty()) t = apply_filters(*t, *filters);
      } catch (const std::exception& e) {
        t.reset();
        err = e.what();
      }
      if (!t) {
        console::print("Error reading file " + file.string() + ": " + err);
        continue;
      }
      if (t->empty()) continue;
      any_rows = true;
      t->add_column(Column::from_texts("source_file",
                                       std::vector<std::string>(t->num_rows(), file.parent_path().filename().string())));
      parts.push_back(std::move(*t));
    }
    if (!any_rows) {
      console::print("No valid data found in any parquet files");
      return std::nullopt;
    }
    std::optional<RecordTable> combined = RecordTable::concat_owned(std::move(parts));
    if (!combined || combined->empty()) {
      console::print("Combined data is empty");
      return std::nullopt;
    }
    return combined;
  } catch (const std::exception& e) {
    console::print("Error loading boat data from directory: " + std::string(e.what()));
    console::print("Filters: " + describe_filters(filters));
  }
  return std::nullopt;
}

bool ParquetBoatDataStorageImpl::delete_data(const std::string& table_name) {
  try {
    const std::string path = table_file(boat_dir_, table_name);
    // Under the lock, after its queued rows: a write-behind batch must neither bring the file
    // back after its removal nor be lost from a table that is then said not to exist.
    std::lock_guard pl(parquet_thread_lock());
    appender_.flush_file(path);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      console::print("Table " + table_name + " does not exist.");
      return false;
    }
    fs::remove(path);
    return true;
  } catch (const std::exception& e) {
    console::print("Error deleting Parquet file: " + std::string(e.what()));
  }
  return false;
}

std::vector<std::string> ParquetBoatDataStorageImpl::list_tables() {
  try {
    return parquet_table_names(boat_dir_);
  } catch (const std::exception& e) {
    console::print("Error listing Parquet files: " + std::string(e.what()));
  }
  return {};
}

void ParquetBoatDataStorageImpl::close() { queued_.flush(appender_); }

}  // namespace skv
