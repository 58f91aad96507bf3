#include "core/record_table.h"

#include <stdexcept>

namespace skv {
namespace {

std::vector<std::uint8_t> all_valid_if_empty(std::vector<std::uint8_t> valid, std::size_t n) {
  if (valid.empty()) valid.assign(n, 1);
  if (valid.size() != n) throw std::invalid_argument("validity size differs from column size");
  return valid;
}

// The kind a column of kind a must take to hold a value of kind b.
ValueKind merged_kind(ValueKind a, ValueKind b) {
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

Column Column::from_ints(std::string name, std::vector<std::int64_t> v, std::vector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Int);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.i64_ = std::move(v);
  return c;
}
Column Column::from_doubles(std::string name, std::vector<double> v, std::vector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Double);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.f64_ = std::move(v);
  return c;
}
Column Column::from_texts(std::string name, std::vector<std::string> v, std::vector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Text);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.str_ = std::move(v);
  return c;
}
Column Column::from_timestamps(std::string name, std::vector<std::int64_t> micros, std::vector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Timestamp);
  c.valid_ = all_valid_if_empty(std::move(valid), micros.size());
  c.i64_ = std::move(micros);
  return c;
}
Column Column::from_bools(std::string name, std::vector<std::uint8_t> v, std::vector<std::uint8_t> valid) {
  Column c(std::move(name), ValueKind::Bool);
  c.valid_ = all_valid_if_empty(std::move(valid), v.size());
  c.b8_ = std::move(v);
  return c;
}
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

Value Column::get(std::size_t i) const {
  if (!valid_[i]) return {};
  switch (kind_) {
    case ValueKind::Null: return {};
    case ValueKind::Int: return Value(i64_[i]);
    case ValueKind::Double: return Value(f64_[i]);
    case ValueKind::Text: return Value(str_[i]);
    case ValueKind::Timestamp: return Value(Timestamp{i64_[i]});
    case ValueKind::Bool: return Value(b8_[i] != 0);
  }
  return {};
}

bool Column::get_double(std::size_t i, double& out) const {
  if (!valid_[i]) return false;
  switch (kind_) {
    case ValueKind::Int: out = static_cast<double>(i64_[i]); return true;
    case ValueKind::Double: out = f64_[i]; return true;
    case ValueKind::Bool: out = b8_[i] ? 1.0 : 0.0; return true;
    default: return false;
  }
}

void Column::push_default() {
  switch (kind_) {
    case ValueKind::Null: break;
    case ValueKind::Int:
    case ValueKind::Timestamp: i64_.push_back(0); break;
    case ValueKind::Double: f64_.push_back(0.0); break;
    case ValueKind::Text: str_.emplace_back(); break;
    case ValueKind::Bool: b8_.push_back(0); break;
  }
}

void Column::append_null() {
  push_default();
  valid_.push_back(0);
}

void Column::reserve(std::size_t n) {
  valid_.reserve(n);
  switch (kind_) {
    case ValueKind::Int:
    case ValueKind::Timestamp: i64_.reserve(n); break;
    case ValueKind::Double: f64_.reserve(n); break;
    case ValueKind::Text: str_.reserve(n); break;
    case ValueKind::Bool: b8_.reserve(n); break;
    case ValueKind::Null: break;
  }
}

