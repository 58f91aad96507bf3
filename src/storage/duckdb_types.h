#pragma once
// What a stored column's engine type holds as a number. One classification for every reader:
// the whole-table Parquet reader and the engine-side queries (AIS positions) must agree on which
// columns are integers, or the two roads give different rows for the same file.

#include <duckdb.h>

namespace skv::ddb {

enum class NumberKind {
  Integer,  // signed and unsigned integers up to 64 bits, read as 64-bit integers
  Real,     // FLOAT, DOUBLE and DECIMAL, read as doubles
  None,     // anything else (text, times, booleans; HUGEINT, which readers cast first; nested)
};

NumberKind number_kind(duckdb_type t);

}  // namespace skv::ddb
