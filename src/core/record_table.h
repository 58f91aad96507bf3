#pragma once
// Columnar in-memory table: named, typed columns with validity, rows in order.
//
// Kinds of a column follow the values put into it: a column of only nulls has kind Null and
// takes the kind of its first non-null value; integers and booleans mixed with reals make a
// real column; integers mixed with booleans an integer column; any other mix becomes text.
// Concatenation matches columns by name, keeps the order of first appearance and fills the
// missing cells with null.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cell_vector.h"
#include "core/record.h"
#include "core/value.h"

namespace skv {

class Column {
 public:
  Column() = default;
  explicit Column(std::string name, ValueKind kind = ValueKind::Null);

  // Typed builders; an empty validity array means every cell is valid. A std::vector or a
  // braced list converts to the cell arrays.
  static Column from_ints(std::string name, CellVector<std::int64_t> v, CellVector<std::uint8_t> valid = {});
  static Column from_doubles(std::string name, CellVector<double> v, CellVector<std::uint8_t> valid = {});
  static Column from_texts(std::string name, CellVector<std::string> v, CellVector<std::uint8_t> valid = {});
  static Column from_timestamps(std::string name, CellVector<std::int64_t> micros, CellVector<std::uint8_t> valid = {});
  static Column from_bools(std::string name, CellVector<std::uint8_t> v, CellVector<std::uint8_t> valid = {});
  static Column nulls(std::string name, std::size_t n);

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  ValueKind kind() const { return static_cast<ValueKind>(cells_.index()); }
  std::size_t size() const { return valid_.size(); }

  bool is_null(std::size_t i) const { return valid_[i] == 0; }
  bool is_valid(std::size_t i) const { return valid_[i] != 0; }
  std::size_t null_count() const;
  Value get(std::size_t i) const;
  // Value as a real (integers, reals, booleans); false when null or not numeric.
  bool get_double(std::size_t i, double& out) const;

  void append(const Value& v);
  void append_null();
  void reserve(std::size_t n);
  // Appends another column's cells (names are not compared), with the kind rules above.
  void append_column(const Column& other);
  void append_column(Column&& other);
  // Converts the column to the given kind when the rules above allow it without loss of meaning
  // (Null → any, Bool → Int → Double, anything → Text).
  void promote_to(ValueKind k);
  Column take(const std::vector<std::size_t>& rows) const;
  // Frees every cell (the column keeps its name and kind and has no rows left): for a table
  // being taken apart column by column.
  void release_cells();

  // Typed storage. Int and Timestamp cells live in ints() (timestamps as microseconds),
  // Double in doubles(), Text in texts(), Bool in bools(); null cells hold a default value.
  // A column holds only the array of its kind: asked for another, the const accessors give an
  // empty array and the others throw std::logic_error (writing there would be lost).
  CellVector<std::int64_t>& ints() {
    if (auto* p = std::get_if<kIntCells>(&cells_)) return *p;
    if (auto* p = std::get_if<kTimestampCells>(&cells_)) return *p;
    wrong_kind("ints");
  }
  const CellVector<std::int64_t>& ints() const {
    if (auto* p = std::get_if<kIntCells>(&cells_)) return *p;
    if (auto* p = std::get_if<kTimestampCells>(&cells_)) return *p;
    return empty_cells<std::int64_t>();
  }
  CellVector<double>& doubles() { return typed<double, kDoubleCells>("doubles"); }
  const CellVector<double>& doubles() const { return typed<double, kDoubleCells>(); }
  CellVector<std::string>& texts() { return typed<std::string, kTextCells>("texts"); }
  const CellVector<std::string>& texts() const { return typed<std::string, kTextCells>(); }
  CellVector<std::uint8_t>& bools() { return typed<std::uint8_t, kBoolCells>("bools"); }
  const CellVector<std::uint8_t>& bools() const { return typed<std::uint8_t, kBoolCells>(); }
  CellVector<std::uint8_t>& validity() { return valid_; }
  const CellVector<std::uint8_t>& validity() const { return valid_; }