void Column::promote_to(ValueKind k) {
  if (k == kind_) return;
  const std::size_t n = valid_.size();
  const ValueKind from = kind_;
  if (from == ValueKind::Null) {
    kind_ = k;
    for (std::size_t i = 0; i < n; ++i) push_default();
    return;
  }
  if (k == ValueKind::Text) {
    std::vector<std::string> s(n);
    for (std::size_t i = 0; i < n; ++i)
      if (valid_[i]) s[i] = get(i).to_string();
    i64_.clear();
    f64_.clear();
    b8_.clear();
    str_ = std::move(s);
    kind_ = k;
    return;
  }
  if (k == ValueKind::Double) {
    std::vector<double> d(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      if (valid_[i]) get_double(i, d[i]);
    i64_.clear();
    b8_.clear();
    f64_ = std::move(d);
    kind_ = k;
    return;
  }
  if (k == ValueKind::Int && from == ValueKind::Bool) {
    i64_.assign(b8_.begin(), b8_.end());
    b8_.clear();
    kind_ = k;
    return;
  }
  throw std::logic_error(std::string("cannot convert a column from ") + value_kind_name(from) + " to " +
                         value_kind_name(k));
}

void Column::append(const Value& v) {
  if (v.is_null()) {
    append_null();
    return;
  }
  const ValueKind target = merged_kind(kind_, v.kind());
  if (target != kind_) promote_to(target);
  switch (kind_) {
    case ValueKind::Null: break;
    case ValueKind::Int: i64_.push_back(v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int()); break;
    case ValueKind::Timestamp: i64_.push_back(v.as_timestamp().us); break;
    case ValueKind::Double: {
      double d = 0;
      v.to_double(d);
      f64_.push_back(d);
      break;
    }
    case ValueKind::Text: str_.push_back(v.is_text() ? v.as_text() : v.to_string()); break;
    case ValueKind::Bool: b8_.push_back(v.as_bool() ? 1 : 0); break;
  }
  valid_.push_back(1);
}

void Column::append_column(const Column& other) {
  const ValueKind target = merged_kind(kind_, other.kind_);
  if (target != kind_) promote_to(target);
  if (other.kind_ == kind_) {
    switch (kind_) {
      case ValueKind::Null: break;
      case ValueKind::Int:
      case ValueKind::Timestamp: i64_.insert(i64_.end(), other.i64_.begin(), other.i64_.end()); break;
      case ValueKind::Double: f64_.insert(f64_.end(), other.f64_.begin(), other.f64_.end()); break;
      case ValueKind::Text: str_.insert(str_.end(), other.str_.begin(), other.str_.end()); break;
      case ValueKind::Bool: b8_.insert(b8_.end(), other.b8_.begin(), other.b8_.end()); break;
    }
    valid_.insert(valid_.end(), other.valid_.begin(), other.valid_.end());
    return;
  }
  reserve(size() + other.size());
  for (std::size_t i = 0; i < other.size(); ++i) append(other.get(i));
}

void Column::append_column(Column&& other) {
  if (other.kind_ != ValueKind::Text || kind_ != ValueKind::Text) {
    append_column(static_cast<const Column&>(other));
    return;
  }
  str_.insert(str_.end(), std::make_move_iterator(other.str_.begin()), std::make_move_iterator(other.str_.end()));
  valid_.insert(valid_.end(), other.valid_.begin(), other.valid_.end());
}

Column Column::take(const std::vector<std::size_t>& rows) const {
  Column c(name_, kind_);
  c.valid_.reserve(rows.size());
  switch (kind_) {
    case ValueKind::Null: break;
    case ValueKind::Int:
    case ValueKind::Timestamp:
      c.i64_.reserve(rows.size());
      for (auto r : rows) c.i64_.push_back(i64_[r]);
      break;
    case ValueKind::Double:
      c.f64_.reserve(rows.size());
      for (auto r : rows) c.f64_.push_back(f64_[r]);
      break;
    case ValueKind::Text:
      c.str_.reserve(rows.size());
      for (auto r : rows) c.str_.push_back(str_[r]);
      break;
    case ValueKind::Bool:
      c.b8_.reserve(rows.size());
      for (auto r : rows) c.b8_.push_back(b8_[r]);
      break;
  }
  for (auto r : rows) c.valid_.push_back(valid_[r]);
  return c;
}

bool Column::operator==(const Column& o) const {
  if (name_ != o.name_ || kind_ != o.kind_ || valid_ != o.valid_) return false;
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

RecordTable RecordTable::concat(const std::vector<const RecordTable*>& tables) {
  RecordTable out;
  for (const RecordTable* t : tables)
    if (t) out.append(*t);
  return out;
}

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

Column& RecordTable::ensure_column(std::string_view name) {
  if (Column* c = column(name)) return *c;
  cols_.push_back(Column::nulls(std::string(name), rows_));
  return cols_.back();
}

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
  if (cols_.empty()) rows_ = 0;
  return true;
}

bool RecordTable::rename_column(std::string_view from, std::string to) {
  Column* c = column(from);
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
  if (matched != cols_.size()) {
    for (auto& c : cols_)
      if (c.size() < rows_) c.append_null();
  }
}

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
  other = RecordTable();
}

void RecordTable::reserve(std::size_t rows) {
  for (auto& c : cols_) c.reserve(rows);
}

Record RecordTable::row(std::size_t i) const {
  Record r;
  r.reserve(cols_.size());
  for (const auto& c : cols_) r.push_back(c.name(), c.get(i));
  return r;
}

Value RecordTable::at(std::size_t row, std::string_view col) const {
  const Column* c = column(col);
  return c ? c->get(row) : Value{};
}

RecordTable RecordTable::take(const std::vector<std::size_t>& rows) const {
  RecordTable t;
  t.cols_.reserve(cols_.size());
  for (const auto& c : cols_) t.cols_.push_back(c.take(rows));
  t.rows_ = cols_.empty() ? 0 : rows.size();
  return t;
}

RecordTable RecordTable::select(const std::vector<std::string>& names) const {
  RecordTable t;
  for (const auto& n : names)
    if (const Column* c = column(n)) t.cols_.push_back(*c);
  t.rows_ = t.cols_.empty() ? 0 : rows_;
  return t;
}

}  // namespace skv
