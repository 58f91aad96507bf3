/*
 * Stores the polar table as one Parquet file whose path comes from the path manager, and filters
 * loaded rows in memory. The filters form an OR of groups, each an AND of conditions. A condition
 * narrows a group only when its operator is known and it carries the values it needs; otherwise it
 * is skipped. Comparisons pair numbers with numbers, text with text, booleans with booleans, and
 * timestamps with timestamps or ISO 8601 text. An order test between kinds that cannot be compared
 * throws. Each public method catches its exceptions, prints them and reports failure through its
 * result.
 */
#include "polar/parquet_polar_data_storage_impl.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/console.h"
#include "storage/parquet_io.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// -1, 0, 1 for an ordered pair; nullopt when the two cannot be compared.
std::optional<int> compare(const Value& cell, const Value& v) {
  // Two integers compare exactly; a mixed integer and real pair compares as doubles, so 3 equals
  // 3.0.
  double a = 0, b = 0;
  if (cell.is_number() && v.is_number() && cell.to_double(a) && v.to_double(b)) {
    if (cell.is_int() && v.is_int()) return cell.as_int() < v.as_int() ? -1 : cell.as_int() > v.as_int();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  if (cell.is_text() && v.is_text()) {
    const int c = cell.as_text().compare(v.as_text());
    return c < 0 ? -1 : c > 0;
  }
  if (cell.is_bool() && v.is_bool()) return static_cast<int>(cell.as_bool()) - static_cast<int>(v.as_bool());
  if (cell.is_timestamp()) {
    std::optional<Timestamp> t;
    if (v.is_timestamp()) t = v.as_timestamp();
    // A text operand is parsed as ISO 8601; if parsing fails, the pair stays incomparable.
    if (v.is_text()) t = parse_iso8601(v.as_text());
    if (t) return cell.as_timestamp() < *t ? -1 : cell.as_timestamp() > *t;
  }
  return std::nullopt;
}

bool equal(const Value& cell, const Value& v) {
  const auto c = compare(cell, v);
  return c && *c == 0;
}

// Unlike equal, which just reports no match, an incomparable pair throws and aborts the whole
// load.
int ordered(const Value& cell, const Value& v, const std::string& column) {
  const auto c = compare(cell, v);
  if (!c)
    throw std::runtime_error("cannot compare " + std::string(value_kind_name(cell.kind())) + " values of column '" +
                             column + "' with " + value_kind_name(v.kind()) + " '" + v.to_string() + "'");
  return *c;
}

enum class Op { Eq, Ne, Gt, Ge, Lt, Le, In, NotIn, Contains, Between, Unknown };

Op op_of(const std::string& s) {
  if (s == "==") return Op::Eq;
  if (s == "!=") return Op::Ne;
  if (s == ">") return Op::Gt;
  if (s == ">=") return Op::Ge;
  if (s == "<") return Op::Lt;
  if (s == "<=") return Op::Le;
  if (s == "in") return Op::In;
  if (s == "not in") return Op::NotIn;
  if (s == "contains") return Op::Contains;
  if (s == "between") return Op::Between;
  return Op::Unknown;
}

// Rows of `rows` that satisfy the condition; the condition is known to apply.
std::vector<std::size_t> keep_rows(const RecordTable& t, const std::vector<std::size_t>& rows, const FilterCondition& c,
                                   Op op) {
  const Column* col = t.column(c.column);
  if (!col) throw std::runtime_error("column '" + c.column + "' not found");
  std::vector<Value> list = c.values;
  // A lone value serves as a one-item list, so "in" with a single value behaves like "==".
  if (list.empty() && !c.value.is_null()) list.push_back(c.value);
  std::vector<std::size_t> out;
  for (auto r : rows) {
    const Value cell = col->get(r);
    bool keep = false;
    switch (op) {
      // An empty cell equals nothing and so differs from everything.
      case Op::Eq: keep = !cell.is_null() && equal(cell, c.value); break;
      // An empty cell equals nothing, so "!=" keeps it.
      case Op::Ne: keep = cell.is_null() || !equal(cell, c.value); break;
      case Op::Gt: keep = !cell.is_null() && ordered(cell, c.value, c.column) > 0; break;
      case Op::Ge: keep = !cell.is_null() && ordered(cell, c.value, c.column) >= 0; break;
      case Op::Lt: keep = !cell.is_null() && ordered(cell, c.value, c.column) < 0; break;
      case Op::Le: keep = !cell.is_null() && ordered(cell, c.value, c.column) <= 0; break;
      case Op::In:
      case Op::NotIn: {
        const bool found = !cell.is_null() && std::any_of(list.begin(), list.end(), [&](const Value& v) { return equal(cell, v); });
        keep = op == Op::In ? found : !found;
        break;
      }
      // Matches on the cells' text form: "Jib" keeps "Main+Jib", and a number cell 12.5 matches
      // "2.5".
      case Op::Contains: keep = !cell.is_null() && cell.to_string().find(c.value.to_string()) != std::string::npos; break;
      case Op::Between:
        // Inclusive at both ends: between 10 and 14 keeps 10 and 14.
        keep = !cell.is_null() && ordered(cell, c.values[0], c.column) >= 0 && ordered(cell, c.values[1], c.column) <= 0;
        break;
      case Op::Unknown: keep = true; break;
    }
    if (keep) out.push_back(r);
  }
  return out;
}

bool applies(const FilterCondition& c, Op op) {
  if (c.column.empty() || c.op.empty() || op == Op::Unknown) return false;
  switch (op) {
    case Op::In:
    // Either a list or a single value is enough for the membership operators.
    case Op::NotIn: return !c.values.empty() || !c.value.is_null();
    case Op::Between: return c.values.size() == 2 && !c.values[0].is_null() && !c.values[1].is_null();
    default: return !c.value.is_null();
  }
}

}  // namespace

