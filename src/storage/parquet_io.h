#pragma once
// Whole-file Parquet reads and writes over the embedded engine. Every write goes through a
// ".tmp_<random>.parquet" file in the target's folder and one atomic rename, so readers that
// take no lock always see whole files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_table.h"
#include "storage/column_selection.h"

namespace skv {

// Reads every column of the file in stored order. On failure returns nullopt and, when error is
// given, the reason (missing file, not Parquet, truncated, ...).
std::optional<RecordTable> read_parquet(const std::string& path, std::string* error = nullptr);

// As read_parquet, keeping only the named columns the file has, in stored order. Readers that
// need a few columns of wide tables (the polar build) skip decoding the others.
std::optional<RecordTable> read_parquet_columns(const std::string& path, const std::vector<std::string>& columns,
                                                std::string* error = nullptr);
// The same with text columns read as times. known_rows: the file's row count, when the caller
// already has it (parquet_row_count), which saves a query.
std::optional<RecordTable> read_parquet_columns(const std::string& path, const ColumnSelection& selection,
                                                std::string* error = nullptr,
                                                std::optional<std::size_t> known_rows = std::nullopt);

// As read_parquet_columns, keeping only the rows at these places of the file (0-based; places
// past its end give nothing), in file order. A reader that has found a few rows of a large
// table inside the engine reads them with the same conversions as a whole-table read.
std::optional<RecordTable> read_parquet_rows(const std::string& path, const std::vector<std::string>& columns,
                                             const std::vector<std::uint64_t>& positions,
                                             std::string* error = nullptr);

// The row count from the file's footer (no data read), or nothing when the file cannot be read.
std::optional<std::size_t> parquet_row_count(const std::string& path);

// Names (without ".parquet") of the table files lying directly in a folder; temporary files of
// unfinished writes and folders are skipped. Nothing for a missing folder; throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::string> parquet_table_names(const std::string& directory);

// Writes the table (Snappy, no index column, column per table column in table order).
// On failure returns false, leaves any previous file whole and removes the temporary file.
// Creates the target's folder when missing. journal_seq: the last journal entry the file holds
// (table_journal.h), kept in the file's key/value metadata.
bool write_parquet(const RecordTable& table, const std::string& path, std::string* error = nullptr,
                   std::optional<std::uint64_t> journal_seq = std::nullopt);

// The options of a COPY ... TO that writes a table file as write_parquet does (Snappy), with the
// journal mark when given: for writers that build the file with their own query.
std::string parquet_copy_options(std::optional<std::uint64_t> journal_seq = std::nullopt);

// The journal sequence number a file records (written by write_parquet or append_parquet with
// one), or nothing: no such metadata, or the file cannot be read.
std::optional<std::uint64_t> parquet_journal_seq(const std::string& path);

// Appends rows to an existing file inside the engine, streaming the stored rows into the new
// file instead of loading them: same result as reading the file, appending the rows (columns
// united by name in order of first appearance) and writing it back, through the same temporary
// file and rename. Applies when every stored column has one of the types this layer writes and
// each shared column keeps its kind; otherwise Unsupported and the caller takes the long way.
// An append is noted in FileAppendLog: the stored rows keep their places, columns and values.
enum class AppendResult { Appended, Unsupported, ReadFailed, WriteFailed };
AppendResult append_parquet(const std::string& path, const RecordTable& rows, std::size_t* total_rows = nullptr,
                            std::string* error = nullptr, std::optional<std::uint64_t> journal_seq = std::nullopt);

// Why write_parquet would refuse the table whatever the disk (no columns, an empty column name,
// names that differ only in case), or nothing.
std::optional<std::string> parquet_table_problem(const RecordTable& table);

// A quick look at the file's framing (the "PAR1" marks at both ends), without parsing it:
// the reason it is certainly not a readable Parquet file, or nothing.
std::optional<std::string> parquet_framing_problem(const std::string& path);

}  // namespace skv
