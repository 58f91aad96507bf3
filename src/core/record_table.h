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
#include <vector>

#include "core/record.h"
#include "core/value.h"

namespace skv {

class Column {
 public:
  Column() = default;
  explicit Column(std::string name, ValueKind kind = ValueKind::Null) : name_(std::move(name)), kind_(kind) {}

  // Typed builders; an empty validity vector means every cell is valid.
  static Column from_ints(std::string name, std::vector<std::int64_t> v, std::vector<std::uint8_t> valid = {});
  static Column from_doubles(std::string name, std::vector<double> v, std::vector<std::uint8_t> valid = {});
  static Column from_texts(std::string name, std::vector<std::string> v, std::vector<std::uint8_t> valid = {});
  static Column from_timestamps(std::string name, std::vector<std::int64_t> micros, std::vector<std::uint8_t> valid = {});
  static Column from_bools(std::string name, std::vector<std::uint8_t> v, std::vector<std::uint8_t> valid = {});
  static Column nulls(std::string name, std::size_t n);

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  ValueKind kind() const { return kind_; }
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

  // Typed storage. Int and Timestamp cells live in ints() (timestamps as microseconds),
  // Double in doubles(), Text in texts(), Bool in bools(); null cells hold a default value.
  std::vector<std::int64_t>& ints() { return i64_; }
  const std::vector<std::int64_t>& ints() const { return i64_; }
  std::vector<double>& doubles() { return f64_; }
  const std::vector<double>& doubles() const { return f64_; }
  std::vector<std::string>& texts() { return str_; }
  const std::vector<std::string>& texts() const { return str_; }
  std::vector<std::uint8_t>& bools() { return b8_; }
  const std::vector<std::uint8_t>& bools() const { return b8_; }
  std::vector<std::uint8_t>& validity() { return valid_; }
  const std::vector<std::uint8_t>& validity() const { return valid_; }

  bool operator==(const Column& o) const;

 private:
  void push_default();

  std::string name_;
  ValueKind kind_ = ValueKind::Null;
  std::vector<std::int64_t> i64_;
  std::vector<double> f64_;
  std::vector<std::string> str_;
  std::vector<std::uint8_t> b8_;
  std::vector<std::uint8_t> valid_;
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
