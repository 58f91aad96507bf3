/*
 * Stores race tables as Parquet files and reads them back. save_data and save_record both reach
 * save_table, which turns the table name into a path under the boat or the position directory. It
 * then either queues the rows on the write-behind appender ("append") or rewrites the file at
 * once. load_data and delete_data hand the path, the appender and a probe for races another
 * process records to shared up-to-date helpers. Directory readers go through read_tree, which
 * replays journals, flushes queued rows under the tree, walks it and joins every file with its
 * folder name as source. queued_ remembers each file this store queued, so close() can flush them.
 */
#include "storage/parquet_boat_data_storage_impl.h"

#include <algorithm>
#include <filesystem>

#include "core/console.h"
#include "storage/boat_position.h"
#include "storage/parquet_io.h"
#include "storage/table_file_access.h"
#include "storage/storage_locks.h"
#include "storage/table_journal.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

constexpr const char* kSaveError = "Error saving boat data to Parquet: ";
constexpr const char* kSourceFile = "source_file";

bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test comes first so that the subtraction cannot wrap around for a suffix longer than
  // the text.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// rfind starting at position 0 can only match at the very start, so "a.tmp_x" does not count as
// prefixed.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A failed write gets its own message that says the rows are kept for a retry; every other kind of
// failure goes to the appender's default report.
void report_flush_failure(const FlushFailure& f) {
  if (f.kind == FlushFailure::Kind::WriteFailed) {
    console::print(kSaveError + f.error + " (" + std::to_string(f.rows) + " rows stay queued, retrying)");
    return;
  }
  WriteBehindAppender::default_report(f);
}

// Top directory first, then each subdirectory in listing order, each directory's files before
// its subdirectories. Unlistable directories are passed over; links (to folders or to files) are
// not followed: a link in a race folder would read another race's rows as this race's.
void walk(const fs::path& dir, std::vector<fs::path>& files) {
  // The error_code forms keep an unreadable directory from throwing; it just adds no files.
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> subdirs;
  for (const auto& entry : it) {
    std::error_code e2;
    // The link test comes before is_directory because is_directory follows a link to its target.
    if (entry.is_symlink(e2)) continue;
    if (entry.is_directory(e2)) {
      subdirs.push_back(entry.path());
      continue;
    }
    const std::string name = entry.path().filename().string();
    // Names starting with ".tmp_" are left out, as parquet_table_names also does.
    if (ends_with(name, ".parquet") && !starts_with(name, ".tmp_")) files.push_back(entry.path());
  }
  // Recursing only after the loop is what puts a directory's own files ahead of its
  // subdirectories' files.
  for (const auto& d : subdirs) walk(d, files);
}

}  // namespace