  bool operator==(const Column& o) const;

 private:
  // Timestamps share the integers' storage but are a kind of their own.
  struct TimestampCells : CellVector<std::int64_t> {
    using CellVector<std::int64_t>::CellVector;
    TimestampCells(CellVector<std::int64_t>&& v) noexcept : CellVector<std::int64_t>(std::move(v)) {}
  };
  // Alternatives in the order of ValueKind, so that the index is the kind.
  using Cells = std::variant<std::monostate, CellVector<std::int64_t>, CellVector<double>, CellVector<std::string>,
                             TimestampCells, CellVector<std::uint8_t>>;
  static constexpr std::size_t kIntCells = static_cast<std::size_t>(ValueKind::Int);
  static constexpr std::size_t kDoubleCells = static_cast<std::size_t>(ValueKind::Double);
  static constexpr std::size_t kTextCells = static_cast<std::size_t>(ValueKind::Text);
  static constexpr std::size_t kTimestampCells = static_cast<std::size_t>(ValueKind::Timestamp);
  static constexpr std::size_t kBoolCells = static_cast<std::size_t>(ValueKind::Bool);

  static Cells cells_of(ValueKind k);
  template <class T>
  static const CellVector<T>& empty_cells() {
    static const CellVector<T> none;
    return none;
  }
  [[noreturn]] void wrong_kind(const char* accessor) const;
  template <class T, std::size_t K>
  CellVector<T>& typed(const char* accessor) {
    if (auto* p = std::get_if<K>(&cells_)) return *p;
    wrong_kind(accessor);
  }
  template <class T, std::size_t K>
  const CellVector<T>& typed() const {
    if (auto* p = std::get_if<K>(&cells_)) return *p;
    return empty_cells<T>();
  }

  void push_default();

  std::string name_;
  CellVector<std::uint8_t> valid_;
  Cells cells_;
};

class RecordTable {
 public:
  RecordTable() = default;
  static RecordTable from_record(const Record& r);
  static RecordTable from_records(const std::vector<Record>& rows);
  // Row-wise union of several tables, as append() would build it.
  static RecordTable concat(const std::vector<const RecordTable*>& tables);
  // The same, consuming the tables: room for every row is reserved once and cells are moved.
  static RecordTable concat_owned(std::vector<RecordTable>&& tables);

  std::size_t num_rows() const { return rows_; }
  std::size_t num_columns() const { return cols_.size(); }
  // No rows (it may still have columns).
  bool empty() const { return rows_ == 0; }

  const std::vector<Column>& columns() const { return cols_; }
  std::vector<Column>& columns() { return cols_; }
  std::vector<std::string> column_names() const;
  int column_index(std::string_view name) const;
  bool has_column(std::string_view name) const { return column_index(name) >= 0; }
  const Column* column(std::string_view name) const;
  Column* column(std::string_view name);

  // Adds a column of nulls (or replaces nothing when it exists) and returns it.
  Column& ensure_column(std::string_view name);
  // Adds a whole column; its size must equal num_rows() unless the table has no columns.
  // A column of the same name is replaced. Returns false on a size mismatch.
  bool add_column(Column c);
  bool drop_column(std::string_view name);
  bool rename_column(std::string_view from, std::string to);

  void append_row(const Record& r);
  void append(const RecordTable& other);
  void append(RecordTable&& other);
  void reserve(std::size_t rows);

  Record row(std::size_t i) const;
  Value at(std::size_t row, std::size_t col) const { return cols_[col].get(row); }
  Value at(std::size_t row, std::string_view col) const;

  RecordTable take(const std::vector<std::size_t>& rows) const;
  // Only the named columns that exist, in the order asked.
  RecordTable select(const std::vector<std::string>& names) const;

  bool operator==(const RecordTable& o) const { return rows_ == o.rows_ && cols_ == o.cols_; }

 private:
  std::vector<Column> cols_;
  std::size_t rows_ = 0;
};

}  // namespace skv
