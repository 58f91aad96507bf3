/*
 * Shared engine-side helpers for the position_boats readers. read_schema takes a file's columns
 * from a zero-row query, and mmsi_kind sorts the MMSI column's type for the two MMSI expressions.
 * placeholders and bind_mmsis keep the "?" count and the bound indices in step.
 */
#include "ais/position_boats_scan.h"

#include <algorithm>
#include <filesystem>

#include "storage/duckdb_types.h"

namespace skv::position_scan {

std::string shaped(const std::string& t) {
  // Each underscore in LIKE matches exactly one character. t is pasted in unquoted, so it must be
  // a fixed column name or alias.
  return "(length(" + t + ") = 26 AND " + t + " LIKE '" + kTimeShape + "')";
}

std::string_view text_of(duckdb_string_t& s) {
  // The view borrows the chunk's storage (inline for short strings, a pointer otherwise), so it
  // lasts only as long as the chunk.
  const char* p = duckdb_string_is_inlined(s) ? s.value.inlined.inlined : s.value.pointer.ptr;
  return std::string_view(p, duckdb_string_t_length(s));
}

bool valid_at(duckdb_vector v, idx_t i) {
  std::uint64_t* validity = duckdb_vector_get_validity(v);
  return !validity || duckdb_validity_row_is_valid(validity, i);
}

// There is no type or validity check here: use it only on a BIGINT vector, after valid_at.
std::int64_t int_at(duckdb_vector v, idx_t i) { return static_cast<const std::int64_t*>(duckdb_vector_get_data(v))[i]; }

std::string source_of(const std::string& path) {
  return ddb::escape_glob(std::filesystem::absolute(path).string());
}

bool Schema::has(const std::string& name) const {
  return std::find(names.begin(), names.end(), name) != names.end();
}

duckdb_type Schema::type_of(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return types[i];
  return DUCKDB_TYPE_INVALID;
}

std::vector<std::string> Schema::present(const std::vector<std::string>& wanted) const {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (std::find(wanted.begin(), wanted.end(), n) != wanted.end()) out.push_back(n);
  return out;
}

Schema read_schema(ddb::DuckConnection& con, const std::string& source) {
  // LIMIT 0 gives the column names and types without reading any rows.
  auto stmt = con.prepare("SELECT * FROM read_parquet(?) LIMIT 0");
  stmt.bind_text(1, source);
  ddb::DuckResult res;
  stmt.execute(res);
  Schema schema;
  for (idx_t i = 0; i < res.column_count(); ++i) {
    schema.names.push_back(res.column_name(i));
    schema.types.push_back(res.column_type(i));
  }
  return schema;
}

MmsiKind mmsi_kind(duckdb_type t) {
  // The one classification of every reader: the whole-table road and this one agree.
  switch (ddb::number_kind(t)) {
    case ddb::NumberKind::Integer: return MmsiKind::Integer;
    case ddb::NumberKind::Real: return MmsiKind::Real;
    case ddb::NumberKind::None: break;
  }
  return MmsiKind::Other;
}

std::string mmsi_int_expression(MmsiKind kind) {
  const std::string q = ddb::quote_identifier("mmsi");
  if (kind == MmsiKind::Integer) return "CAST(" + q + " AS BIGINT)";
  const std::string d = "CAST(" + q + " AS DOUBLE)";
  // The bound keeps the cast inside the BIGINT range. For example, 244123456.0 gives 244123456,
  // while 244123456.5 gives NULL.
  return "(CASE WHEN " + d + " = trunc(" + d + ") AND abs(" + d + ") < 9.2e18 THEN TRY_CAST(" + d +
         " AS BIGINT) END)";
}

std::string mmsi_text_expression(MmsiKind kind) {
  const std::string q = ddb::quote_identifier("mmsi");
  if (kind != MmsiKind::Real) return "CAST(" + q + " AS VARCHAR)";
  const std::string d = "CAST(" + q + " AS DOUBLE)";
  // Unlike the integer form, a fractional or out-of-range real shows as its real text rather than
  // NULL.
  return "(CASE WHEN " + d + " = trunc(" + d + ") AND abs(" + d + ") < 9.2e18 THEN CAST(TRY_CAST(" + d +
         " AS BIGINT) AS VARCHAR) ELSE CAST(" + d + " AS VARCHAR) END)";
}

std::string placeholders(std::size_t n, idx_t& next) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += i == 0 ? "?" : ", ?";
    // With next = 1 and n = 3, the text is "?, ?, ?" and next ends at 4, the index of the
    // following parameter.
    ++next;
  }
  return s;
}

void bind_mmsis(ddb::DuckPrepared& stmt, idx_t first, const std::vector<std::int64_t>& mmsis) {
  for (std::size_t i = 0; i < mmsis.size(); ++i) stmt.bind_int64(first + i, mmsis[i]);
}

}  // namespace skv::position_scan
