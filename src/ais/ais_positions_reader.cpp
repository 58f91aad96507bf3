#include "ais/ais_positions_reader.h"

#include <duckdb.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "ais/ais_positions_cache.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "core/text.h"
#include "storage/duckdb_handle.h"
#include "storage/duckdb_types.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// A reader sees every row recorded: a journal left by a crash is replayed first (not one a live
// recorder holds). Under parquet_thread_lock().
void recover_crashed_journal(WriteBehindAppender& appender, const std::string& path) {
  appender.recover_file(path, ParquetAISBoatDataStorageImpl::merge_policy_for(path));
}


using ddb::DuckChunk;
using ddb::DuckConnection;
using ddb::DuckResult;
using namespace position_scan;

// The columns the positions table shows or needs, under both of their names.
const std::vector<std::string> kShownColumns = {"mmsi",    "datetime_log", "second",       "speed",
                                                "sog",     "course",       "cog",          "heading",
                                                "true_heading", "latitude", "longitude"};
const std::vector<std::string> kFreshnessColumns = {"datetime_log", "second", "timestamp"};

RecordTable read_rows_or_throw(const std::string& path, const std::vector<std::string>& columns,
                               const std::vector<std::uint64_t>& positions) {
  std::string err;
  auto table = read_parquet_rows(path, columns, positions, &err);
  if (!table) throw std::runtime_error(err);
  return std::move(*table);
}

// The whole-table algorithm on the shown columns only: for tables whose MMSI or time columns
// have types the engine-side choice does not reproduce exactly.
std::vector<AisPositionRow> rows_from_projection(const std::string& path, const std::vector<std::string>& columns,
                                                 const std::vector<std::string>& recorded_ids,
                                                 const AISInventoryInterface& inventory, Timestamp now) {
  std::string err;
  auto table = read_parquet_columns(path, columns, &err);
  if (!table) throw std::runtime_error(err);
  return build_ais_position_rows(recorded_ids, inventory, &*table, now);
}

// For each (MMSI, time text) asked, the first row in file order holding both. The range on the
// time column lets the engine skip every row group whose times lie outside it (the latest
// reports sit at the end of the file), so this costs a few row groups, not the table.
std::map<std::int64_t, std::uint64_t> first_rows_with(DuckConnection& con, const std::string& source,
                                                      const std::string& m, const std::string& t,
                                                      const std::map<std::int64_t, std::string>& wanted) {
  std::map<std::int64_t, std::uint64_t> rows;
  if (wanted.empty()) return rows;
  std::string low = wanted.begin()->second, high = low;
  std::vector<std::int64_t> mmsis;
  for (const auto& [mmsi, text] : wanted) {
    low = std::min(low, text);
    high = std::max(high, text);
    mmsis.push_back(mmsi);
  }
  idx_t next = 4;
  const std::string in_mmsis = placeholders(mmsis.size(), next);
  const idx_t first_text = next;
  const std::string in_texts = placeholders(wanted.size(), next);
  const std::string sql = "SELECT m, t, min(r) FROM (SELECT file_row_number AS r, " + m + " AS m, " + t +
                          " AS t FROM read_parquet(?, file_row_number = true) WHERE " + t + " >= ? AND " + t +
                          " <= ? AND " + m + " IN (" + in_mmsis + ") AND " + t + " IN (" + in_texts +
                          ")) GROUP BY m, t";
  auto stmt = con.prepare(sql);
  stmt.bind_text(1, source);
  stmt.bind_text(2, low);
  stmt.bind_text(3, high);
  bind_mmsis(stmt, 4, mmsis);
  idx_t i = first_text;
  for (const auto& entry : wanted) stmt.bind_text(i++, entry.second);
  DuckResult res;
  stmt.execute(res);
  while (DuckChunk chunk = ddb::fetch_chunk(res)) {
    auto* texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(1)));
    for (idx_t k = 0; k < chunk.size(); ++k) {
      const std::int64_t mmsi = int_at(chunk.vector(0), k);
      const auto it = wanted.find(mmsi);
      if (it != wanted.end() && it->second == text_of(texts[k]))
        rows[mmsi] = static_cast<std::uint64_t>(int_at(chunk.vector(2), k));
    }
  }
  return rows;
}

// ---- The whole-table ways, for files the cache does not summarise -------------------------
// Each is called under parquet_thread_lock() after the file's queued rows were written.

