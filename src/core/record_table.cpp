/*
 * Stores rows column by column. Each Column holds one typed cell vector plus a validity byte per
 * row. RecordTable keeps columns of equal length rows_. Rows arrive from records or from whole
 * tables, matched to columns by name, and columns widen their kind as mixed values arrive: Null to
 * anything, Bool to Int to Double, and otherwise Text. Columns a row does not name are padded with
 * nulls, and new columns are back-filled with nulls for earlier rows.
 */
#include "core/record_table.h"

#include <iterator>
#include <stdexcept>
#include <type_traits>

namespace skv {
namespace {

CellVector<std::uint8_t> all_valid_if_empty(CellVector<std::uint8_t> valid, std::size_t n) {
  // An empty validity vector means every cell is present: for 3 cells it becomes {1,1,1}. Any
  // other size mismatch throws.
  if (valid.empty()) valid.assign(n, 1);
  if (valid.size() != n) throw std::invalid_argument("validity size differs from column size");
  return valid;
}

// The kind a column of kind a must take to hold a value of kind b.
ValueKind merged_kind(ValueKind a, ValueKind b) {
  // Int with Double gives Double, Bool with Int gives Int, and Int or Timestamp with Text gives
  // Text. Timestamp with any number also gives Text, because its numeric rank is 0.
  if (a == b || b == ValueKind::Null) return a;
  if (a == ValueKind::Null) return b;
  auto numeric_rank = [](ValueKind k) {
    switch (k) {
      case ValueKind::Bool: return 1;
      case ValueKind::Int: return 2;
      case ValueKind::Double: return 3;
      default: return 0;
    }
  };
  const int ra = numeric_rank(a), rb = numeric_rank(b);
  if (ra && rb) return ra > rb ? a : b;
  return ValueKind::Text;
}

}  // namespace

// Null maps to the empty alternative, so a Null column stores only validity flags.
Column::Cells Column::cells_of(ValueKind k) {
  switch (k) {
    case ValueKind::Null: break;
    case ValueKind::Int: return Cells(std::in_place_index<kIntCells>);
    case ValueKind::Double: return Cells(std::in_place_index<kDoubleCells>);
    case ValueKind::Text: return Cells(std::in_place_index<kTextCells>);
    case ValueKind::Timestamp: return Cells(std::in_place_index<kTimestampCells>);
    case ValueKind::Bool: return Cells(std::in_place_index<kBoolCells>);
  }
  return Cells();
}

Column::Column(std::string name, ValueKind kind) : name_(std::move(name)), cells_(cells_of(kind)) {}

void Column::wrong_kind(const char* accessor) const {
  throw std::logic_error("column " + name_ + " holds " + value_kind_name(kind()) + " cells, not " + accessor);
}

// The cells at invalid rows are kept, but get ignores them.
Column Column::from_ints(std::string name, CellVector<std::int64_t> v, CellVector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Int);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.cells_.emplace<kIntCells>(std::move(v));
  return c;
}
Column Column::from_doubles(std::string name, CellVector<double> v, CellVector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Double);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.cells_.emplace<kDoubleCells>(std::move(v));
  return c;
}
Column Column::from_texts(std::string name, CellVector<std::string> v, CellVector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Text);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.cells_.emplace<kTextCells>(std::move(v));
  return c;
}
Column Column::from_timestamps(std::string name, CellVector<std::int64_t> micros, CellVector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Timestamp);
  c.valid_ = all_valid_if_empty(std::move(valid), micros.size());
  c.cells_.emplace<kTimestampCells>(std::move(micros));
  return c;
}
Column Column::from_bools(std::string name, CellVector<std::uint8_t> v, CellVector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Bool);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.cells_.emplace<kBoolCells>(std::move(v));
  return c;
}
// n rows, all invalid and with no cells. This is used to back-fill a new column for rows added
// before it existed.
Column Column::nulls(std::string name, std::size_t n) {
  Column c(std::move(name), ValueKind::Null);
  c.valid_.assign(n, 0);
  return c;
}

std::size_t Column::null_count() const {
  std::size_t n = 0;
  for (auto v : valid_) n += v == 0;
  return n;
}

// Invalid rows read as null whatever the cell holds. i is not checked and must be below the
// column's length.
Value Column::get(std::size_t i) const {
  if (!valid_[i]) return {};
  switch (kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Int: return Value(std::get<kIntCells>(cells_)[i]);
    case ValueKind::Double: return Value(std::get<kDoubleCells>(cells_)[i]);
    case ValueKind::Text: return Value(std::get<kTextCells>(cells_)[i]);
    case ValueKind::Timestamp: return Value(Timestamp{std::get<kTimestampCells>(cells_)[i]});
    case ValueKind::Bool: return Value(std::get<kBoolCells>(cells_)[i] != 0);
  }
  return {};
}

