#pragma once
// Small owning wrappers over the embedded engine's C handles, and the one in-memory database of
// the process. Every handle is released by its destructor; errors become DuckError exceptions
// that the Parquet layer turns into its error texts.
//
// Thread use: the database is shared by every thread; a DuckConnection (and the statements,
// results and appenders made from it) belongs to one thread at a time.

#include <duckdb.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skv::ddb {

class DuckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide in-memory database, opened on first use with extension auto-install and
// auto-load switched off (nothing is ever fetched at run time). Never closed: writers may still
// run while static objects are destroyed at exit, and the OS reclaims the memory anyway.
duckdb_database database();

class DuckResult {
 public:
  DuckResult() = default;
  ~DuckResult() { duckdb_destroy_result(&r_); }
  DuckResult(const DuckResult&) = delete;
  DuckResult& operator=(const DuckResult&) = delete;
  duckdb_result* get() { return &r_; }
  idx_t column_count() { return duckdb_column_count(&r_); }
  std::string column_name(idx_t i);
  duckdb_type column_type(idx_t i) { return duckdb_column_type(&r_, i); }

 private:
  duckdb_result r_{};
};

class DuckChunk {
 public:
  DuckChunk() = default;
  explicit DuckChunk(duckdb_data_chunk c) : c_(c) {}
  ~DuckChunk() { reset(); }
  DuckChunk(DuckChunk&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
  DuckChunk& operator=(DuckChunk&& o) noexcept {
    if (this != &o) {
      reset();
      c_ = o.c_;
      o.c_ = nullptr;
    }
    return *this;
  }
  DuckChunk(const DuckChunk&) = delete;
  DuckChunk& operator=(const DuckChunk&) = delete;
  explicit operator bool() const { return c_ != nullptr; }
  duckdb_data_chunk get() const { return c_; }
  idx_t size() const { return duckdb_data_chunk_get_size(c_); }
  duckdb_vector vector(idx_t col) const { return duckdb_data_chunk_get_vector(c_, col); }

 private:
  void reset() {
    if (c_) duckdb_destroy_data_chunk(&c_);
    c_ = nullptr;
  }
  duckdb_data_chunk c_ = nullptr;
};

class DuckLogicalType {
 public:
  explicit DuckLogicalType(duckdb_type t) : t_(duckdb_create_logical_type(t)) {}
  ~DuckLogicalType() {
    if (t_) duckdb_destroy_logical_type(&t_);
  }
  DuckLogicalType(DuckLogicalType&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
  DuckLogicalType(const DuckLogicalType&) = delete;
  DuckLogicalType& operator=(const DuckLogicalType&) = delete;
  DuckLogicalType& operator=(DuckLogicalType&&) = delete;
  duckdb_logical_type get() const { return t_; }

 private:
  duckdb_logical_type t_ = nullptr;
};

class DuckPrepared;

// One connection to the process database. Not shared between threads.
class DuckConnection {
 public:
  DuckConnection();
  ~DuckConnection();
  DuckConnection(const DuckConnection&) = delete;
  DuckConnection& operator=(const DuckConnection&) = delete;
  duckdb_connection get() const { return c_; }

  // Runs a statement without parameters; throws DuckError with the engine's message.
  void execute(const std::string& sql);
  DuckPrepared prepare(const std::string& sql);

 private:
  duckdb_connection c_ = nullptr;
};

class DuckPrepared {
 public:
  DuckPrepared(DuckPrepared&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  DuckPrepared(const DuckPrepared&) = delete;
  DuckPrepared& operator=(const DuckPrepared&) = delete;
  DuckPrepared& operator=(DuckPrepared&&) = delete;
  ~DuckPrepared() {
    if (p_) duckdb_destroy_prepare(&p_);
  }
  // Parameters count from 1, as in the engine.
  void bind_text(idx_t index, std::string_view text);
  void bind_int64(idx_t index, std::int64_t value);
  // Runs the statement; the result streams its chunks (fetch_chunk) rather than holding them all.
  void execute_streaming(DuckResult& out);
  void execute(DuckResult& out);

 private:
  friend class DuckConnection;
  explicit DuckPrepared(duckdb_prepared_statement p) : p_(p) {}
  duckdb_prepared_statement p_ = nullptr;
};

// Appends whole data chunks to one temporary table of the connection (CREATE TEMP TABLE):
// temporary tables vanish with their connection, so a failed write leaves nothing behind.
class DuckAppender {
 public:
  DuckAppender(DuckConnection& con, const std::string& temp_table);
  ~DuckAppender();
  DuckAppender(const DuckAppender&) = delete;
  DuckAppender& operator=(const DuckAppender&) = delete;
  void append(const DuckChunk& chunk);
  // Makes every appended row visible to the connection's next statement.
  void close();

 private:
  std::string error_text() const;
  duckdb_appender a_ = nullptr;
};

// Next chunk of a result, or an empty DuckChunk at its end. Throws DuckError when the query
// failed while streaming.
DuckChunk fetch_chunk(DuckResult& result);

// "name" with inner quotes doubled: safe for any column or table name.
std::string quote_identifier(std::string_view name);
// 'text' with inner quotes doubled: a standard string literal (no backslash escapes).
std::string quote_literal(std::string_view text);
// A file path as the engine's file readers take it: the engine expands "*", "?" and "[...]" as
// patterns, so those characters are each wrapped in a one-character class ("[[]") to name
// exactly this one file.
std::string escape_glob(std::string_view path);

}  // namespace skv::ddb
