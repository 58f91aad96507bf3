/*
 * Lets DuckDB queries read in-memory RecordTables through a table function that takes a ticket
 * number. A RecordTableScan registers the table's address under a new ticket in a process-wide,
 * mutex-guarded map for its own lifetime and supplies the matching FROM text.
 * register_record_table_scan must run on a connection before that text is used there. At bind the
 * ticket is resolved and columns c0, c1, ... are declared using storage_type. Each scan call then
 * copies at most one vector-size batch through fill_vector on a single thread. Bind keeps the raw
 * table pointer, so the table must outlive the query.
 */
#include "storage/record_table_scan.h"

#include <cstring>
#include <map>
#include <mutex>

#include "storage/duckdb_handle.h"

namespace skv::ddb {
namespace {

constexpr const char* kFunctionName = "skv_record_table";

// Tickets rather than raw addresses in the SQL text: a statement can only reach a table that
// is registered at that moment.
struct Registry {
  std::mutex m;
  std::map<std::int64_t, const RecordTable*> tables;
  // Tickets start at 1 and only grow, so an erased ticket is never reused within the process.
  std::int64_t next = 1;
};

Registry& registry() {
  // Heap-allocated and never freed, so exit-time destruction cannot remove the map while a scan
  // still looks tables up.
  static auto* r = new Registry();  // never destroyed: scans may run during exit
  return *r;
}

const RecordTable* lookup(std::int64_t ticket) {
  auto& r = registry();
  std::lock_guard lk(r.m);
  auto it = r.tables.find(ticket);
  return it == r.tables.end() ? nullptr : it->second;
}

struct ScanState {
  std::size_t next = 0;
};

void scan_bind(duckdb_bind_info info) {
  duckdb_value v = duckdb_bind_get_parameter(info, 0);
  const std::int64_t ticket = duckdb_get_int64(v);
  duckdb_destroy_value(&v);
  const RecordTable* t = lookup(ticket);
  if (!t) {
    duckdb_bind_set_error(info, "no table is registered under this ticket");
    return;
  }
  for (std::size_t i = 0; i < t->num_columns(); ++i) {
    // Columns are named by position, c0, c1, ..., not by the table's column names.
    DuckLogicalType type(storage_type(t->columns()[i].kind()));
    std::string name(1, 'c');
    name += std::to_string(i);
    duckdb_bind_add_result_column(info, name.c_str(), type.get());
  }
  duckdb_bind_set_cardinality(info, t->num_rows(), true);
  // The pointer is stored with no destructor; later calls never consult the registry, so erasing
  // the ticket mid-query does not stop the scan.
  duckdb_bind_set_bind_data(info, const_cast<RecordTable*>(t), nullptr);
}

void scan_init(duckdb_init_info info) {
  duckdb_init_set_init_data(info, new ScanState(), [](void* p) { delete static_cast<ScanState*>(p); });
  // One thread, because the single ScanState counter is not shared safely.
  duckdb_init_set_max_threads(info, 1);
}

void scan_function(duckdb_function_info info, duckdb_data_chunk output) {
  const auto* t = static_cast<const RecordTable*>(duckdb_function_get_bind_data(info));
  auto* state = static_cast<ScanState*>(duckdb_function_get_init_data(info));
  const std::size_t rows = t->num_rows();
  // The remaining rows are clamped at zero; with 5000 rows and a vector size of 2048 the calls
  // return 2048, 2048, 904, then 0, which ends the scan.
  const std::size_t n = std::min<std::size_t>(duckdb_vector_size(), rows - std::min(rows, state->next));
  for (std::size_t c = 0; c < t->num_columns(); ++c)
    fill_vector(duckdb_data_chunk_get_vector(output, c), t->columns()[c], state->next, n);
  duckdb_data_chunk_set_size(output, n);
  state->next += n;
}

}  // namespace

duckdb_type storage_type(ValueKind k) {
  switch (k) {
    case ValueKind::Int: return DUCKDB_TYPE_BIGINT;
    case ValueKind::Double: return DUCKDB_TYPE_DOUBLE;
    case ValueKind::Text: return DUCKDB_TYPE_VARCHAR;
    case ValueKind::Timestamp: return DUCKDB_TYPE_TIMESTAMP;
    case ValueKind::Bool: return DUCKDB_TYPE_BOOLEAN;
    case ValueKind::Null: break;
  }
  // Null-kind columns are declared INTEGER; fill_vector marks every one of their rows invalid, so
  // they read as all NULL.
  return DUCKDB_TYPE_INTEGER;
}

const char* storage_type_sql(ValueKind k) {
  switch (k) {
    case ValueKind::Int: return "BIGINT";
    case ValueKind::Double: return "DOUBLE";
    case ValueKind::Text: return "VARCHAR";
    case ValueKind::Timestamp: return "TIMESTAMP";
    case ValueKind::Bool: return "BOOLEAN";
    case ValueKind::Null: break;
  }
  return "INTEGER";
}

void fill_vector(duckdb_vector vec, const Column& col, std::size_t from, idx_t n) {
  if (n == 0) return;
  const auto& valid = col.validity();
  bool any_invalid = col.kind() == ValueKind::Null;
  // Checks the batch window for nulls first, so the validity mask is made writable only when
  // needed.
  for (idx_t i = 0; i < n && !any_invalid; ++i) any_invalid = valid[from + i] == 0;
  if (any_invalid) {
    duckdb_vector_ensure_validity_writable(vec);
    std::uint64_t* validity = duckdb_vector_get_validity(vec);
    for (idx_t i = 0; i < n; ++i)
      if (col.kind() == ValueKind::Null || !valid[from + i]) duckdb_validity_set_row_invalid(validity, i);
  }
  void* data = duckdb_vector_get_data(vec);
  switch (col.kind()) {
    case ValueKind::Null: break;
    case ValueKind::Int:
    // Timestamps are copied as the same 64-bit values as ints, with no conversion.
    case ValueKind::Timestamp: std::memcpy(data, col.ints().data() + from, n * sizeof(std::int64_t)); break;
    case ValueKind::Double: std::memcpy(data, col.doubles().data() + from, n * sizeof(double)); break;
    case ValueKind::Bool: {
      auto* p = static_cast<bool*>(data);
      // Bool cells are stored as bytes and converted one by one to bool.
      for (idx_t i = 0; i < n; ++i) p[i] = col.bools()[from + i] != 0;
      break;
    }
    case ValueKind::Text:
      for (idx_t i = 0; i < n; ++i) {
        // Null text cells are skipped because the validity mask already marks them.
        if (!valid[from + i]) continue;
        const auto& s = col.texts()[from + i];
        duckdb_vector_assign_string_element_len(vec, i, s.data(), s.size());
      }
      break;
  }
}

RecordTableScan::RecordTableScan(const RecordTable& table) {
  auto& r = registry();
  std::lock_guard lk(r.m);
  ticket_ = r.next++;
  // The ticket maps to the caller's table, which must stay alive until this object is destroyed.
  r.tables[ticket_] = &table;
}

RecordTableScan::~RecordTableScan() {
  auto& r = registry();
  std::lock_guard lk(r.m);
  r.tables.erase(ticket_);
}

// With ticket 7 this yields "skv_record_table(7)".
std::string RecordTableScan::from_clause() const {
  std::string out(kFunctionName);
  out += '(';
  out += std::to_string(ticket_);
  out += ')';
  return out;
}

void register_record_table_scan(duckdb_connection con) {
  duckdb_table_function f = duckdb_create_table_function();
  duckdb_table_function_set_name(f, kFunctionName);
  DuckLogicalType ticket(DUCKDB_TYPE_BIGINT);
  duckdb_table_function_add_parameter(f, ticket.get());
  duckdb_table_function_set_bind(f, scan_bind);
  duckdb_table_function_set_init(f, scan_init);
  duckdb_table_function_set_function(f, scan_function);
  const auto st = duckdb_register_table_function(con, f);
  duckdb_destroy_table_function(&f);
  // The function object is destroyed whatever the outcome; a failed registration throws DuckError.
  if (st == DuckDBError) throw DuckError("cannot register the record table scan");
}

}  // namespace skv::ddb
