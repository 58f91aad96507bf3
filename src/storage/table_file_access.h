#pragma once
// Reading and removing one table file the way every store must: under parquet_thread_lock(),
// after the rows a crash left in its journal and the rows still queued for it are in the file,
// so a reader misses nothing accepted before its call and a removal is never undone by a queued
// batch or a journal. The stores keep their own messages; these say only what happened.

#include <optional>
#include <string>

#include "core/record_table.h"
#include "storage/record_filter.h"
#include "storage/write_behind_appender.h"

namespace skv {

// The table's rows (filtered when filters are given and not empty), or nothing when the file
// does not exist. Throws std::runtime_error with the reader's reason when it cannot be read.
std::optional<RecordTable> read_table_up_to_date(WriteBehindAppender& appender, const std::string& path,
                                                 const MergePolicy& policy, const JournalOwnerProbe& elsewhere,
                                                 const std::optional<RecordFilters>& filters);

// Removes the file and forgets its journal; false when it does not exist. Throws what the file
// system throws.
bool remove_table_up_to_date(WriteBehindAppender& appender, const std::string& path, const MergePolicy& policy,
                             const JournalOwnerProbe& elsewhere);

}  // namespace skv
