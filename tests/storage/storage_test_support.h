#pragma once
// Helpers for the storage tests: files written the way other tools write them (through the
// engine's own COPY with its options), and the engine's own view of a file we wrote.

#include <filesystem>
#include <string>
#include <vector>

#include "storage/duckdb_handle.h"

namespace skv::test {

// Runs "COPY (<select_sql>) TO '<path>' (<options>)".
inline void copy_to_parquet(const std::string& select_sql, const std::string& path,
                            const std::string& options = "FORMAT parquet") {
  ddb::DuckConnection con;
  con.execute("COPY (" + select_sql + ") TO " + ddb::quote_literal(path) + " (" + options + ")");
}

// One text cell per row and column of a query, "NULL" for nulls, after casting to VARCHAR.
inline std::vector<std::vector<std::string>> query_texts(const std::string& sql) {
  ddb::DuckConnection con;
  auto stmt = con.prepare(sql);
  ddb::DuckResult res;
  stmt.execute(res);
  std::vector<std::vector<std::string>> rows;
  const idx_t ncol = res.column_count();
  for (idx_t r = 0; r < duckdb_row_count(res.get()); ++r) {
    std::vector<std::string> row;
    for (idx_t c = 0; c < ncol; ++c) {
      if (duckdb_value_is_null(res.get(), c, r)) {
        row.emplace_back("NULL");
        continue;
      }
      char* v = duckdb_value_varchar(res.get(), c, r);
      row.emplace_back(v ? v : "");
      duckdb_free(v);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Leftover temporary files of unfinished writes in a folder.
inline std::vector<std::string> temp_files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(".tmp_", 0) == 0) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace skv::test

#include <ostream>

#include "core/record_table.h"

namespace skv {
// Readable failure output for table comparisons.
inline void PrintTo(const RecordTable& t, std::ostream* os) {
  *os << t.num_rows() << " rows [";
  for (const auto& c : t.columns()) *os << ' ' << c.name() << ':' << value_kind_name(c.kind());
  *os << " ]";
  for (std::size_t r = 0; r < t.num_rows() && r < 5; ++r) {
    *os << "\n  ";
    for (std::size_t c = 0; c < t.num_columns(); ++c) *os << (c ? " | " : "") << t.at(r, c).to_string();
  }
}
}  // namespace skv
