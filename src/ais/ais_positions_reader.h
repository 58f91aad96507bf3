#pragma once
// Reads of a race's position_boats table for the AIS tabs.
//
// A long race holds millions of position reports and the tabs refresh on every check-box
// change, so these readers never load the table. The per-file summary of AisPositionsCache
// (latest report per MMSI, MMSIs heard) is built inside the engine once and then follows the
// file's growth by scanning only the rows added since; the few rows shown are read by position
// and kept. Each reader returns what the whole-table algorithm returns on the whole table.
//
// A report accepted before the call is seen: the rows the write-behind appender still holds
// for the file are read from its queue (under parquet_thread_lock()), so a refresh never waits
// for the file's rewrite. Files the cache does not summarise (columns of other types, written
// by other programs) and queues that would not simply be appended are read the whole-table way
// after the queued rows were written, as before.
//
// A missing file (or one without the columns a reader needs) gives an empty result; a file
// that cannot be read throws std::runtime_error with the reason. GUI thread in the program;
// any thread may call them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ais/ais_inventory_interface.h"
#include "ais/ais_positions_table.h"
#include "core/local_time.h"
#include "core/record.h"

namespace skv {

class WriteBehindAppender;

// The rows of the AIS positions table: exactly build_ais_position_rows(recorded_ids, inventory,
// <the whole table>, now). Reads nothing when no vessel is followed.
std::vector<AisPositionRow> load_ais_position_rows(const std::string& position_boats_path,
                                                   const std::vector<std::string>& recorded_ids,
                                                   const AISInventoryInterface& inventory, Timestamp now);
// The same with the appender to flush (tests; the program's is WriteBehindAppender::instance()).
std::vector<AisPositionRow> load_ais_position_rows(const std::string& position_boats_path,
                                                   const std::vector<std::string>& recorded_ids,
                                                   const AISInventoryInterface& inventory, Timestamp now,
                                                   WriteBehindAppender& appender);

// For the recorded list: per MMSI asked for that has rows, its most recent row by datetime_log
// compared as text (the first in file order among equal texts), with the columns datetime_log,
// second and timestamp where the table has them. Rows without datetime_log are not candidates.
// Nothing when the file is missing or holds no rows; throws std::runtime_error when the file
// cannot be read or has no datetime_log or mmsi column.
std::optional<std::map<std::int64_t, Record>> load_latest_reports_by_text(const std::string& position_boats_path,
                                                                          const std::vector<std::int64_t>& mmsis,
                                                                          WriteBehindAppender* appender = nullptr);

// For the "AIS Around Us" list: every distinct MMSI of the table, as text, in order of first
// appearance (whole-valued reals as integers; nulls skipped). Nothing when the file is missing
// or holds no rows; throws std::runtime_error when it cannot be read.
std::optional<std::vector<std::string>> load_mmsis_heard(const std::string& position_boats_path,
                                                         WriteBehindAppender* appender = nullptr);

}  // namespace skv
