/*
 * Builds the merge policy for vessel static data. Before the standard upsert on mmsi runs, each
 * pending row has its null or missing cells filled from the latest row with the same mmsi. Stored
 * rows seed that lookup. A segment's rows join it only after that segment ends, so rows fill only
 * from stored rows or from earlier segments.
 */
#include "ais/ais_metadata_merge.h"

#include <string>
#include <unordered_map>

namespace skv {
namespace {

constexpr const char* kKey = "mmsi";

// Fills the null or missing cells of each new row from the vessel's latest earlier row (in the
// file or in an earlier submission).
PendingRows fill_from_stored(const RecordTable& existing, const PendingRows& pending) {
  const Column* stored_keys = existing.column(kKey);
  const Column* new_keys = pending.rows.column(kKey);
  if (!new_keys) return pending;

  std::unordered_map<std::string, Record> latest;
  if (stored_keys)
    for (std::size_t i = 0; i < existing.num_rows(); ++i)
      if (!stored_keys->is_null(i)) latest[stored_keys->get(i).to_string()] = existing.row(i);

  const std::size_t n = pending.rows.num_rows();
  std::vector<Record> rows;
  rows.reserve(n);
  bool changed = false;
  for (std::size_t s = 0; s < pending.segment_starts.size(); ++s) {
    const std::size_t from = pending.segment_starts[s];
    // Segment s runs from its own start to the next start, and the last segment runs to the row
    // count; for example, starts {0,3} over 5 rows give rows 0..2 and 3..4.
    const std::size_t to = s + 1 < pending.segment_starts.size() ? pending.segment_starts[s + 1] : n;
    std::unordered_map<std::string, Record> segment_latest;
    for (std::size_t i = from; i < to && i < n; ++i) {
      Record row = pending.rows.row(i);
      if (!new_keys->is_null(i)) {
        const std::string key = new_keys->get(i).to_string();
        if (auto it = latest.find(key); it != latest.end()) {
          for (const auto& [name, value] : it->second) {
            if (value.is_null()) continue;
            Value* mine = row.find(name);
            if (mine && !mine->is_null()) continue;
            row.set(name, value);
            changed = true;
          }
        }
        segment_latest[key] = row;
      }
      rows.push_back(std::move(row));
    }
    // Later submissions build on this one's rows.
    for (auto& [key, row] : segment_latest) latest[key] = std::move(row);
  }
  // When nothing was filled, the pending rows are returned as they are and the table is not
  // rebuilt.
  if (!changed) return pending;
  PendingRows filled;
  filled.rows = RecordTable::from_records(rows);
  filled.segment_starts = pending.segment_starts;
  return filled;
}

}  // namespace

MergePolicy metadata_upsert_policy() {
  return MergePolicy::custom([upsert = MergePolicy::upsert(kKey)](RecordTable existing, const PendingRows& pending) {
    PendingRows filled = fill_from_stored(existing, pending);
    return upsert.merge(std::move(existing), filled);
  });
}

}  // namespace skv
