/*
 * Stores AIS message tables as Parquet files under the AIS data directory, routing each batch by
 * the message_type of its first row. Metadata and position batches go to metadata_boats or
 * position_boats beside the named table and are queued on the write-behind appender, with metadata
 * upserted and positions appended. Other types go to the named table and are written at once
 * unless the mode is "append". The constructor replays pending journals first; reads and deletes
 * go through the appender so that queued rows take part, and close flushes the targets this
 * instance queued. Failures are logged and returned as false or nothing.
 */
#include "ais/parquet_ais_boat_data_storage_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "ais/ais_metadata_merge.h"
#include "core/logging_setup.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "storage/table_file_access.h"
#include "storage/storage_locks.h"
#include "storage/table_journal.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Membership in these lists decides a batch's kind and target file; a type in neither list is
// generic.
constexpr std::int64_t kMetadataTypes[] = {5, 24};
constexpr std::int64_t kPositionTypes[] = {1, 2, 3, 18, 19, 27};

std::shared_ptr<spdlog::logger> logger() { return get_logger("utils.implementations.parquet_ais_boat_data_storage_impl"); }

enum class Kind { Metadata, Position, Generic };

// The log lines of each kind of target: a failed merge, and a save that failed around it.
const char* merge_error(Kind k) {
  switch (k) {
    case Kind::Metadata: return "Error performing upsert on metadata: {}";
    case Kind::Position: return "Error appending to position data: {}";
    case Kind::Generic: break;
  }
  return "Error appending to generic data: {}";
}

void log_save_error(Kind k, const std::string& error) {
  switch (k) {
    case Kind::Metadata: logger()->error("Error saving metadata: {}", error); return;
    case Kind::Position: logger()->error("Error saving position data: {}", error); return;
    case Kind::Generic: logger()->error("Error saving generic data: {}", error); return;
  }
}

void report(Kind k, const FlushFailure& f) {
  using K = FlushFailure::Kind;
  // Merge failures get the kind's merge text; write, aside and unwritten failures get its save
  // text. Every failure is then passed to the appender's default report as well.
  if (f.kind == K::MergeFailed) logger()->error(fmt::runtime(merge_error(k)), f.error);
  if (f.kind == K::WriteFailed || f.kind == K::AsideFailed || f.kind == K::Unwritten) log_save_error(k, f.error);
  WriteBehindAppender::default_report(f);
}

// The message type as an integer, the way a loose reader would take it: integers, reals without
// fraction loss beyond truncation, booleans, and texts of digits.
std::optional<std::int64_t> message_type_of(const Value& v) {
  // Booleans count as 1 or 0, and reals within ±9e18 are cut toward zero, so 18.9 gives 18. Texts
  // are trimmed of spaces only, so " 18 " gives 18 while "18.0" gives nothing.
  switch (v.kind()) {
    case ValueKind::Int: return v.as_int();
    case ValueKind::Bool: return v.as_bool() ? 1 : 0;
    case ValueKind::Double: {
      const double d = v.as_double();
      if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    case ValueKind::Text: {
      std::string_view s = v.as_text();
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      std::int64_t out = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
      if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
      return out;
    }
    default: return std::nullopt;
  }
}

// A null is shown as "None", so the log reads "Invalid message_type: None".
std::string shown(const Value& v) { return v.is_null() ? "None" : v.to_string(); }

}  // namespace

bool ParquetAISBoatDataStorageImpl::is_metadata_type(std::int64_t t) {
  return std::find(std::begin(kMetadataTypes), std::end(kMetadataTypes), t) != std::end(kMetadataTypes);
}

bool ParquetAISBoatDataStorageImpl::is_position_type(std::int64_t t) {
  return std::find(std::begin(kPositionTypes), std::end(kPositionTypes), t) != std::end(kPositionTypes);
}

std::string ParquetAISBoatDataStorageImpl::target_table(std::int64_t message_type, const std::string& table_name) {
  // For metadata and position types, only the folder of table_name is kept and backslashes are
  // treated as slashes. With type 1, "race\x" gives "race/position_boats", and "x" with no folder
  // gives "position_boats". Other types keep the given name, or "other_ais_data" when it is empty.
  if (!is_metadata_type(message_type) && !is_position_type(message_type))
    return table_name.empty() ? "other_ais_data" : table_name;
  std::string name = table_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  const char* file = is_metadata_type(message_type) ? "metadata_boats" : "position_boats";
  return folder.empty() ? file : folder + "/" + file;
}

ParquetAISBoatDataStorageImpl::ParquetAISBoatDataStorageImpl(const PathManagerInterface& path_manager,
                                                             WriteBehindAppender* appender)
    : ParquetAISBoatDataStorageImpl(path_manager.get_ais_data_dir(), appender, path_manager.get_boat_data_dir()) {}

ParquetAISBoatDataStorageImpl::ParquetAISBoatDataStorageImpl(std::string ais_data_dir, WriteBehindAppender* appender,
                                                             std::string boat_data_dir)
    : ais_dir_(std::move(ais_data_dir)),
      boat_dir_(std::move(boat_data_dir)),
      appender_(appender ? *appender : WriteBehindAppender::instance()) {
  // Journals are replayed before any save or load, with the same merge policy per file that saves
  // use; a failure is logged, so construction does not throw from it.
  recover_journals();
}

MergePolicy ParquetAISBoatDataStorageImpl::merge_policy_for(const std::string& table_path) {
  // Decided by the file name alone, so metadata_boats.parquet in any race folder is upserted and
  // every other file is appended, matching the choice in save_data.
  return fs::path(table_path).filename() == "metadata_boats.parquet" ? metadata_upsert_policy() : MergePolicy::append();
}

