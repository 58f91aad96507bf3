#include "ais/ais_positions_reader.h"

#include <duckdb.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "core/text.h"
#include "storage/duckdb_handle.h"
#include "storage/parquet_io.h"
#include "storage/storage_locks.h"
#include "storage/write_behind_appender.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// A reader sees every row recorded: a journal left by a crash is replayed first (not one a live
// recorder holds), then the rows still queued here are written.
void bring_up_to_date(WriteBehindAppender& appender, const std::string& path) {
  appender.recover_file(path, ParquetAISBoatDataStorageImpl::merge_policy_for(path));
  appender.flush_file(path);
}

using ddb::DuckChunk;
using ddb::DuckConnection;
using ddb::DuckResult;

// The columns the positions table shows or needs, under both of their names.
const std::vector<std::string> kShownColumns = {"mmsi",    "datetime_log", "second",       "speed",
                                                "sog",     "course",       "cog",          "heading",
                                                "true_heading", "latitude", "longitude"};
const std::vector<std::string> kFreshnessColumns = {"datetime_log", "second", "timestamp"};

// The shape of what the program writes in datetime_log ("2025-09-15 18:41:43.504211"). A text
// of this shape is either unreadable (a non-digit where a digit belongs) or fixed-width digits,
// and fixed-width texts compare as their times do. Matching the shape is cheap; the one text
// that wins is then checked for a real date and time.
constexpr const char* kTimeShape = "____-__-__ __:__:__.______";

std::string_view text_of(duckdb_string_t& s) {
  const char* p = duckdb_string_is_inlined(s) ? s.value.inlined.inlined : s.value.pointer.ptr;
  return std::string_view(p, duckdb_string_t_length(s));
}

bool valid_at(duckdb_vector v, idx_t i) {
  std::uint64_t* validity = duckdb_vector_get_validity(v);
  return !validity || duckdb_validity_row_is_valid(validity, i);
}

std::int64_t int_at(duckdb_vector v, idx_t i) { return static_cast<const std::int64_t*>(duckdb_vector_get_data(v))[i]; }

std::string source_of(const std::string& path) { return ddb::escape_glob(fs::absolute(path).string()); }

// The file's columns and their stored types.
std::unordered_map<std::string, duckdb_type> read_schema(DuckConnection& con, const std::string& source) {
  auto stmt = con.prepare("SELECT * FROM read_parquet(?) LIMIT 0");
  stmt.bind_text(1, source);
  DuckResult res;
  stmt.execute(res);
  std::unordered_map<std::string, duckdb_type> schema;
  for (idx_t i = 0; i < res.column_count(); ++i) schema.emplace(res.column_name(i), res.column_type(i));
  return schema;
}

enum class MmsiKind { Integer, Real, Other };

MmsiKind mmsi_kind(duckdb_type t) {
  switch (t) {
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
      return MmsiKind::Integer;
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_DECIMAL:  // whole-table reads take decimals as reals too
      return MmsiKind::Real;
    default:
      return MmsiKind::Other;
  }
}

// The stored MMSI as the integer the whole-table algorithm sees: integers as they are, reals
// only when whole and within range (NULL otherwise, which matches nothing).
std::string mmsi_expression(MmsiKind kind) {
  const std::string q = ddb::quote_identifier("mmsi");
  if (kind == MmsiKind::Integer) return "CAST(" + q + " AS BIGINT)";
  const std::string d = "CAST(" + q + " AS DOUBLE)";
  return "(CASE WHEN " + d + " = trunc(" + d + ") AND abs(" + d + ") < 9.2e18 THEN TRY_CAST(" + d +
         " AS BIGINT) END)";
}

std::string placeholders(std::size_t n, idx_t& next) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += i == 0 ? "?" : ", ?";
    ++next;
  }
  return s;
}

void bind_mmsis(ddb::DuckPrepared& stmt, idx_t first, const std::vector<std::int64_t>& mmsis) {
  for (std::size_t i = 0; i < mmsis.size(); ++i) stmt.bind_int64(first + i, mmsis[i]);
}

