/*
 * Reads and writes Parquet files through DuckDB's C API. read_parquet_or_throw serves every
 * reader: it reads the schema, rebuilds the SELECT with casts for types it cannot take as stored
 * and without unwanted columns, then streams chunks into one ColumnSink per column, which builds
 * typed cells and finally a Column. append_parquet adds rows to an existing file by copying the
 * stored rows UNION ALL the new ones into a replacing file, and answers Unsupported whenever the
 * stored schema and the new columns do not line up exactly. write_parquet writes a whole table the
 * same way. Journal sequence numbers ride in key/value metadata written by parquet_copy_options
 * and read back by parquet_journal_seq.
 */
#include "storage/parquet_io.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <string_view>

#include "core/replacing_file.h"
#include "core/time_text_reader.h"
#include "core/uuid.h"
#include "storage/duckdb_handle.h"
#include "storage/duckdb_types.h"
#include "storage/file_append_log.h"
#include "storage/record_table_scan.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

using ddb::DuckChunk;
using ddb::DuckConnection;
using ddb::DuckError;
using ddb::DuckResult;

void set_error(std::string* error, const std::string& text) {
  // A null pointer means the caller does not want the text.
  if (error) *error = text;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates toward zero; this rounds down instead. For -1500 / 1000, q is -1, the
  // remainder -500 is nonzero and the signs differ, so the result is -2.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// pandas writes a non-trivial index as "__index_level_N__": it is row labelling, not data, and
// pandas itself turns it back into the index on reading.
bool is_pandas_index_column(const std::string& name) {
  // Built once; regex_match needs the whole name to match, so "__index_level_0__" is an index
  // column while "x__index_level_0__" is not.
  static const std::regex re("__index_level_[0-9]+__");
  return std::regex_match(name, re);
}

enum class ReadAs { Null, Bool, Int, UInt64, Double, Float, Text, Timestamp, Date };

struct TypeMapping {
  bool native = true;        // read as the engine returns it
  const char* cast = nullptr;  // else the SQL type to cast to first
};

// Types returned natively are the ones ColumnSink::append has a branch for. Decimals are read as
// DOUBLE and 128-bit integers as BIGINT through a cast in the rebuilt SELECT.
TypeMapping mapping_for(duckdb_type t) {
  switch (t) {
    case DUCKDB_TYPE_BOOLEAN:
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT:
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_VARCHAR:
    case DUCKDB_TYPE_TIMESTAMP:
    case DUCKDB_TYPE_TIMESTAMP_S:
    case DUCKDB_TYPE_TIMESTAMP_MS:
    case DUCKDB_TYPE_TIMESTAMP_NS:
    case DUCKDB_TYPE_TIMESTAMP_TZ:
    case DUCKDB_TYPE_DATE:
    case DUCKDB_TYPE_SQLNULL:
      return {};
    case DUCKDB_TYPE_DECIMAL:
      return {false, "DOUBLE"};
    case DUCKDB_TYPE_HUGEINT:
    case DUCKDB_TYPE_UHUGEINT:
      return {false, "BIGINT"};
    default:  // enums, blobs, uuids, times, intervals, nested types: their text form
      return {false, "VARCHAR"};
  }
}

std::string_view text_of(duckdb_string_t& s) {
  // DuckDB keeps short strings inside the struct and longer ones behind a pointer into the chunk,
  // so the view must be used before the next chunk is fetched.
  const char* p = duckdb_string_is_inlined(s) ? s.value.inlined.inlined : s.value.pointer.ptr;
  return std::string_view(p, duckdb_string_t_length(s));
}

// Gathers one result column into typed vectors.
class ColumnSink {
 public:
  // as_time: a text column is read as times (a text that is not a date and time is null).
  // match: the column is read as booleans, true where the cell is a text equal to it.
  ColumnSink(std::string name, duckdb_type type, bool as_time = false, const std::string* match = nullptr)
      : name_(std::move(name)), type_(type), text_as_time_(as_time && type == DUCKDB_TYPE_VARCHAR), match_(match) {}

  // Room for the whole column up front: growing vectors of a million cells copies them again
  // and again.
  void reserve(std::size_t rows) {
    // valid_ is reserved for every kind of column, since each one records validity.
    valid_.reserve(rows);
    // A match column only ever fills b8_, whatever its stored type.
    if (match_) {
      b8_.reserve(rows);
      return;
    }
    switch (type_) {
      case DUCKDB_TYPE_SQLNULL: break;
      case DUCKDB_TYPE_BOOLEAN: b8_.reserve(rows); break;
      case DUCKDB_TYPE_FLOAT:
      case DUCKDB_TYPE_DOUBLE: f64_.reserve(rows); break;
      case DUCKDB_TYPE_VARCHAR:
        if (text_as_time_) {
          i64_.reserve(rows);
        } else {
          str_.reserve(rows);
        }
        break;
      default: i64_.reserve(rows); break;
    }
  }

  void append(duckdb_vector vec, idx_t n) {
    // Every chunk grows valid_ by n first. Each data branch below then adds exactly n cells, which
    // keeps every value vector aligned with valid_ row for row.
    const std::uint64_t* validity = duckdb_vector_get_validity(vec);
    const std::size_t base = valid_.size();
    valid_.resize(base + n);
    // A null validity mask means every row of the chunk is valid.
    for (idx_t i = 0; i < n; ++i) valid_[base + i] = (!validity || duckdb_validity_row_is_valid(const_cast<std::uint64_t*>(validity), i)) ? 1 : 0;
    void* data = duckdb_vector_get_data(vec);
    if (match_) {
      matches_from(data, base, n);
      return;
    }
    switch (type_) {
      case DUCKDB_TYPE_SQLNULL: break;
      case DUCKDB_TYPE_BOOLEAN: {
        // Bytes rather than bool: the slots of null cells hold whatever was there.
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (idx_t i = 0; i < n; ++i) b8_.push_back(p[i] != 0 ? 1 : 0);
        break;
      }
      case DUCKDB_TYPE_TINYINT: ints_from<std::int8_t>(data, n); break;
      case DUCKDB_TYPE_SMALLINT: ints_from<std::int16_t>(data, n); break;
      case DUCKDB_TYPE_INTEGER: ints_from<std::int32_t>(data, n); break;
      case DUCKDB_TYPE_BIGINT: ints_from<std::int64_t>(data, n); break;
      case DUCKDB_TYPE_UTINYINT: ints_from<std::uint8_t>(data, n); break;
      case DUCKDB_TYPE_USMALLINT: ints_from<std::uint16_t>(data, n); break;
      case DUCKDB_TYPE_UINTEGER: ints_from<std::uint32_t>(data, n); break;
      case DUCKDB_TYPE_UBIGINT: {
        const auto* p = static_cast<const std::uint64_t*>(data);
        for (idx_t i = 0; i < n; ++i) {
          // Only valid cells are range-checked; the slot of a null cell may hold any value.
          if (valid_[base + i] && p[i] > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DuckError("column " + name_ + " holds an unsigned integer beyond the 64-bit signed range");
          i64_.push_back(static_cast<std::int64_t>(p[i]));
        }
        break;
      }
      case DUCKDB_TYPE_FLOAT: {
        const auto* p = static_cast<const float*>(data);
        for (idx_t i = 0; i < n; ++i) f64_.push_back(static_cast<double>(p[i]));
        break;
      }
      case DUCKDB_TYPE_DOUBLE: {
        const auto* p = static_cast<const double*>(data);
        f64_.insert(f64_.end(), p, p + n);
        break;
      }
      case DUCKDB_TYPE_VARCHAR: {
        auto* p = static_cast<duckdb_string_t*>(data);
        if (text_as_time_) {
          times_from(p, base, n);
          break;
        }
        for (idx_t i = 0; i < n; ++i) {
          if (!valid_[base + i]) {
            str_.emplace_back();
            continue;
          }
          str_.emplace_back(text_of(p[i]));
        }
        break;
      }
      case DUCKDB_TYPE_TIMESTAMP:
      // A zoned (UTC-adjusted) stamp is kept as its UTC wall-clock time with the zone dropped.
      case DUCKDB_TYPE_TIMESTAMP_TZ: ints_from<std::int64_t>(data, n); break;
      // Seconds and milliseconds are multiplied up to microseconds; nanoseconds are divided down
      // with floor_div, so -1500 ns becomes -2 µs.
      case DUCKDB_TYPE_TIMESTAMP_S: scaled_from(data, n, 1'000'000, 1); break;
      case DUCKDB_TYPE_TIMESTAMP_MS: scaled_from(data, n, 1'000, 1); break;
      case DUCKDB_TYPE_TIMESTAMP_NS: scaled_from(data, n, 1, 1'000); break;
      case DUCKDB_TYPE_DATE: {
        const auto* p = static_cast<const std::int32_t*>(data);
        // A DATE counts days since the epoch; day 1 becomes 86,400,000,000 µs, midnight of that
        // day.
        for (idx_t i = 0; i < n; ++i) i64_.push_back(static_cast<std::int64_t>(p[i]) * 86'400LL * 1'000'000LL);
        break;
      }
      default:
        // A type without a branch above stops the whole read with an error naming the column.
        throw DuckError("column " + name_ + " has a type this reader does not take");
    }
  }

  // The vectors are moved out, so a sink yields its column only once.
  Column finish() {
    if (match_) return Column::from_bools(name_, std::move(b8_), std::move(valid_));
    switch (type_) {
      case DUCKDB_TYPE_SQLNULL: return null_column();
      case DUCKDB_TYPE_BOOLEAN: return Column::from_bools(name_, std::move(b8_), std::move(valid_));
      case DUCKDB_TYPE_FLOAT:
      case DUCKDB_TYPE_DOUBLE: return Column::from_doubles(name_, std::move(f64_), std::move(valid_));
      case DUCKDB_TYPE_VARCHAR:
        if (text_as_time_) return Column::from_timestamps(name_, std::move(i64_), std::move(valid_));
        return Column::from_texts(name_, std::move(str_), std::move(valid_));
      case DUCKDB_TYPE_TIMESTAMP:
      case DUCKDB_TYPE_TIMESTAMP_TZ:
      case DUCKDB_TYPE_TIMESTAMP_S:
      case DUCKDB_TYPE_TIMESTAMP_MS:
      case DUCKDB_TYPE_TIMESTAMP_NS:
      case DUCKDB_TYPE_DATE: return Column::from_timestamps(name_, std::move(i64_), std::move(valid_));
      default: break;
    }
    // An integer column without a single value is how writers store a column of nulls (ours
    // included); reading it as "no kind yet" lets later rows of any kind fill it.
    bool any_valid = false;
    for (auto v : valid_) any_valid = any_valid || v;
    // For example, an INTEGER column of three nulls comes back as a null column of three rows.
    if (ddb::number_kind(type_) == ddb::NumberKind::Integer && !any_valid) return null_column();
    return Column::from_ints(name_, std::move(i64_), std::move(valid_));
  }

 private:
  // The row count comes from valid_, the one vector a SQLNULL column fills.
  Column null_column() { return Column::nulls(name_, valid_.size()); }

  template <typename T>
  void ints_from(void* data, idx_t n) {
    const auto* p = static_cast<const T*>(data);
    for (idx_t i = 0; i < n; ++i) i64_.push_back(static_cast<std::int64_t>(p[i]));
  }
  // Stored units to microseconds; sub-microsecond parts are floored so that order is kept.
  void scaled_from(void* data, idx_t n, std::int64_t mul, std::int64_t div) {
    const auto* p = static_cast<const std::int64_t*>(data);
    // With div of 1 the value is multiplied, and mul of 1 leaves it as it is.
    for (idx_t i = 0; i < n; ++i) i64_.push_back(div > 1 ? floor_div(p[i], div) : p[i] * mul);
  }

  void matches_from(void* data, std::size_t base, idx_t n) {
    if (type_ != DUCKDB_TYPE_VARCHAR) {  // no value of another type equals a text
      b8_.resize(b8_.size() + n, 0);
      return;
    }
    auto* p = static_cast<duckdb_string_t*>(data);
    for (idx_t i = 0; i < n; ++i) {
      bool equal = false;
      // A null text cell never matches, so it reads as false but stays null in valid_.
      if (valid_[base + i]) {
        equal = text_of(p[i]) == *match_;
      }
      b8_.push_back(equal ? 1 : 0);
    }
  }

  void times_from(duckdb_string_t* p, std::size_t base, idx_t n) {
    for (idx_t i = 0; i < n; ++i) {
      // Null cells and texts the reader cannot parse both end up null, with 0 kept as a
      // placeholder value.
      std::optional<std::int64_t> t;
      if (valid_[base + i]) {
        t = time_reader_.parse(text_of(p[i]));
      }
      i64_.push_back(t.value_or(0));
      valid_[base + i] = t ? 1 : 0;
    }
  }

  std::string name_;
  duckdb_type type_;
  bool text_as_time_ = false;
  const std::string* match_ = nullptr;
  // One reader per sink, so columns never share parsing state.
  TimeTextReader time_reader_;
  CellVector<std::int64_t> i64_;
  CellVector<double> f64_;
  CellVector<std::string> str_;
  CellVector<std::uint8_t> b8_;
  CellVector<std::uint8_t> valid_;
};

std::string describe_path_problem(const std::string& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  // A status that cannot be read is reported the same way as a missing file.
  if (ec || !fs::exists(st)) return "No such file: " + path;
  if (fs::is_directory(st)) return "Is a directory, not a Parquet file: " + path;
  if (!fs::is_regular_file(st)) return "Not a regular file: " + path;
  // An empty text means the path is a regular file.
  return {};
}

// The row count from the file's footer (no data pages read); nothing when it cannot be had.
std::optional<std::size_t> stored_row_count(DuckConnection& con, const std::string& source) {
  try {
    auto stmt = con.prepare("SELECT count(*)::BIGINT FROM read_parquet(?)");
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute(res);
    DuckChunk chunk = ddb::fetch_chunk(res);
    // No chunk or an empty one means the count could not be had.
    if (!chunk || chunk.size() == 0) return std::nullopt;
    const auto* p = static_cast<const std::int64_t*>(duckdb_vector_get_data(chunk.vector(0)));
    // A negative count would be meaningless as a size, so it is taken as 0.
    return p[0] > 0 ? static_cast<std::size_t>(p[0]) : 0;
  } catch (const DuckError&) {
    return std::nullopt;
  }
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// selection: every column as stored when null. known_rows: the file's row count when the caller
// has it, which saves a query. positions: only the rows at these places of the file (0-based),
// in file order.
RecordTable read_parquet_or_throw(const std::string& path, const ColumnSelection* selection = nullptr,
                                  std::optional<std::size_t> known_rows = std::nullopt,
                                  const std::vector<std::uint64_t>* positions = nullptr) {
  // A null wanted list, from no selection or an empty column list, means every stored column.
  const std::vector<std::string>* wanted = selection && !selection->columns.empty() ? &selection->columns : nullptr;
  // An empty position list can return no rows, so there is nothing to reserve and no count query.
  if (positions && positions->empty()) known_rows = 0;
  if (auto problem = describe_path_problem(path); !problem.empty()) throw DuckError(problem);
  // read_parquet takes glob patterns, so the path is escaped to name just this file.
  const std::string source = ddb::escape_glob(fs::absolute(path).string());
  DuckConnection con;
  // A count that cannot be had leaves the reservation out; the read itself reports the problem.
  const std::size_t expected_rows = known_rows ? *known_rows : stored_row_count(con, source).value_or(0);

  // First pass as stored; when some column needs a conversion, once more with casts. A reader
  // of a few columns only looks at the schema first, so the scan never decodes the others.
  const bool narrowed = wanted || positions;
  // When narrowing, the first pass returns no rows and only supplies names and types for the
  // rewrite.
  std::string sql = narrowed ? "SELECT * FROM read_parquet(?) LIMIT 0" : "SELECT * FROM read_parquet(?)";
  // The positions travel as parameters; the engine's own row number picks them during the scan.
  std::string row_filter;
  if (positions) {
    // The placeholders for positions start at the second parameter, because the first one is the
    // source path.
    row_filter = " WHERE file_row_number IN (";
    for (std::size_t i = 0; i < positions->size(); ++i) row_filter += i == 0 ? "?" : ", ?";
    // An empty list becomes "IN (NULL)", which matches no row.
    if (positions->empty()) row_filter += "NULL";
    row_filter += ") ORDER BY file_row_number";
  }
  for (int pass = 0; pass < 2; ++pass) {
    auto stmt = con.prepare(sql);
    stmt.bind_text(1, source);
    // Positions are bound only on the second pass, because only the rewritten SQL carries the row
    // filter.
    if (positions && pass == 1) {
      for (std::size_t i = 0; i < positions->size(); ++i)
        stmt.bind_int64(i + 2, static_cast<std::int64_t>((*positions)[i]));
    }
    DuckResult res;
    stmt.execute_streaming(res);
    const idx_t ncol = res.column_count();
    std::vector<std::string> names(ncol);
    std::vector<duckdb_type> types(ncol);
    bool needs_cast = false;
    bool narrow = false;
    std::vector<bool> keep(ncol, true);
    for (idx_t i = 0; i < ncol; ++i) {
      names[i] = res.column_name(i);
      types[i] = res.column_type(i);
      if (wanted) keep[i] = listed(*wanted, names[i]);
      narrow = narrow || !keep[i];
      needs_cast = needs_cast || (keep[i] && !mapping_for(types[i]).native);
    }
    // The SQL is rewritten when casts are needed, when columns are dropped, or on a narrowed first
    // pass. Needing this again on the second pass means the casts did not give readable types, so
    // the read fails.
    if (needs_cast || narrow || (narrowed && pass == 0)) {
      if (pass == 1) throw DuckError("column types could not be converted");
      std::string select;
      for (idx_t i = 0; i < ncol; ++i) {
        if (!keep[i]) continue;
        if (!select.empty()) select += ", ";
        const auto m = mapping_for(types[i]);
        const auto q = ddb::quote_identifier(names[i]);
        select += m.native ? q : "CAST(" + q + " AS " + m.cast + ") AS " + q;
      }
      // For example, a read of column "speed" from a file without it returns a table with no
      // columns.
      if (select.empty()) return RecordTable();  // none of the wanted columns is stored here
      sql = "SELECT " + select +
            (positions ? " FROM read_parquet(?, file_row_number = true)" + row_filter : " FROM read_parquet(?)");
      continue;
    }
    std::vector<ColumnSink> sinks;
    sinks.reserve(ncol);
    for (idx_t i = 0; i < ncol; ++i) {
      const std::string* match = nullptr;
      // When several matches name the same column, the last one wins.
      if (selection)
        for (const auto& [column, value] : selection->text_matches)
          if (column == names[i]) match = &value;
      sinks.emplace_back(names[i], types[i], selection && listed(selection->text_times, names[i]), match);
      // The expected row count is only a reservation; 0 when unknown just skips it.
      sinks.back().reserve(expected_rows);
    }
    while (true) {
      DuckChunk chunk = ddb::fetch_chunk(res);
      if (!chunk) break;
      const idx_t n = chunk.size();
      // An empty chunk adds nothing, and the loop ends only when no chunk is returned.
      if (n == 0) continue;
      for (idx_t i = 0; i < ncol; ++i) sinks[i].append(chunk.vector(i), n);
    }
    RecordTable out;
    for (idx_t i = 0; i < ncol; ++i) {
      // pandas index columns are read like the rest and dropped only when building the table.
      if (is_pandas_index_column(names[i])) continue;
      out.add_column(sinks[i].finish());
    }
    return out;
  }
  // Reached only if both passes rewrote the SQL, which the check above already turns into this
  // error.
  throw DuckError("column types could not be converted");
}

// ---------------------------------------------------------------------------------------------

std::string internal_name(std::size_t i) {
  // The scan's columns are addressed by index: column 2 is c2, and the stored names are restored
  // through AS.
  std::string s(1, 'c');
  s += std::to_string(i);
  return s;
}

constexpr const char* kJournalSeqKey = "skelvane_journal_seq";

void write_table_file(const RecordTable& table, const std::string& file, std::optional<std::uint64_t> journal_seq) {
  DuckConnection con;
  ddb::RecordTableScan scan(table);
  std::string select;
  const auto& cols = table.columns();
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (i) select += ", ";
    select += internal_name(i);
    select += " AS ";
    select += ddb::quote_identifier(cols[i].name());
  }
  // quote_identifier and quote_literal let column names and file paths with quotes or spaces pass
  // into the statement.
  con.execute("COPY (SELECT " + select + " FROM " + scan.from_clause() + ") TO " + ddb::quote_literal(file) + " (" +
              parquet_copy_options(journal_seq) + ")");
}

// The SQL type a stored column has when it is one this layer writes, or nullptr.
const char* own_type_sql(duckdb_type t) {
  // These are the only stored types append_parquet extends in place; any other stored type makes
  // it answer Unsupported.
  switch (t) {
    case DUCKDB_TYPE_BIGINT: return "BIGINT";
    case DUCKDB_TYPE_DOUBLE: return "DOUBLE";
    case DUCKDB_TYPE_VARCHAR: return "VARCHAR";
    case DUCKDB_TYPE_TIMESTAMP: return "TIMESTAMP";
    case DUCKDB_TYPE_BOOLEAN: return "BOOLEAN";
    case DUCKDB_TYPE_INTEGER: return "INTEGER";
    default: return nullptr;
  }
}

std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Reads every row of the file and drops it: tells an unreadable file from a failed write.
bool file_reads_whole(const std::string& source, std::string* error) {
  // It runs only after a failed append: if the stored file cannot be read through, the failure is
  // the file's, not the write's.
  try {
    DuckConnection con;
    auto stmt = con.prepare("SELECT * FROM read_parquet(?)");
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute_streaming(res);
    while (ddb::fetch_chunk(res)) {
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

}  // namespace

AppendResult append_parquet(const std::string& path, const RecordTable& rows, std::size_t* total_rows,
                            std::string* error, std::optional<std::uint64_t> journal_seq) {
  // fail sets the error text when wanted and returns the given result, so each failure below is
  // one return.
  const auto fail = [&](AppendResult r, const std::string& text) {
    if (error) *error = text;
    return r;
  };
  if (auto problem = describe_path_problem(path); !problem.empty()) return fail(AppendResult::ReadFailed, problem);
  // A table that cannot be written at all is Unsupported, with no error text.
  if (parquet_table_problem(rows)) return AppendResult::Unsupported;
  const fs::path target = fs::absolute(path);
  const std::string source = ddb::escape_glob(target.string());

  std::vector<std::string> names;
  std::vector<duckdb_type> types;
  std::size_t stored_rows = 0;
  try {
    DuckConnection con;
    auto stmt = con.prepare("SELECT * FROM read_parquet(?) LIMIT 0");
    stmt.bind_text(1, source);
    DuckResult res;
    stmt.execute(res);
    for (idx_t i = 0; i < res.column_count(); ++i) {
      names.push_back(res.column_name(i));
      types.push_back(res.column_type(i));
    }
    // An unknown stored count becomes 0, so total_rows then counts only the new rows.
    stored_rows = stored_row_count(con, source).value_or(0);
  } catch (const std::exception& e) {
    return fail(AppendResult::ReadFailed, e.what());
  }

  // The united columns: the file's, then the new ones in the order the rows bring them.
  struct Out {
    std::string name;
    const char* type;
    int file_col = -1;
    int row_col = -1;
  };
  std::vector<Out> out;
  // Keys are lower-cased because Parquet readers match names without regard to case.
  std::map<std::string, std::size_t> seen;  // lower-case name -> index in out
  for (std::size_t i = 0; i < names.size(); ++i) {
    const char* t = own_type_sql(types[i]);
    // A stored type outside own_type_sql or a pandas index column means the file was not written
    // here, so it is refused.
    if (!t || is_pandas_index_column(names[i])) return AppendResult::Unsupported;
    // Two stored names that differ only in case cannot be matched to the new columns.
    if (!seen.emplace(lower(names[i]), out.size()).second) return AppendResult::Unsupported;
    out.push_back({names[i], t, static_cast<int>(i), -1});
  }
  const auto& cols = rows.columns();
  for (std::size_t c = 0; c < cols.size(); ++c) {
    auto it = seen.find(lower(cols[c].name()));
    if (it == seen.end()) {
      // A column the file lacks goes at the end, typed from the kind of its values.
      seen.emplace(lower(cols[c].name()), out.size());
      out.push_back({cols[c].name(), ddb::storage_type_sql(cols[c].kind()), -1, static_cast<int>(c)});
      continue;
    }
    Out& o = out[it->second];
    // "Speed" in the rows against a stored "speed" is refused rather than merged.
    if (o.name != cols[c].name()) return AppendResult::Unsupported;  // differs only in case
    o.row_col = static_cast<int>(c);
    // An all-null new column fits any stored type as typed NULLs.
    if (cols[c].kind() == ValueKind::Null) continue;  // nulls of the stored type
    // A stored INTEGER column is how a column of nulls is written; values in it would change
    // its kind, which the long way decides.
    if (std::string(o.type) == "INTEGER" || std::string(o.type) != ddb::storage_type_sql(cols[c].kind()))
      return AppendResult::Unsupported;
  }

  std::string file_side, row_side;
  // Both sides list the same names in the same order, because UNION ALL matches by position; a
  // side lacking a column supplies a typed NULL. With a stored a,b and new rows b,c, the file side
  // is a, b, NULL AS c and the row side is NULL AS a, c0 AS b, c1 AS c.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Out& o = out[i];
    const std::string alias = " AS " + ddb::quote_identifier(o.name);
    const std::string null_of_type = std::string("CAST(NULL AS ") + o.type + ")";
    if (i) {
      file_side += ", ";
      row_side += ", ";
    }
    file_side += (o.file_col >= 0 ? ddb::quote_identifier(o.name) : null_of_type) + alias;
    if (o.row_col >= 0 && cols[static_cast<std::size_t>(o.row_col)].kind() != ValueKind::Null)
      row_side += internal_name(static_cast<std::size_t>(o.row_col)) + alias;
    else
      row_side += null_of_type + alias;
  }

  // Readers that keep what they derived from the stored rows may keep it across this write.
  const auto before = FileIdentity::of(target.string());
  try {
    // The COPY writes to out.path(), and only commit() puts that file in place of the target.
    ReplacingFile out(target, ".parquet");
    DuckConnection con;
    ddb::RecordTableScan scan(rows);
    con.execute("COPY (SELECT " + file_side + " FROM read_parquet(" + ddb::quote_literal(source) +
                ") UNION ALL SELECT " + row_side + " FROM " + scan.from_clause() + ") TO " +
                ddb::quote_literal(out.path()) + " (" + parquet_copy_options(journal_seq) + ")");
    out.commit();
  } catch (const std::exception& e) {
    std::string read_error;
    // Reading the source through again decides between ReadFailed and WriteFailed.
    if (!file_reads_whole(source, &read_error)) return fail(AppendResult::ReadFailed, read_error);
    return fail(AppendResult::WriteFailed, e.what());
  }
  // The append is logged only when both identities could be read.
  if (const auto after = FileIdentity::of(target.string()); before && after)
    FileAppendLog::instance().note_append(target.string(), *before, *after);
  if (total_rows) *total_rows = stored_rows + rows.num_rows();
  return AppendResult::Appended;
}

std::optional<std::string> parquet_table_problem(const RecordTable& table) {
  // Examples: "Speed" and "speed" in one table are refused, as is a table without columns.
  if (table.num_columns() == 0) return "a Parquet file needs at least one column";
  // Parquet readers match names without regard to case and the engine would silently rename
  // the second of two such columns; refusing keeps every value under the name it was given.
  std::map<std::string, std::string> seen;
  for (const auto& c : table.columns()) {
    if (c.name().empty()) return "a column has an empty name";
    std::string key = c.name();
    for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto [it, fresh] = seen.emplace(key, c.name());
    if (!fresh) return "column names differ only in case: " + it->second + ", " + c.name();
  }
  return std::nullopt;
}

std::optional<std::string> parquet_framing_problem(const std::string& path) {
  if (auto problem = describe_path_problem(path); !problem.empty()) return problem;
  // O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  char head[4] = {}, tail[4] = {};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // A Parquet file starts and ends with the 4-byte mark "PAR1" and holds a 4-byte footer length
  // before the last one, so anything under 12 bytes is refused; pread reads each end without
  // moving the file offset.
  const bool ok = size >= 12 && ::pread(fd, head, 4, 0) == 4 && ::pread(fd, tail, 4, size - 4) == 4;
  ::close(fd);
  if (!ok || std::memcmp(head, "PAR1", 4) != 0 || std::memcmp(tail, "PAR1", 4) != 0)
    return "not a Parquet file (no PAR1 marks at both ends): " + path;
  return std::nullopt;
}

std::optional<RecordTable> read_parquet(const std::string& path, std::string* error) {
  try {
    // No selection, so every stored column is read as stored.
    return read_parquet_or_throw(path);
  } catch (const std::exception& e) {
    set_error(error, e.what());
  }
  return std::nullopt;
}

std::optional<RecordTable> read_parquet_columns(const std::string& path, const std::vector<std::string>& columns,
                                                std::string* error) {
  return read_parquet_columns(path, ColumnSelection{columns, {}, {}}, error);
}

std::optional<RecordTable> read_parquet_columns(const std::string& path, const ColumnSelection& selection,
                                                std::string* error, std::optional<std::size_t> known_rows) {
  try {
    return read_parquet_or_throw(path, &selection, known_rows);
  } catch (const std::exception& e) {
    set_error(error, e.what());
  }
  return std::nullopt;
}

std::optional<RecordTable> read_parquet_rows(const std::string& path, const std::vector<std::string>& columns,
                                             const std::vector<std::uint64_t>& positions, std::string* error) {
  try {
    // Positions are sorted and deduplicated, so [5, 2, 5] reads rows 2 and 5, in file order rather
    // than the caller's order.
    std::vector<std::uint64_t> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const ColumnSelection selection{columns, {}, {}};
    // sorted.size() is only the reservation; positions beyond the file's end give fewer rows.
    return read_parquet_or_throw(path, &selection, sorted.size(), &sorted);
  } catch (const std::exception& e) {
    set_error(error, e.what());
  }
  return std::nullopt;
}

std::optional<std::size_t> parquet_row_count(const std::string& path) {
  try {
    // Returns nothing for a missing path or a directory, without opening a connection.
    if (!describe_path_problem(path).empty()) return std::nullopt;
    DuckConnection con;
    return stored_row_count(con, ddb::escape_glob(fs::absolute(path).string()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Lists one directory level only and strips ".parquet"; the length test over 8 keeps a file named
// just ".parquet" out.
std::vector<std::string> parquet_table_names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return names;
  // This iterator form can throw, which list_tables catches and prints.
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    std::error_code e2;
    const bool table = !entry.is_directory(e2) && name.rfind(".tmp_", 0) != 0 && name.size() > 8 &&
                       name.compare(name.size() - 8, 8, ".parquet") == 0;
    if (table) names.push_back(name.substr(0, name.size() - 8));
  }
  return names;
}

bool write_parquet(const RecordTable& table, const std::string& path, std::string* error,
                   std::optional<std::uint64_t> journal_seq) {
  try {
    if (auto problem = parquet_table_problem(table)) throw DuckError(*problem);
    const fs::path target = fs::absolute(path);
    std::error_code ec;
    // A directory at the target path is refused instead of being replaced.
    if (fs::is_directory(target, ec)) throw DuckError("Is a directory, not a Parquet file: " + target.string());
    // Missing parent directories are created before the replacing file is opened.
    fs::create_directories(target.parent_path());
    ReplacingFile out(target, ".parquet");
    write_table_file(table, out.path(), journal_seq);
    out.commit();
    return true;
  } catch (const std::exception& e) {
    set_error(error, e.what());
  }
  return false;
}

// The journal mark rides along as key/value metadata, which other Parquet readers ignore.
std::string parquet_copy_options(std::optional<std::uint64_t> journal_seq) {
  std::string o = "FORMAT parquet, COMPRESSION snappy";
  // For sequence 42 this appends ", KV_METADATA {skelvane_journal_seq: '42'}".
  if (journal_seq) o += std::string(", KV_METADATA {") + kJournalSeqKey + ": '" + std::to_string(*journal_seq) + "'}";
  return o;
}

std::optional<std::uint64_t> parquet_journal_seq(const std::string& path) {
  try {
    if (!describe_path_problem(path).empty()) return std::nullopt;
    DuckConnection con;
    auto stmt = con.prepare("SELECT decode(value) FROM parquet_kv_metadata(?) WHERE decode(key) = ?");
    stmt.bind_text(1, ddb::escape_glob(fs::absolute(path).string()));
    stmt.bind_text(2, kJournalSeqKey);
    DuckResult res;
    stmt.execute(res);
    // No row or a null value means the file carries no journal mark.
    if (duckdb_row_count(res.get()) == 0 || duckdb_value_is_null(res.get(), 0, 0)) return std::nullopt;
    char* text = duckdb_value_varchar(res.get(), 0, 0);
    // A null text becomes an empty string, which the parse below turns into no result.
    const std::string value = text ? text : "";
    duckdb_free(text);
    std::uint64_t seq = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seq);
    // The whole text must be digits: "42x" or an empty text gives no result.
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return seq;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace skv