std::vector<AisPositionRow> whole_position_rows(const std::string& path, const std::vector<std::string>& recorded_ids,
                                                const AISInventoryInterface& inventory, Timestamp now,
                                                const std::vector<std::int64_t>& mmsis) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};

  try {
    DuckConnection con;
    const std::string source = source_of(path);
    const Schema schema = read_schema(con, source);
    if (!schema.has("mmsi") || !schema.has("datetime_log")) return {};
    const std::vector<std::string> columns = schema.present(kShownColumns);

    const MmsiKind kind = mmsi_kind(schema.type_of("mmsi"));
    if (kind == MmsiKind::Other || schema.type_of("datetime_log") != DUCKDB_TYPE_VARCHAR)
      return rows_from_projection(path, columns, recorded_ids, inventory, now);

    // One scan of the followed vessels' rows: per MMSI, the greatest time text of the
    // program's fixed-width form and how many rows have a time written otherwise. Only texts of
    // that form compare as their times do; the others are judged by the program's own time
    // reader below.
    idx_t next = 2;
    const std::string m = mmsi_int_expression(kind);
    const std::string t = ddb::quote_identifier("datetime_log");
    const std::string is_shaped = shaped("t");
    const std::string sql = "SELECT m, max(t) FILTER (WHERE " + is_shaped + "), count(*) FILTER (WHERE NOT " + is_shaped +
                            ") FROM (SELECT " + m + " AS m, " + t + " AS t FROM read_parquet(?) WHERE " + m + " IN (" +
                            placeholders(mmsis.size(), next) + ") AND " + t + " IS NOT NULL) GROUP BY m";
    auto stmt = con.prepare(sql);
    stmt.bind_text(1, source);
    bind_mmsis(stmt, 2, mmsis);
    DuckResult res;
    stmt.execute(res);

    struct Best {
      Timestamp when;
      std::uint64_t row;
    };
    std::unordered_map<std::int64_t, Best> best;
    const auto offer = [&best](std::int64_t mmsi, Timestamp when, std::uint64_t row) {
      auto it = best.find(mmsi);
      if (it == best.end())
        best.emplace(mmsi, Best{when, row});
      else if (when > it->second.when || (when == it->second.when && row < it->second.row))
        it->second = Best{when, row};
    };
    std::vector<std::int64_t> odd;
    std::map<std::int64_t, std::string> greatest;
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(1)));
      for (idx_t i = 0; i < chunk.size(); ++i) {
        if (!valid_at(chunk.vector(0), i)) continue;
        const std::int64_t mmsi = int_at(chunk.vector(0), i);
        if (int_at(chunk.vector(2), i) > 0) odd.push_back(mmsi);
        if (!valid_at(chunk.vector(1), i)) continue;
        std::string text(text_of(texts[i]));
        // The greatest text of the form stands for the latest time only when it is a real
        // date and time; otherwise the whole-table algorithm decides.
        const auto when = parse_iso8601(text);
        if (!when || format_datetime_us(*when) != text)
          return rows_from_projection(path, columns, recorded_ids, inventory, now);
        greatest.emplace(mmsi, std::move(text));
      }
    }
    // Equal texts are equal times: the first row holding the greatest text.
    for (const auto& [mmsi, row] : first_rows_with(con, source, m, t, greatest))
      offer(mmsi, *parse_iso8601(greatest.at(mmsi)), row);
    if (!odd.empty()) {
      idx_t odd_next = 2;
      std::string odd_scan = "SELECT file_row_number AS r, " + m + " AS m, " + t +
                             " AS t FROM read_parquet(?, file_row_number = true) WHERE " + m + " IN (" +
                             placeholders(odd.size(), odd_next) + ") AND " + t + " IS NOT NULL";
      auto odd_stmt = con.prepare("SELECT r, m, t FROM (" + odd_scan + ") WHERE NOT " + is_shaped);
      odd_stmt.bind_text(1, source);
      bind_mmsis(odd_stmt, 2, odd);
      DuckResult odd_res;
      odd_stmt.execute(odd_res);
      while (DuckChunk chunk = ddb::fetch_chunk(odd_res)) {
        auto* texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(2)));
        for (idx_t i = 0; i < chunk.size(); ++i) {
          const auto when = read_local_datetime(Value(std::string(text_of(texts[i]))));
          if (when) offer(int_at(chunk.vector(1), i), *when, static_cast<std::uint64_t>(int_at(chunk.vector(0), i)));
        }
      }
    }
    if (best.empty()) return {};
    std::vector<std::uint64_t> rows;
    rows.reserve(best.size());
    for (const auto& [mmsi, b] : best) rows.push_back(b.row);
    // One row per vessel, in file order: the whole-table algorithm gives the same rows on it.
    const RecordTable latest = read_rows_or_throw(path, columns, rows);
    return build_ais_position_rows(recorded_ids, inventory, &latest, now);
  } catch (const ddb::DuckError& e) {
    throw std::runtime_error(e.what());
  }
}