// Text, timestamp and null columns return false and leave out untouched.
bool Column::get_double(std::size_t i, double& out) const {
  if (!valid_[i]) return false;
  switch (kind()) {
    case ValueKind::Int: out = static_cast<double>(std::get<kIntCells>(cells_)[i]); return true;
    case ValueKind::Double: out = std::get<kDoubleCells>(cells_)[i]; return true;
    case ValueKind::Bool: out = std::get<kBoolCells>(cells_)[i] ? 1.0 : 0.0; return true;
    default: return false;
  }
}

// Adds a zero or empty cell so the cell vector stays the same length as valid_. Nothing is added
// for a Null column.
void Column::push_default() {
  std::visit(
      [](auto& cells) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(cells)>, std::monostate>) cells.emplace_back();
      },
      cells_);
}

void Column::append_null() {
  push_default();
  valid_.push_back(0);
}

void Column::reserve(std::size_t n) {
  valid_.reserve(n);
  std::visit(
      [n](auto& cells) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(cells)>, std::monostate>) cells.reserve(n);
      },
      cells_);
}

// Frees the cells and the validity flags but keeps the name and kind.
void Column::release_cells() {
  cells_ = cells_of(kind());
  valid_ = CellVector<std::uint8_t>();
}

// From Null, default cells are added under the existing flags. To Text, each valid cell becomes
// its text form and invalid ones stay empty. To Double, Int and Bool cells are converted and
// invalid ones hold 0.0. Bool to Int copies 0 and 1. Other pairs throw, and merged_kind never asks
// append for them.
void Column::promote_to(ValueKind k) {
  const ValueKind from = kind();
  if (k == from) return;
  const std::size_t n = valid_.size();
  if (from == ValueKind::Null) {
    cells_ = cells_of(k);
    for (std::size_t i = 0; i < n; ++i) push_default();
    return;
  }
  if (k == ValueKind::Text) {
    CellVector<std::string> s(n);
    for (std::size_t i = 0; i < n; ++i)
      if (valid_[i]) s[i] = get(i).to_string();
    cells_.emplace<kTextCells>(std::move(s));
    return;
  }
  if (k == ValueKind::Double) {
    CellVector<double> d(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      if (valid_[i]) get_double(i, d[i]);
    cells_.emplace<kDoubleCells>(std::move(d));
    return;
  }
  if (k == ValueKind::Int && from == ValueKind::Bool) {
    const auto& b = std::get<kBoolCells>(cells_);
    CellVector<std::int64_t> v(b.begin(), b.end());
    cells_.emplace<kIntCells>(std::move(v));
    return;
  }
  throw std::logic_error(std::string("cannot convert a column from ") + value_kind_name(from) + " to " +
                         value_kind_name(k));
}

void Column::append(const Value& v) {
  // A null adds an invalid row without changing the column's kind.
  if (v.is_null()) {
    append_null();
    return;
  }
  // An Int column [1,2] given 2.5 becomes Double [1.0,2.0,2.5]. Given "abc", it becomes Text
  // ["1","2","abc"]. A true into an Int column is stored as 1.
  const ValueKind target = merged_kind(kind(), v.kind());
  if (target != kind()) promote_to(target);
  switch (kind()) {
    case ValueKind::Null: break;
    case ValueKind::Int:
      std::get<kIntCells>(cells_).push_back(v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int());
      break;
    case ValueKind::Timestamp: std::get<kTimestampCells>(cells_).push_back(v.as_timestamp().us); break;
    case ValueKind::Double: {
      double d = 0;
      v.to_double(d);
      std::get<kDoubleCells>(cells_).push_back(d);
      break;
    }
    case ValueKind::Text:
      std::get<kTextCells>(cells_).push_back(v.is_text() ? v.as_text() : v.to_string());
      break;
    case ValueKind::Bool: std::get<kBoolCells>(cells_).push_back(v.as_bool() ? 1 : 0); break;
  }
  valid_.push_back(1);
}

void Column::append_column(const Column& other) {
  // After promotion, equal kinds copy cells and flags in bulk. A Null column receiving Int data is
  // promoted first and then takes the bulk path. An Int column receiving a Null column appends its
  // rows one at a time as nulls.
  const ValueKind target = merged_kind(kind(), other.kind());
  if (target != kind()) promote_to(target);
  if (other.kind() == kind()) {
    std::visit(
        [&other](auto& cells) {
          using C = std::decay_t<decltype(cells)>;
          if constexpr (!std::is_same_v<C, std::monostate>) {
            const auto& src = std::get<C>(other.cells_);
            cells.append(src.begin(), src.end());
          }
        },
        cells_);
    valid_.append(other.valid_.begin(), other.valid_.end());
    return;
  }
  reserve(size() + other.size());
  for (std::size_t i = 0; i < other.size(); ++i) append(other.get(i));
}

void Column::append_column(Column&& other) {
  // Only Text into Text moves the strings. Every other pairing goes through the copying path,
  // which handles promotion.
  if (other.kind() != ValueKind::Text || kind() != ValueKind::Text) {
    append_column(static_cast<const Column&>(other));
    return;
  }
  auto& src = std::get<kTextCells>(other.cells_);
  std::get<kTextCells>(cells_).append(std::make_move_iterator(src.begin()), std::make_move_iterator(src.end()));
  valid_.append(other.valid_.begin(), other.valid_.end());
}

// Rows are gathered in the order given; repeats are allowed and indexes are not checked. The new
// column has this column's kind, so the visit always finds matching alternatives.
Column Column::take(const std::vector<std::size_t>& rows) const {
  Column c(name_, kind());
  c.valid_.reserve(rows.size());
  std::visit(
      [&rows](auto& out, const auto& in) {
        using O = std::decay_t<decltype(out)>;
        if constexpr (!std::is_same_v<O, std::monostate> && std::is_same_v<O, std::decay_t<decltype(in)>>) {
          out.reserve(rows.size());
          for (auto r : rows) out.push_back(in[r]);
        }
      },
      c.cells_, cells_);
  for (auto r : rows) c.valid_.push_back(valid_[r]);
  return c;
}

bool Column::operator==(const Column& o) const {
  // Cells at invalid rows are not compared, so whatever they hold cannot make two columns differ.
  if (name_ != o.name_ || kind() != o.kind() || valid_ != o.valid_) return false;
  for (std::size_t i = 0; i < valid_.size(); ++i)
    if (valid_[i] && get(i) != o.get(i)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

RecordTable RecordTable::from_record(const Record& r) {
  RecordTable t;
  t.append_row(r);
  return t;
}

RecordTable RecordTable::from_records(const std::vector<Record>& rows) {
  RecordTable t;
  for (const auto& r : rows) t.append_row(r);
  return t;
}

// Null pointers are skipped.
RecordTable RecordTable::concat(const std::vector<const RecordTable*>& tables) {
  RecordTable out;
  for (const RecordTable* t : tables)
    if (t) out.append(*t);
  return out;
}

// The first table with columns is moved in whole as the base and then reserved for the total row
// count, so later appends do not reallocate. The inputs are left moved-from.
RecordTable RecordTable::concat_owned(std::vector<RecordTable>&& tables) {
  std::size_t total = 0;
  for (const auto& t : tables) total += t.rows_;
  RecordTable out;
  for (auto& t : tables) {
    if (t.cols_.empty()) continue;
    if (out.cols_.empty()) {
      out = std::move(t);
      out.reserve(total);
    } else {
      out.append(std::move(t));
    }
  }
  return out;
}

std::vector<std::string> RecordTable::column_names() const {
  std::vector<std::string> names;
  names.reserve(cols_.size());
  for (const auto& c : cols_) names.push_back(c.name());
  return names;
}

// Returns the first column with that name, or -1 when there is none.
int RecordTable::column_index(std::string_view name) const {
  for (std::size_t i = 0; i < cols_.size(); ++i)
    if (cols_[i].name() == name) return static_cast<int>(i);
  return -1;
}

const Column* RecordTable::column(std::string_view name) const {
  const int i = column_index(name);
  return i < 0 ? nullptr : &cols_[static_cast<std::size_t>(i)];
}

Column* RecordTable::column(std::string_view name) {
  const int i = column_index(name);
  return i < 0 ? nullptr : &cols_[static_cast<std::size_t>(i)];
}

// A new column reads null for every existing row.
Column& RecordTable::ensure_column(std::string_view name) {
  if (Column* c = column(name)) return *c;
  cols_.push_back(Column::nulls(std::string(name), rows_));
  return cols_.back();
}

// The length must equal rows_ unless the table has no columns yet. For example, a 4-row column is
// refused by a 5-row table. A column with an existing name replaces it in place.
bool RecordTable::add_column(Column c) {
  if (!cols_.empty() && c.size() != rows_) return false;
  if (cols_.empty()) rows_ = c.size();
  if (Column* existing = column(c.name())) {
    *existing = std::move(c);
  } else {
    cols_.push_back(std::move(c));
  }
  return true;
}

bool RecordTable::drop_column(std::string_view name) {
  const int i = column_index(name);
  if (i < 0) return false;
  cols_.erase(cols_.begin() + i);
  // A table left with no columns has no rows either, so the next added column sets the count.
  if (cols_.empty()) rows_ = 0;
  return true;
}

bool RecordTable::rename_column(std::string_view from, std::string to) {
  Column* c = column(from);
  // Fails when from is missing or to names another column. Renaming a column to its own name
  // succeeds.
  if (!c || (from != to && has_column(to))) return false;
  c->set_name(std::move(to));
  return true;
}

void RecordTable::append_row(const Record& r) {
  // Columns are few: a linear match per field is cheaper than any index.
  std::size_t matched = 0;
  for (const auto& [name, value] : r) {
    Column* c = column(name);
    if (!c) {
      cols_.push_back(Column::nulls(name, rows_));
      c = &cols_.back();
    } else if (c->size() > rows_) {
      continue;  // the record names the same column twice: the first value wins
    }
    c->append(value);
    ++matched;
  }
  ++rows_;
  // Columns the record did not name receive null. With columns a and b, the record {b:1, c:2}
  // creates c with nulls for the old rows, fills b and c, counts 2 against 3 columns, and so pads
  // a.
  if (matched != cols_.size()) {
    for (auto& c : cols_)
      if (c.size() < rows_) c.append_null();
  }
}

// An empty other changes nothing, and an empty this becomes a copy of other. Otherwise other's
// columns are matched by name, new ones are back-filled for the earlier rows, and columns other
// lacked are padded to the new row count.
void RecordTable::append(const RecordTable& other) {
  if (other.cols_.empty()) return;
  if (cols_.empty()) {
    *this = other;
    return;
  }
  const std::size_t before = rows_;
  for (const auto& oc : other.cols_) {
    Column* c = column(oc.name());
    if (!c) {
      cols_.push_back(Column::nulls(oc.name(), before));
      c = &cols_.back();
    }
    c->append_column(oc);
  }
  rows_ = before + other.rows_;
  for (auto& c : cols_)
    while (c.size() < rows_) c.append_null();
}

void RecordTable::append(RecordTable&& other) {
  if (other.cols_.empty()) return;
  if (cols_.empty()) {
    *this = std::move(other);
    return;
  }
  const std::size_t before = rows_;
  for (auto& oc : other.cols_) {
    Column* c = column(oc.name());
    if (!c) {
      cols_.push_back(Column::nulls(oc.name(), before));
      c = &cols_.back();
    }
    c->append_column(std::move(oc));
  }
  rows_ = before + other.rows_;
  for (auto& c : cols_)
    while (c.size() < rows_) c.append_null();
  // Resetting leaves the moved-from argument a valid empty table.
  other = RecordTable();
}

void RecordTable::reserve(std::size_t rows) {
  for (auto& c : cols_) c.reserve(rows);
}

// Every column appears in the record, nulls included. i must be below the row count.
Record RecordTable::row(std::size_t i) const {
  Record r;
  r.reserve(cols_.size());
  for (const auto& c : cols_) r.push_back(c.name(), c.get(i));
  return r;
}

// A missing column reads as null.
Value RecordTable::at(std::size_t row, std::string_view col) const {
  const Column* c = column(col);
  return c ? c->get(row) : Value{};
}

RecordTable RecordTable::take(const std::vector<std::size_t>& rows) const {
  RecordTable t;
  t.cols_.reserve(cols_.size());
  for (const auto& c : cols_) t.cols_.push_back(c.take(rows));
  // A table with no columns keeps zero rows whatever indexes were asked for.
  t.rows_ = cols_.empty() ? 0 : rows.size();
  return t;
}

// Columns follow the order of names. Unknown names are skipped, and a name given twice copies its
// column twice.
RecordTable RecordTable::select(const std::vector<std::string>& names) const {
  RecordTable t;
  for (const auto& n : names)
    if (const Column* c = column(n)) t.cols_.push_back(*c);
  t.rows_ = t.cols_.empty() ? 0 : rows_;
  return t;
}

}  // namespace skv