// For example, "race1" and "2024/race1" pass, while "/race1" is refused as not relative and
// "a/../../x" is refused for leaving the directory.
std::optional<std::string> table_name_problem(const std::string& table_name) {
  if (table_name.empty()) return "the table name is empty";
  // A NUL would cut the name short at the operating system call, so it is refused before any path
  // is built.
  if (table_name.find('\0') != std::string::npos) return "the table name holds a NUL character";
  const fs::path p(table_name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
    return "the table name " + table_name + " is not a relative path";
  // Iterating a path yields its elements, so a ".." anywhere in the name is caught, not only a
  // leading one.
  for (const auto& part : p)
    if (part == "..") return "the table name " + table_name + " leaves the data directory";
  return std::nullopt;
}

// appender_ is a reference, so an appender passed in must outlive this store.
ParquetBoatDataStorageImpl::ParquetBoatDataStorageImpl(const PathManagerInterface& path_manager,
                                                       WriteBehindAppender* appender)
    : boat_dir_(path_manager.get_boat_data_dir()),
      pos_dir_(path_manager.get_pos_data_dir()),
      appender_(appender ? *appender : WriteBehindAppender::instance()) {
  // recover_journals catches its own exceptions, so a failed replay is printed and construction
  // still succeeds.
  recover_journals();
}

ParquetBoatDataStorageImpl::~ParquetBoatDataStorageImpl() { close(); }

bool ParquetBoatDataStorageImpl::recorded_elsewhere(const std::string& table_path) const {
  // A probe is built for each call from the two directories; nothing about other processes is
  // cached.
  return RaceLockProbe(boat_dir_, {boat_dir_, pos_dir_}).recorded_elsewhere(table_path);
}

std::size_t ParquetBoatDataStorageImpl::recover_journals() {
  std::size_t rows = 0;
  try {
    // Every replayed table is merged with the append policy, the same one save_table queues with.
    const auto append = [](const std::string&) { return MergePolicy::append(); };
    const auto elsewhere = [this](const std::string& t) { return recorded_elsewhere(t); };
    // An exception in the first directory skips the second; the rows counted so far are still
    // returned.
    for (const std::string& dir : {boat_dir_, pos_dir_}) rows += appender_.recover_under(dir, append, elsewhere);
  } catch (const std::exception& e) {
    console::print("Error replaying journals: " + std::string(e.what()));
  }
  return rows;
}

std::string ParquetBoatDataStorageImpl::table_file(const std::string& dir, const std::string& table_name) const {
  // Checking before the join makes an unsafe name throw invalid_argument, which every public
  // caller catches and prints. "race1" in "/d" becomes "/d/race1.parquet".
  if (auto problem = table_name_problem(table_name)) throw std::invalid_argument(*problem);
  return (fs::path(dir) / (table_name + ".parquet")).string();
}

bool ParquetBoatDataStorageImpl::save_data(const StorageData& data, const std::string& table_name,
                                           const std::string& mode) {
  try {
    const RecordTable& table = data.table();
    bool position = false;
    try {
      // A table the position test cannot judge is stored as plain boat data, under boat_dir_.
      position = has_boat_position(table);
    } catch (...) {
      position = false;
    }
    return save_table(table, table_name, mode, position);
  } catch (const std::exception& e) {
    console::print(kSaveError + std::string(e.what()));
  }
  return false;
}

bool ParquetBoatDataStorageImpl::save_record(const Record& record, const std::string& table_name, bool position) {
  try {
    return save_table(RecordTable::from_record(record), table_name, "append", position);
  } catch (const std::exception& e) {
    console::print(kSaveError + std::string(e.what()));
  }
  return false;
}

bool ParquetBoatDataStorageImpl::save_table(const RecordTable& table, const std::string& table_name,
                                            const std::string& mode, bool position) {
  // position picks the folder only; the table name is checked and joined the same way for both.
  const std::string target = table_file(position ? pos_dir_ : boat_dir_, table_name);
  // The directory is created only for a target not yet queued by this store, so repeated appends
  // skip the filesystem call.
  if (!queued_.contains(target)) fs::create_directories(fs::path(target).parent_path());
  std::string err;
  // Any mode other than "append" writes synchronously; a failure is thrown with the appender's
  // text and printed by the caller.
  if (mode != "append") {
    if (!appender_.write_now(target, table, &err)) throw std::runtime_error(err);
    return true;
  }
  if (!appender_.submit(WriteBehindTarget{target, MergePolicy::append(), report_flush_failure}, table, &err)) {
    // A target the appender already marks as failing is reported and answered false without
    // throwing; any other refusal throws.
    if (appender_.failing_reason(target)) {
      console::print("Error reading existing Parquet file: " + err);
      return false;
    }
    throw std::runtime_error(err);
  }
  // Recorded only after a successful submit, so close() flushes only files that really hold queued
  // rows.
  queued_.add(target);
  return true;
}

std::optional<RecordTable> ParquetBoatDataStorageImpl::load_data(const std::string& table_name,
                                                                 const std::optional<RecordFilters>& filters) {
  try {
    const std::string path = table_file(boat_dir_, table_name);
    // No table comes back when the file does not exist; that case is printed as a missing table.
    auto table = read_table_up_to_date(appender_, path, MergePolicy::append(), elsewhere(), filters);
    if (!table) console::print("Table " + table_name + " does not exist.");
    return table;
  } catch (const std::exception& e) {
    console::print("Error loading boat data from Parquet: " + std::string(e.what()));
    console::print("Filters: " + describe_filters(filters));
  }
  return std::nullopt;
}

std::optional<SourcedRows> ParquetBoatDataStorageImpl::read_tree(const std::string& file_path,
                                                                  const std::optional<RecordFilters>& filters,
                                                                  const ColumnSelection& selection,
                                                                  std::size_t& source_position) {
  std::error_code ec;
  if (!fs::exists(file_path, ec)) {
    console::print("Directory " + file_path + " does not exist.");
    return std::nullopt;
  }
  if (!fs::is_directory(file_path, ec)) {
    console::print("Path " + file_path + " is not a directory.");
    return std::nullopt;
  }
  // The lock is held through replay, flush and every file read, so queued rows cannot land halfway
  // through the walk.
  std::lock_guard pl(parquet_thread_lock());
  // Replaying and then flushing first puts every row accepted before this call into the files the
  // walk will read.
  appender_.recover_under(
      file_path, [](const std::string&) { return MergePolicy::append(); },
      [this](const std::string& t) { return recorded_elsewhere(t); });
  appender_.flush_under(file_path);
  std::vector<fs::path> files;
  walk(file_path, files);
  if (files.empty()) {
    console::print("No parquet files found in directory (including subfolders): " + file_path);
    return std::nullopt;
  }
  // Each file is appended to the result as soon as it is read, into room reserved for every
  // stored row: keeping all the files' tables until one final join would touch twice the memory,
  // and fresh memory is what a history of a million rows costs most.
  std::vector<std::optional<std::size_t>> counts;
  // Footer counts are read up front to size one reservation for the joined table. An unknown count
  // adds 0 to total and is passed on as unknown, so that file's read counts for itself.
  counts.reserve(files.size());
  std::size_t total = 0;
  for (const auto& file : files) {
    counts.push_back(parquet_row_count(file.string()));
    total += counts.back().value_or(0);
  }
  SourcedRows out;
  out.converted = true;
  bool any_rows = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    std::string err;
    std::optional<RecordTable> t;
    try {
      // Filters are applied per file, after reading, so only the kept rows are appended.
      t = read_parquet_columns(file.string(), selection, &err, counts[i]);
      if (t && filters && !filters->empty()) t = apply_filters(*t, *filters);
    } catch (const std::exception& e) {
      t.reset();
      err = e.what();
    }
    if (!t) {
      // An unreadable file is reported and skipped; the rest of the tree is still read.
      console::print("Error reading file " + file.string() + ": " + err);
      continue;
    }
    // An empty file adds neither rows nor a run.
    if (t->empty()) continue;
    // The source is the name of the file's folder: "root/race_a/x.parquet" gives "race_a", and a
    // file directly in the tree gives the tree folder's own name.
    const std::string source = file.parent_path().filename().string();
    const std::size_t n = t->num_rows();
    // Only the first file with rows sets source_position: the index of its own source_file column,
    // or one past its last column.
    if (!any_rows) {
      const int own = t->column_index(kSourceFile);
      source_position = own >= 0 ? static_cast<std::size_t>(own) : t->num_columns();
    }
    // A file that stores a source_file column of its own: the folder's name replaces it, as
    // for every other file.
    if (t->has_column(kSourceFile)) t->add_column(Column::from_texts(kSourceFile, std::vector<std::string>(n, source)));
    if (!any_rows) {
      out.table = std::move(*t);
      // max(total, n) keeps the reservation big enough for the first table even when unknown
      // footer counts left total too small.
      out.table.reserve(std::max(total, n));
    } else {
      out.table.append(std::move(*t));
    }
    any_rows = true;
    // Consecutive files of one folder merge into one run: files of 10 and 5 rows in race_a give
    // {race_a, 15}.
    if (!out.runs.empty() && out.runs.back().source == source) {
      out.runs.back().rows += n;
    } else {
      out.runs.push_back({source, n});
    }
  }
  // Reached when every file failed to read, was empty or lost all its rows to the filters.
  if (!any_rows) {
    console::print("No valid data found in any parquet files");
    return std::nullopt;
  }
  if (out.table.empty()) {
    console::print("Combined data is empty");
    return std::nullopt;
  }
  return out;
}