bool ParquetAISBoatDataStorageImpl::recorded_elsewhere(const std::string& table_path) const {
  // A fresh RaceLockProbe is built on every call, over the boat data directory with the AIS
  // directory.
  return RaceLockProbe(boat_dir_, {ais_dir_}).recorded_elsewhere(table_path);
}

std::size_t ParquetAISBoatDataStorageImpl::recover_journals() {
  try {
    return appender_.recover_under(ais_dir_, merge_policy_for,
                                   [this](const std::string& t) { return recorded_elsewhere(t); });
  } catch (const std::exception& e) {
    logger()->error("Error replaying journals: {}", e.what());
  }
  return 0;
}

ParquetAISBoatDataStorageImpl::~ParquetAISBoatDataStorageImpl() { close(); }

std::string ParquetAISBoatDataStorageImpl::table_file(const std::string& table_name) const {
  // Race names are typed by the user: a table name must stay inside the AIS data directory.
  if (auto problem = table_name_problem(table_name)) throw std::invalid_argument(*problem);
  return (fs::path(ais_dir_) / (table_name + ".parquet")).string();
}

bool ParquetAISBoatDataStorageImpl::save_data(const StorageData& data, const std::string& table_name,
                                              const std::string& mode) {
  Kind kind = Kind::Generic;
  try {
    const RecordTable& table = data.table();
    // An empty batch counts as saved without touching any file.
    if (table.empty()) return true;
    const Column* type_col = table.column("message_type");
    if (!type_col) {
      logger()->error("'message_type' column not found in data");
      return false;
    }
    // Only the first row's type is read, so a batch mixing types goes entirely to that row's
    // target.
    const Value first = type_col->get(0);
    const auto type = message_type_of(first);
    if (!type) {
      logger()->error("Invalid message_type: {}", shown(first));
      return false;
    }
    kind = is_metadata_type(*type) ? Kind::Metadata : is_position_type(*type) ? Kind::Position : Kind::Generic;
    if (kind == Kind::Metadata && !table.has_column("mmsi")) {
      logger()->error("'mmsi' column not found in metadata");
      return false;
    }

    const std::string target = table_file(target_table(*type, table_name));
    // The race folder is created here because target_table can put the file in a subfolder.
    fs::create_directories(fs::path(target).parent_path());
    std::string err;
    // A generic batch not in append mode bypasses the queue; every other batch is queued below.
    if (kind == Kind::Generic && mode != "append") {
      if (!appender_.write_now(target, table, &err)) throw std::runtime_error(err);
      return true;
    }
    const MergePolicy policy = kind == Kind::Metadata ? metadata_upsert_policy() : MergePolicy::append();
    // The callback captures kind, so failures found at a later flush are logged with this batch's
    // messages.
    if (!appender_.submit(WriteBehindTarget{target, policy, [kind](const FlushFailure& f) { report(kind, f); }}, table,
                          &err)) {
      // For a target already failing, the merge message is logged here and the catch below adds
      // the save message.
      if (appender_.failing_reason(target)) logger()->error(fmt::runtime(merge_error(kind)), err);
      throw std::runtime_error(err);
    }
    // Remembering the target lets close flush exactly what this instance queued.
    queued_.add(target);
    return true;
  } catch (const std::exception& e) {
    log_save_error(kind, e.what());
  } catch (...) {
    logger()->error("Error saving AIS boat data");
  }
  return false;
}

std::optional<RecordTable> ParquetAISBoatDataStorageImpl::load_data(const std::string& table_name,
                                                                    const std::optional<RecordFilters>& filters) {
  try {
    const std::string path = table_file(table_name);
    // read_table_up_to_date returns nothing when the file does not exist; the branch below only
    // explains that in the debug log.
    auto table = read_table_up_to_date(appender_, path, merge_policy_for(path), elsewhere(), filters);
    if (table) return table;
    std::error_code ec;
    {
      const fs::path folder = fs::path(path).parent_path();
      if (fs::is_directory(folder, ec)) {
        std::string contents;
        // A listing error stops the loop through ec, leaving the list of names partial rather than
        // throwing.
        for (const auto& entry : fs::directory_iterator(folder, ec))
          contents += (contents.empty() ? "" : ", ") + entry.path().filename().string();
        logger()->debug("AIS table file not found: {} (folder {} holds: [{}])", path, folder.string(), contents);
      } else {
        logger()->debug("AIS table file not found: {}", path);
      }
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    logger()->error("ERROR loading boat data from Parquet: {} | table={} | filters={}", e.what(), table_name,
                    describe_filters(filters));
  }
  return std::nullopt;
}

bool ParquetAISBoatDataStorageImpl::delete_data(const std::string& table_name) {
  try {
    const std::string path = table_file(table_name);
    // remove_table_up_to_date reports false when there was no table to remove.
    if (remove_table_up_to_date(appender_, path, merge_policy_for(path), elsewhere())) return true;
    logger()->info("Table {} does not exist.", table_name);
    return false;
  } catch (const std::exception& e) {
    logger()->error("Error deleting Parquet file: {}", e.what());
  }
  return false;
}

std::vector<std::string> ParquetAISBoatDataStorageImpl::list_tables() {
  try {
    return parquet_table_names(ais_dir_);
  } catch (const std::exception& e) {
    logger()->error("Error listing Parquet files: {}", e.what());
  }
  return {};
}

// Also run by the destructor, so queued rows of this instance are flushed before it goes away.
void ParquetAISBoatDataStorageImpl::close() { queued_.flush(appender_); }

}  // namespace skv
