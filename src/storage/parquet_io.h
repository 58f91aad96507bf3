#pragma once
// Whole-file Parquet reads and writes over the embedded engine. Every write goes through a
// ".tmp_<random>.parquet" file in the target's folder and one atomic rename, so readers that
// take no lock always see whole files.

#include <optional>
#include <string>

#include "core/record_table.h"

namespace skv {

// Reads every column of the file in stored order. On failure returns nullopt and, when error is
// given, the reason (missing file, not Parquet, truncated, ...).
std::optional<RecordTable> read_parquet(const std::string& path, std::string* error = nullptr);

// Writes the table (Snappy, no index column, column per table column in table order).
// On failure returns false, leaves any previous file whole and removes the temporary file.
bool write_parquet(const RecordTable& table, const std::string& path, std::string* error = nullptr);

}  // namespace skv