std::optional<std::map<std::int64_t, Record>> whole_latest_reports_by_text(const std::string& path,
                                                                           const std::vector<std::int64_t>& mmsis) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  try {
    const auto count = parquet_row_count(path);
    if (!count) throw std::runtime_error("cannot read " + path);
    if (*count == 0) return std::nullopt;
    std::map<std::int64_t, Record> latest;
    if (mmsis.empty()) return latest;

    DuckConnection con;
    const std::string source = source_of(path);
    const Schema schema = read_schema(con, source);
    if (!schema.has("mmsi")) throw std::runtime_error("no mmsi column in " + path);
    if (!schema.has("datetime_log")) throw std::runtime_error("no datetime_log column in " + path);
    const MmsiKind kind = mmsi_kind(schema.type_of("mmsi"));
    // A column of texts or other values holds no integer MMSI.
    if (kind == MmsiKind::Other) return latest;

    idx_t next = 2;
    const std::string m = mmsi_int_expression(kind);
    // Times stored as times are compared through their text form; a text column as it is, so
    // that the engine can skip row groups by its range.
    const std::string t = schema.type_of("datetime_log") == DUCKDB_TYPE_VARCHAR
                              ? ddb::quote_identifier("datetime_log")
                              : "CAST(" + ddb::quote_identifier("datetime_log") + " AS VARCHAR)";
    // The greatest text per vessel, then the first row in file order holding it.
    const std::string sql = "SELECT m, max(t) FROM (SELECT " + m + " AS m, " + t + " AS t FROM read_parquet(?) WHERE " +
                            m + " IN (" + placeholders(mmsis.size(), next) + ") AND " + t + " IS NOT NULL) GROUP BY m";
    auto stmt = con.prepare(sql);
    stmt.bind_text(1, source);
    bind_mmsis(stmt, 2, mmsis);
    DuckResult res;
    stmt.execute(res);
    std::map<std::int64_t, std::string> greatest;
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* texts = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(1)));
      for (idx_t i = 0; i < chunk.size(); ++i)
        if (valid_at(chunk.vector(0), i) && valid_at(chunk.vector(1), i))
          greatest.emplace(int_at(chunk.vector(0), i), std::string(text_of(texts[i])));
    }
    const auto first = first_rows_with(con, source, m, t, greatest);
    std::vector<std::pair<std::uint64_t, std::int64_t>> by_row;
    for (const auto& [mmsi, row] : first) by_row.emplace_back(row, mmsi);
    std::sort(by_row.begin(), by_row.end());
    std::vector<std::int64_t> order;
    std::vector<std::uint64_t> rows;
    for (const auto& [row, mmsi] : by_row) {
      order.push_back(mmsi);
      rows.push_back(row);
    }
    if (rows.empty()) return latest;
    const RecordTable table = read_rows_or_throw(path, schema.present(kFreshnessColumns), rows);
    if (table.num_rows() != order.size()) throw std::runtime_error("rows of " + path + " changed while reading");
    for (std::size_t i = 0; i < order.size(); ++i) latest.emplace(order[i], table.row(i));
    return latest;
  } catch (const ddb::DuckError& e) {
    throw std::runtime_error(e.what());
  }
}

std::optional<std::vector<std::string>> whole_mmsis_heard(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  try {
    DuckConnection con;
    const std::string source = source_of(path);
    const Schema schema = read_schema(con, source);
    if (!schema.has("mmsi")) {
      const auto count = parquet_row_count(path);
      if (!count) throw std::runtime_error("cannot read " + path);
      if (*count == 0) return std::nullopt;
      return std::vector<std::string>{};
    }
    const std::string q = ddb::quote_identifier("mmsi");
    const std::string text = mmsi_text_expression(mmsi_kind(schema.type_of("mmsi")));
    const std::string sql = "SELECT m FROM (SELECT " + text +
                            " AS m, min(file_row_number) AS first FROM read_parquet(?, file_row_number = true) "
                            "WHERE " + q + " IS NOT NULL GROUP BY m) ORDER BY first";
    auto stmt = con.prepare(sql);
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute(res);
    std::vector<std::string> heard;
    while (DuckChunk chunk = ddb::fetch_chunk(res)) {
      auto* raw = static_cast<duckdb_string_t*>(duckdb_vector_get_data(chunk.vector(0)));
      for (idx_t i = 0; i < chunk.size(); ++i)
        if (valid_at(chunk.vector(0), i)) heard.emplace_back(text_of(raw[i]));
    }
    if (heard.empty()) {
      const auto count = parquet_row_count(path);
      if (!count) throw std::runtime_error("cannot read " + path);
      if (*count == 0) return std::nullopt;
    }
    return heard;
  } catch (const ddb::DuckError& e) {
    throw std::runtime_error(e.what());
  }
}

