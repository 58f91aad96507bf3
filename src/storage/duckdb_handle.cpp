/*
 * Opens the process's single in-memory engine database lazily, and wraps connections, prepared
 * statements, streamed results, appenders and chunks so that each C handle is freed by its owner
 * and each failure becomes a DuckError carrying the engine's message when there is one.
 * open_database configures and opens the database, then registers the record-table scan on a
 * short-lived connection; every later DuckConnection connects to that same database. The quoting
 * helpers build identifiers, literals and pattern-free file paths for SQL text.
 */
#include "storage/duckdb_handle.h"

#include <mutex>

#include "storage/record_table_scan.h"

namespace skv::ddb {
namespace {

// Frees the configuration on every exit from open_database, the throws included.
struct ConfigGuard {
  duckdb_config c = nullptr;
  ~ConfigGuard() {
    if (c) duckdb_destroy_config(&c);
  }
};

duckdb_database open_database() {
  ConfigGuard cfg;
  if (duckdb_create_config(&cfg.c) == DuckDBError) throw DuckError("cannot create the database configuration");
  const char* settings[][2] = {
      {"autoinstall_known_extensions", "false"},
      {"autoload_known_extensions", "false"},
      // Results in the order the files hold them: the stores keep rows in arrival order.
      {"preserve_insertion_order", "true"},
      // Our files are replaced by rename many times a second; a cache keyed on path and
      // modification time could serve the bytes of the file that was replaced.
      {"enable_external_file_cache", "false"},
      // One engine thread: the listeners and the screen keep the other core, and on two cores
      // parallel scans and writes of our file sizes measured slower, not faster.
      {"threads", "1"},
  };
  // Any option the engine rejects aborts the open rather than letting it run with the default.
  for (const auto& s : settings)
    if (duckdb_set_config(cfg.c, s[0], s[1]) == DuckDBError)
      throw DuckError(std::string("cannot set database option ") + s[0]);
  duckdb_database db = nullptr;
  char* err = nullptr;
  // A null path opens an in-memory database; the engine's error text is copied first and then
  // released with duckdb_free.
  if (duckdb_open_ext(nullptr, &db, cfg.c, &err) == DuckDBError) {
    std::string msg = err ? err : "unknown error";
    if (err) duckdb_free(err);
    throw DuckError("cannot open the embedded database: " + msg);
  }
  duckdb_connection con = nullptr;
  if (duckdb_connect(db, &con) == DuckDBError) {
    duckdb_close(&db);
    throw DuckError("cannot connect to the embedded database");
  }
  // If registration fails, both the connection and the database are closed, so nothing half-opened
  // is left behind and the next database() call starts fresh.
  try {
    register_record_table_scan(con);
  } catch (...) {
    duckdb_disconnect(&con);
    duckdb_close(&db);
    throw;
  }
  duckdb_disconnect(&con);
  return db;
}

}  // namespace

duckdb_database database() {
  // Opened once; a failed open is retried on the next call rather than remembered.
  static std::mutex m;
  static duckdb_database db = nullptr;
  std::lock_guard<std::mutex> lock(m);
  // db stays null when open_database throws, so a later call tries again; the mutex makes
  // concurrent first calls open only one database.
  if (!db) db = open_database();
  return db;
}

std::string DuckResult::column_name(idx_t i) {
  const char* n = duckdb_column_name(&r_, i);
  // The engine gives null for an index out of range, which becomes an empty name here.
  return n ? n : "";
}

DuckConnection::DuckConnection() {
  if (duckdb_connect(database(), &c_) == DuckDBError) throw DuckError("cannot connect to the embedded database");
}

DuckConnection::~DuckConnection() {
  if (c_) duckdb_disconnect(&c_);
}

void DuckConnection::execute(const std::string& sql) {
  DuckResult r;
  if (duckdb_query(c_, sql.c_str(), r.get()) == DuckDBError) {
    const char* e = duckdb_result_error(r.get());
    throw DuckError(e ? e : "query failed");
  }
}

DuckPrepared DuckConnection::prepare(const std::string& sql) {
  duckdb_prepared_statement p = nullptr;
  const auto st = duckdb_prepare(c_, sql.c_str(), &p);
  // Wrapped before the status check so the statement is destroyed even when preparation fails; the
  // error text is read from it before that happens.
  DuckPrepared prepared(p);
  if (st == DuckDBError) {
    const char* e = p ? duckdb_prepare_error(p) : nullptr;
    throw DuckError(e ? e : "cannot prepare statement");
  }
  return prepared;
}

void DuckPrepared::bind_text(idx_t index, std::string_view text) {
  if (duckdb_bind_varchar_length(p_, index, text.data(), text.size()) == DuckDBError)
    throw DuckError("cannot bind parameter " + std::to_string(index));
}

void DuckPrepared::bind_int64(idx_t index, std::int64_t value) {
  if (duckdb_bind_int64(p_, index, value) == DuckDBError)
    throw DuckError("cannot bind parameter " + std::to_string(index));
}

void DuckPrepared::execute_streaming(DuckResult& out) {
  duckdb_pending_result pending = nullptr;
  // Destroys the pending result on both the throwing and the normal exit; the rows stay reachable
  // through out.
  struct PendingGuard {
    duckdb_pending_result* p;
    ~PendingGuard() { duckdb_destroy_pending(p); }
  } guard{&pending};
  if (duckdb_pending_prepared_streaming(p_, &pending) == DuckDBError) {
    const char* e = pending ? duckdb_pending_error(pending) : nullptr;
    throw DuckError(e ? e : "cannot start query");
  }
  if (duckdb_execute_pending(pending, out.get()) == DuckDBError) {
    const char* e = duckdb_result_error(out.get());
    throw DuckError(e ? e : "query failed");
  }
}

void DuckPrepared::execute(DuckResult& out) {
  if (duckdb_execute_prepared(p_, out.get()) == DuckDBError) {
    const char* e = duckdb_result_error(out.get());
    throw DuckError(e ? e : "query failed");
  }
}

DuckAppender::DuckAppender(DuckConnection& con, const std::string& temp_table) {
  if (duckdb_appender_create_ext(con.get(), "temp", "main", temp_table.c_str(), &a_) == DuckDBError) {
    const std::string e = error_text();
    throw DuckError("cannot create appender: " + e);
  }
}

DuckAppender::~DuckAppender() {
  if (a_) duckdb_appender_destroy(&a_);
}

std::string DuckAppender::error_text() const {
  if (!a_) return "unknown error";
  const char* e = duckdb_appender_error(a_);
  return e ? e : "unknown error";
}

void DuckAppender::append(const DuckChunk& chunk) {
  if (duckdb_append_data_chunk(a_, chunk.get()) == DuckDBError) throw DuckError(error_text());
}

void DuckAppender::close() {
  if (duckdb_appender_close(a_) == DuckDBError) throw DuckError(error_text());
}

DuckChunk fetch_chunk(DuckResult& result) {
  // A null chunk means either the end of the stream or a failure; only a non-empty error text
  // tells the two apart.
  DuckChunk c(duckdb_fetch_chunk(*result.get()));
  if (!c) {
    const char* e = duckdb_result_error(result.get());
    if (e && *e) throw DuckError(e);
  }
  return c;
}

std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // Example: my"col becomes "my""col".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string quote_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string escape_glob(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Example: data[1].parquet becomes data[[]1].parquet; the closing bracket needs no escape once
    // the opening one is literal.
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace skv::ddb
