#include "storage/table_file_access.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "storage/parquet_io.h"
#include "storage/storage_locks.h"

namespace skv {

namespace fs = std::filesystem;

namespace {
void bring_up_to_date(WriteBehindAppender& appender, const std::string& path, const MergePolicy& policy,
                      const JournalOwnerProbe& elsewhere) {
  appender.recover_file(path, policy, elsewhere);
  appender.flush_file(path);
}
}  // namespace

std::optional<RecordTable> read_table_up_to_date(WriteBehindAppender& appender, const std::string& path,
                                                 const MergePolicy& policy, const JournalOwnerProbe& elsewhere,
                                                 const std::optional<RecordFilters>& filters) {
  std::lock_guard pl(parquet_thread_lock());
  bring_up_to_date(appender, path, policy, elsewhere);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  std::string err;
  auto table = read_parquet(path, &err);
  if (!table) throw std::runtime_error(err);
  if (filters && !filters->empty()) return apply_filters(*table, *filters);
  return table;
}

bool remove_table_up_to_date(WriteBehindAppender& appender, const std::string& path, const MergePolicy& policy,
                             const JournalOwnerProbe& elsewhere) {
  // Under the lock, after its queued rows: a write-behind batch must neither bring the file back
  // after its removal nor be lost from a table that is then said not to exist.
  std::lock_guard pl(parquet_thread_lock());
  bring_up_to_date(appender, path, policy, elsewhere);
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  fs::remove(path);
  appender.forget_file(path);  // and its journal, which would otherwise bring rows back
  return true;
}

}  // namespace skv