// ---- Through the cache -----------------------------------------------------------------------

// The kind a whole-table read gives a column of this stored type, when it is one the queued
// rows can be checked against. Numbers follow the one classification every reader shares;
// DECIMAL counts as a double because the whole-table read casts it to DOUBLE, so queued doubles
// extend such a column exactly as a flush would (which then stores it as DOUBLE).
std::optional<ValueKind> stored_kind(duckdb_type t) {
  switch (ddb::number_kind(t)) {
    case ddb::NumberKind::Integer: return ValueKind::Int;
    case ddb::NumberKind::Real: return ValueKind::Double;
    case ddb::NumberKind::None: break;
  }
  switch (t) {
    case DUCKDB_TYPE_VARCHAR: return ValueKind::Text;
    case DUCKDB_TYPE_BOOLEAN: return ValueKind::Bool;
    case DUCKDB_TYPE_TIMESTAMP: return ValueKind::Timestamp;
    default: return std::nullopt;
  }
}

// The summary of the file and the rows still queued for it, which together are the table a
// flush would leave.
struct CachedView {
  std::shared_ptr<const AisPositionsCache::Summary> summary;
  RecordTable queued;
};

// Nothing when the cache cannot answer exactly: the file is missing or not summarised, the
// queued rows would not simply be appended, or they hold a column of another kind than the
// file's (the flush would change that column's kind, and with it how earlier rows show).
// Under parquet_thread_lock().
std::optional<CachedView> cached_view(const std::string& path, WriteBehindAppender& appender) {
  auto queued = appender.queued_appends(path);
  if (!queued) return std::nullopt;
  auto summary = AisPositionsCache::instance().summary(path);
  if (!summary) return std::nullopt;
  for (const Column& c : queued->columns()) {
    if (c.kind() == ValueKind::Null) continue;
    const duckdb_type t = summary->schema.type_of(c.name());
    if (t == DUCKDB_TYPE_INVALID) continue;  // a column the flush adds after the file's
    if (stored_kind(t) != c.kind()) return std::nullopt;
  }
  return CachedView{std::move(summary), std::move(*queued)};
}

// The columns of the table that are among wanted, in the table's order.
RecordTable only(const RecordTable& table, const std::vector<std::string>& wanted) {
  std::vector<std::string> names;
  for (const auto& n : table.column_names())
    if (std::find(wanted.begin(), wanted.end(), n) != wanted.end()) names.push_back(n);
  return table.select(names);
}

// The file's rows at these places with the wanted columns the file has (all of them, even
// without rows), followed by the queued rows with theirs: the rows of the table a flush would
// leave, columns united the same way.
RecordTable file_rows_then_queued(const std::string& path, const CachedView& v,
                                  const std::vector<std::uint64_t>& positions, const std::vector<std::string>& wanted) {
  RecordTable file_part = positions.empty() ? RecordTable() : AisPositionsCache::instance().rows_at(path, positions);
  const std::vector<std::string> columns = v.summary->schema.present(wanted);
  for (const auto& c : columns) file_part.ensure_column(c);
  file_part = file_part.select(columns);
  const RecordTable queued_part = only(v.queued, wanted);
  return RecordTable::concat({&file_part, &queued_part});
}

// The queued rows' MMSIs and times as the whole-table way reads them (the kinds were checked
// against the file's: integers and texts).
std::optional<std::int64_t> queued_mmsi(const RecordTable& q, std::size_t i) {
  const Column* c = q.column("mmsi");
  if (!c || c->kind() != ValueKind::Int || c->is_null(i)) return std::nullopt;
  return c->ints()[i];
}

const std::string* queued_time_text(const RecordTable& q, std::size_t i) {
  const Column* c = q.column("datetime_log");
  if (!c || c->kind() != ValueKind::Text || c->is_null(i)) return nullptr;
  return &c->texts()[i];
}

}  // namespace

std::vector<AisPositionRow> load_ais_position_rows(const std::string& position_boats_path,
                                                   const std::vector<std::string>& recorded_ids,
                                                   const AISInventoryInterface& inventory, Timestamp now) {
  return load_ais_position_rows(position_boats_path, recorded_ids, inventory, now, WriteBehindAppender::instance());
}

