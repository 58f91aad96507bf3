/*
 * Sorts engine column types into integer, real or neither, the one classification that both
 * Parquet readers consult.
 */
#include "storage/duckdb_types.h"

namespace skv::ddb {

NumberKind number_kind(duckdb_type t) {
  switch (t) {
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT:
      return NumberKind::Integer;
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_DECIMAL:
      return NumberKind::Real;
    // HUGEINT and every type not listed above land here.
    default:
      return NumberKind::None;
  }
}

}  // namespace skv::ddb
