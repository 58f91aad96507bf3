#pragma once
// Lets one statement read a RecordTable as a table, without copying it into the engine first:
// "SELECT ... FROM skv_record_table(<ticket>)". The columns are named c0, c1, ... in table
// order, typed as the Parquet layer stores them (BIGINT, DOUBLE, VARCHAR, TIMESTAMP, BOOLEAN;
// INTEGER for a column without kind).
//
// The table must outlive every statement that names the ticket; the scan reads it from the
// engine's thread (one thread, in row order) while the statement runs.

#include <duckdb.h>

#include <cstdint>
#include <string>

#include "core/record_table.h"

namespace skv::ddb {

class RecordTableScan {
 public:
  explicit RecordTableScan(const RecordTable& table);
  ~RecordTableScan();
  RecordTableScan(const RecordTableScan&) = delete;
  RecordTableScan& operator=(const RecordTableScan&) = delete;

  // The table-function call to put in a FROM clause.
  std::string from_clause() const;

 private:
  std::int64_t ticket_;
};

// The engine type and SQL type name the Parquet layer stores a column kind as.
duckdb_type storage_type(ValueKind k);
const char* storage_type_sql(ValueKind k);

// Copies rows [from, from + n) of the column into an engine vector of its storage type.
void fill_vector(duckdb_vector vec, const Column& col, std::size_t from, idx_t n);

// Registers the table function with the process database; called once when it opens.
void register_record_table_scan(duckdb_connection con);

}  // namespace skv::ddb