std::vector<AisPositionRow> load_ais_position_rows(const std::string& path, const std::vector<std::string>& recorded_ids,
                                                   const AISInventoryInterface& inventory, Timestamp now,
                                                   WriteBehindAppender& appender) {
  const std::vector<std::int64_t> mmsis = followed_mmsis(recorded_ids, inventory);
  if (mmsis.empty()) return {};
  std::lock_guard pl(parquet_thread_lock());
  recover_crashed_journal(appender, path);
  if (const auto v = cached_view(path, appender)) {
    // Per followed vessel its latest row of the file, then every queued row: the whole-table
    // algorithm on these gives what it gives on the whole table (the file's row wins a tie,
    // being earlier).
    std::vector<std::uint64_t> positions;
    for (const std::int64_t m : mmsis)
      if (const auto it = v->summary->by_time.find(m); it != v->summary->by_time.end())
        positions.push_back(it->second.row);
    if (positions.empty() && v->queued.empty()) return {};
    const RecordTable candidates = file_rows_then_queued(path, *v, positions, kShownColumns);
    return build_ais_position_rows(recorded_ids, inventory, &candidates, now);
  }
  appender.flush_file(path);
  return whole_position_rows(path, recorded_ids, inventory, now, mmsis);
}

std::optional<std::map<std::int64_t, Record>> load_latest_reports_by_text(const std::string& path,
                                                                          const std::vector<std::int64_t>& mmsis,
                                                                          WriteBehindAppender* appender) {
  WriteBehindAppender& queue = appender ? *appender : WriteBehindAppender::instance();
  std::lock_guard pl(parquet_thread_lock());
  recover_crashed_journal(queue, path);
  if (const auto v = cached_view(path, queue)) {
    const AisPositionsCache::Summary& s = *v->summary;
    if (s.rows == 0 && v->queued.empty()) return std::nullopt;
    std::map<std::int64_t, Record> latest;
    if (mmsis.empty()) return latest;
    // Per MMSI asked: the file's greatest text, unless a queued row has a greater one (the
    // first such among equal texts, the file's on a tie).
    struct Pick {
      bool queued;
      std::uint64_t row;
      std::string_view text;
    };
    std::map<std::int64_t, Pick> pick;
    for (const std::int64_t m : mmsis)
      if (const auto it = s.by_text.find(m); it != s.by_text.end()) pick[m] = Pick{false, it->second.row, it->second.text};
    for (std::size_t i = 0; i < v->queued.num_rows(); ++i) {
      const auto m = queued_mmsi(v->queued, i);
      const std::string* text = queued_time_text(v->queued, i);
      if (!m || !text || std::find(mmsis.begin(), mmsis.end(), *m) == mmsis.end()) continue;
      const auto it = pick.find(*m);
      if (it == pick.end() || *text > it->second.text) pick[*m] = Pick{true, i, *text};
    }
    std::vector<std::uint64_t> positions;
    for (const auto& [m, p] : pick)
      if (!p.queued) positions.push_back(p.row);
    std::sort(positions.begin(), positions.end());
    const RecordTable rows = file_rows_then_queued(path, *v, positions, kFreshnessColumns);
    for (const auto& [m, p] : pick) {
      const std::size_t at = p.queued ? positions.size() + p.row
                                      : static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), p.row) -
                                                                 positions.begin());
      latest.emplace(m, rows.row(at));
    }
    return latest;
  }
  queue.flush_file(path);
  return whole_latest_reports_by_text(path, mmsis);
}

std::optional<std::vector<std::string>> load_mmsis_heard(const std::string& path, WriteBehindAppender* appender) {
  WriteBehindAppender& queue = appender ? *appender : WriteBehindAppender::instance();
  std::lock_guard pl(parquet_thread_lock());
  recover_crashed_journal(queue, path);
  if (const auto v = cached_view(path, queue)) {
    const AisPositionsCache::Summary& s = *v->summary;
    std::vector<std::string> heard = s.heard;
    if (!v->queued.empty()) {
      std::unordered_set<std::string> seen = s.heard_set;
      for (std::size_t i = 0; i < v->queued.num_rows(); ++i)
        if (const auto m = queued_mmsi(v->queued, i)) {
          std::string text = std::to_string(*m);
          if (seen.insert(text).second) heard.push_back(std::move(text));
        }
    }
    if (heard.empty() && s.rows == 0 && v->queued.empty()) return std::nullopt;
    return heard;
  }
  queue.flush_file(path);
  return whole_mmsis_heard(path);
}

}  // namespace skv