std::vector<std::string> present(const std::unordered_map<std::string, duckdb_type>& schema,
                                 const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const auto& c : wanted)
    if (schema.count(c)) out.push_back(c);
  return out;
}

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
  bring_up_to_date(appender, path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};

  try {
    DuckConnection con;
    const std::string source = source_of(path);
    const auto schema = read_schema(con, source);
    const auto mmsi_type = schema.find("mmsi");
    const auto time_type = schema.find("datetime_log");
    if (mmsi_type == schema.end() || time_type == schema.end()) return {};
    const std::vector<std::string> columns = present(schema, kShownColumns);

    const MmsiKind kind = mmsi_kind(mmsi_type->second);
    if (kind == MmsiKind::Other || time_type->second != DUCKDB_TYPE_VARCHAR)
      return rows_from_projection(path, columns, recorded_ids, inventory, now);

    // One scan of the followed vessels' rows: per MMSI, the greatest time text of the
    // program's fixed-width form and how many rows have a time written otherwise. Only texts of
    // that form compare as their times do; the others are judged by the program's own time
    // reader below.
    idx_t next = 2;
    const std::string m = mmsi_expression(kind);
    const std::string t = ddb::quote_identifier("datetime_log");
    const std::string shaped = std::string("(length(t) = 26 AND t LIKE '") + kTimeShape + "')";
    const std::string sql = "SELECT m, max(t) FILTER (WHERE " + shaped + "), count(*) FILTER (WHERE NOT " + shaped +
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
      auto odd_stmt = con.prepare("SELECT r, m, t FROM (" + odd_scan + ") WHERE NOT " + shaped);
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

std::optional<std::map<std::int64_t, Record>> load_latest_reports_by_text(const std::string& path,
                                                                          const std::vector<std::int64_t>& mmsis,
                                                                          WriteBehindAppender* appender) {
  std::lock_guard pl(parquet_thread_lock());
  bring_up_to_date(appender ? *appender : WriteBehindAppender::instance(), path);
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
    const auto schema = read_schema(con, source);
    const auto mmsi_type = schema.find("mmsi");
    if (mmsi_type == schema.end()) throw std::runtime_error("no mmsi column in " + path);
    if (!schema.count("datetime_log")) throw std::runtime_error("no datetime_log column in " + path);
    const MmsiKind kind = mmsi_kind(mmsi_type->second);
    // A column of texts or other values holds no integer MMSI.
    if (kind == MmsiKind::Other) return latest;

    idx_t next = 2;
    const std::string m = mmsi_expression(kind);
    // Times stored as times are compared through their text form; a text column as it is, so
    // that the engine can skip row groups by its range.
    const std::string t = schema.at("datetime_log") == DUCKDB_TYPE_VARCHAR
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
    const RecordTable table = read_rows_or_throw(path, present(schema, kFreshnessColumns), rows);
    if (table.num_rows() != order.size()) throw std::runtime_error("rows of " + path + " changed while reading");
    for (std::size_t i = 0; i < order.size(); ++i) latest.emplace(order[i], table.row(i));
    return latest;
  } catch (const ddb::DuckError& e) {
    throw std::runtime_error(e.what());
  }
}

std::optional<std::vector<std::string>> load_mmsis_heard(const std::string& path, WriteBehindAppender* appender) {
  std::lock_guard pl(parquet_thread_lock());
  bring_up_to_date(appender ? *appender : WriteBehindAppender::instance(), path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  try {
    DuckConnection con;
    const std::string source = source_of(path);
    const auto schema = read_schema(con, source);
    const auto mmsi_type = schema.find("mmsi");
    if (mmsi_type == schema.end()) {
      const auto count = parquet_row_count(path);
      if (!count) throw std::runtime_error("cannot read " + path);
      if (*count == 0) return std::nullopt;
      return std::vector<std::string>{};
    }
    const std::string q = ddb::quote_identifier("mmsi");
    std::string text;
    switch (mmsi_kind(mmsi_type->second)) {
      case MmsiKind::Integer: text = "CAST(" + q + " AS VARCHAR)"; break;
      case MmsiKind::Real: {
        const std::string d = "CAST(" + q + " AS DOUBLE)";
        text = "(CASE WHEN " + d + " = trunc(" + d + ") AND abs(" + d + ") < 9.2e18 THEN CAST(TRY_CAST(" + d +
               " AS BIGINT) AS VARCHAR) ELSE CAST(" + d + " AS VARCHAR) END)";
        break;
      }
      case MmsiKind::Other: text = "CAST(" + q + " AS VARCHAR)"; break;
    }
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

}  // namespace skv
