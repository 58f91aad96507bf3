#pragma once
// The engine-side pieces shared by the readers of position_boats tables (ais_positions_reader,
// AisPositionsCache): the file's schema, how its MMSI column turns into an integer or a text
// inside the engine, and access to the cells of a result chunk.
//
// Every SQL text built here carries only fixed column names and "?" parameters: paths, MMSIs
// and times travel as parameters. Any thread; a DuckConnection stays on the thread that made it.

#include <duckdb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/duckdb_handle.h"

namespace skv::position_scan {

// The shape of what the program writes in datetime_log ("2025-09-15 18:41:43.504211"). A text
// of this shape is either unreadable (a non-digit where a digit belongs) or fixed-width digits,
// and fixed-width texts compare as their times do.
inline constexpr const char* kTimeShape = "____-__-__ __:__:__.______";

// "(length(<t>) = 26 AND <t> LIKE '<kTimeShape>')" for a column or alias t.
std::string shaped(const std::string& t);

std::string_view text_of(duckdb_string_t& s);
bool valid_at(duckdb_vector v, idx_t i);
std::int64_t int_at(duckdb_vector v, idx_t i);

// The path as the engine's reader takes it (absolute, glob characters escaped).
std::string source_of(const std::string& path);

// The file's columns in stored order, with their stored types.
struct Schema {
  std::vector<std::string> names;
  std::vector<duckdb_type> types;

  bool has(const std::string& name) const;
  // DUCKDB_TYPE_INVALID when the column is missing.
  duckdb_type type_of(const std::string& name) const;
  // The names asked for that the file has, in the file's order.
  std::vector<std::string> present(const std::vector<std::string>& wanted) const;
  bool operator==(const Schema&) const = default;
};
Schema read_schema(ddb::DuckConnection& con, const std::string& source);

enum class MmsiKind { Integer, Real, Other };
MmsiKind mmsi_kind(duckdb_type t);

// The stored MMSI as the integer the whole-table algorithm sees: integers as they are, reals
// only when whole and within range (NULL otherwise, which matches nothing).
std::string mmsi_int_expression(MmsiKind kind);
// The stored MMSI as the "AIS Around Us" list shows it: whole reals as integers.
std::string mmsi_text_expression(MmsiKind kind);

// n parameters "?, ?, ..."; next counts them.
std::string placeholders(std::size_t n, idx_t& next);
void bind_mmsis(ddb::DuckPrepared& stmt, idx_t first, const std::vector<std::int64_t>& mmsis);

}  // namespace skv::position_scan