void ParquetBoatDataStorageImpl::add_source_column(SourcedRows& rows, std::size_t position) {
  // Runs are expanded into one name per row; their row counts add up to the table's rows.
  std::vector<std::string> names;
  names.reserve(rows.table.num_rows());
  for (const auto& run : rows.runs) names.insert(names.end(), run.rows, run.source);
  auto& cols = rows.table.columns();
  // An existing source_file column is removed first, so the table ends with exactly one.
  if (const int own = rows.table.column_index(kSourceFile); own >= 0) cols.erase(cols.begin() + own);
  // The position is clamped because the erase may have left fewer columns: position 3 with 3
  // columns left puts the column last.
  cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(std::min(position, cols.size())),
              Column::from_texts(kSourceFile, std::move(names)));
  // Runs are cleared because the column now carries the same information.
  rows.runs.clear();
}

std::optional<RecordTable> ParquetBoatDataStorageImpl::load_all_data_from_directory(
    const std::string& file_path, const std::optional<RecordFilters>& filters, const std::vector<std::string>& columns) {
  try {
    std::size_t position = 0;
    auto rows = read_tree(file_path, filters, ColumnSelection{columns, {}, {}}, position);
    if (!rows) return std::nullopt;
    // This reader always turns the runs into a real source_file column.
    add_source_column(*rows, position);
    return std::move(rows->table);
  } catch (const std::exception& e) {
    console::print("Error loading boat data from directory: " + std::string(e.what()));
    console::print("Filters: " + describe_filters(filters));
  }
  return std::nullopt;
}