// With no filters the table is returned whole; otherwise a row is kept if every applying condition
// of at least one group holds.
RecordTable apply_polar_filters(const RecordTable& table, const RecordFilters& filters) {
  if (filters.empty()) return table;
  std::vector<std::uint8_t> kept(table.num_rows(), 0);
  for (const auto& group : filters.any_of) {
    // Each group starts from all rows, so groups are independent and their results are unioned
    // through kept.
    std::vector<std::size_t> rows(table.num_rows());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    for (const auto& c : group) {
      const Op op = op_of(c.op);
      if (applies(c, op)) rows = keep_rows(table, rows, c, op);
    }
    for (auto r : rows) kept[r] = 1;
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) rows.push_back(i);
  // Rows come out in their original order, each once, even if several groups keep them.
  return table.take(rows);
}

ParquetPolarDataStorageImpl::ParquetPolarDataStorageImpl(const PathManagerInterface& path_manager) {
  try {
    // If either call throws, the paths stay empty, so later saves fail and loads and deletes only
    // warn.
    data_dir_ = path_manager.get_polar_data_dir();
    file_path_ = path_manager.get_polar_data_file_path();
  } catch (const std::exception& e) {
    console::print(std::string("Error initializing ParquetPolarDataStorageImpl: ") + e.what());
  }
}

bool ParquetPolarDataStorageImpl::save_data(const StorageData& data, const std::string& /*table_name*/,
                                            const std::string& mode) {
  try {
    if (file_path_.empty()) throw std::runtime_error("no polar file path");
    const fs::path parent = fs::path(file_path_).parent_path();
    // The directory is created before writing, so a first save works on a fresh install.
    if (!parent.empty()) fs::create_directories(parent);
    const RecordTable& rows = data.table();
    std::error_code ec;
    // Append rewrites the whole file: the stored table is read, the new rows are added and the
    // file is written again.
    if (mode == "append" && fs::exists(file_path_, ec)) {
      std::string error;
      auto existing = read_parquet(file_path_, &error);
      if (existing) {
        existing->append(rows);
        if (!write_parquet(*existing, file_path_, &error)) throw std::runtime_error(error);
        return true;
      }
      // When the stored file cannot be read, the write below replaces it with only the new rows.
      console::print("Error appending to existing file, overwriting instead: " + error);
    }
    std::string error;
    if (!write_parquet(rows, file_path_, &error)) throw std::runtime_error(error);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error saving data: ") + e.what());
    return false;
  }
}

std::optional<RecordTable> ParquetPolarDataStorageImpl::load_data(const std::string& /*table_name*/,
                                                                  const std::optional<RecordFilters>& filters) {
  try {
    std::error_code ec;
    if (file_path_.empty() || !fs::exists(file_path_, ec)) {
      console::print("Warning: File not found: " + file_path_);
      return std::nullopt;
    }
    std::string error;
    auto table = read_parquet(file_path_, &error);
    if (!table) throw std::runtime_error(error);
    // Filters run after the whole file is read; an empty filter set returns the table as stored.
    if (filters && !filters->empty()) return apply_polar_filters(*table, *filters);
    return table;
  } catch (const std::exception& e) {
    console::print(std::string("Error loading data: ") + e.what());
    return std::nullopt;
  }
}

bool ParquetPolarDataStorageImpl::delete_data(const std::string& /*table_name*/) {
  try {
    std::error_code ec;
    if (file_path_.empty() || !fs::exists(file_path_, ec)) {
      console::print("Warning: File not found: " + file_path_);
      return false;
    }
    // Failures here throw std::filesystem_error, which the catch turns into false.
    fs::remove(file_path_);
    console::print("Successfully deleted " + file_path_);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error deleting data: ") + e.what());
    return false;
  }
}

}  // namespace skv