std::optional<SourcedRows> ParquetBoatDataStorageImpl::load_sourced_rows(const std::string& file_path,
                                                                         const ColumnSelection& selection) {
  try {
    std::size_t position = 0;
    // No filters are passed, so every stored row of every file is returned.
    auto rows = read_tree(file_path, std::nullopt, selection, position);
    // Runs cannot stand for a column some file stores itself.
    if (rows && rows->table.has_column(kSourceFile)) add_source_column(*rows, position);
    return rows;
  } catch (const std::exception& e) {
    console::print("Error loading boat data from directory: " + std::string(e.what()));
    console::print("Filters: " + describe_filters(std::nullopt));
  }
  return std::nullopt;
}

bool ParquetBoatDataStorageImpl::delete_data(const std::string& table_name) {
  try {
    const std::string path = table_file(boat_dir_, table_name);
    // A false result here means there was no such file; errors arrive as exceptions.
    if (remove_table_up_to_date(appender_, path, MergePolicy::append(), elsewhere())) return true;
    console::print("Table " + table_name + " does not exist.");
    return false;
  } catch (const std::exception& e) {
    console::print("Error deleting Parquet file: " + std::string(e.what()));
  }
  return false;
}

std::vector<std::string> ParquetBoatDataStorageImpl::list_tables() {
  try {
    // Only boat_dir_ is listed; tables under the position directory are not included.
    return parquet_table_names(boat_dir_);
  } catch (const std::exception& e) {
    console::print("Error listing Parquet files: " + std::string(e.what()));
  }
  return {};
}

// The destructor calls this too, so queued rows are written when the store goes away.
void ParquetBoatDataStorageImpl::close() { queued_.flush(appender_); }

}  // namespace skv
