/*
 * Evaluates RecordFilters against a RecordTable and writes them back out as text. apply_filters
 * gives each non-empty AND group its own keep mask, which starts all set; apply_condition narrows
 * that mask one condition at a time. Each condition's value is converted once by operand_for and
 * then compared with every cell by compare. The group masks are ORed together and the surviving
 * rows are taken in their original order. An unknown operator, an unknown column or a value that
 * cannot be compared throws FilterError partway through the scan. describe_filters builds the
 * quoted, bracketed notation from the repr_* helpers.
 */
#include "storage/record_filter.h"

#include <algorithm>

#include "core/local_time.h"

namespace skv {
namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };

// Matching is exact and case-sensitive, so "IN" or "<>" throws; "==" is accepted as another
// spelling of "=".
Op parse_op(const std::string& op) {
  if (op == "=" || op == "==") return Op::Eq;
  if (op == "!=") return Op::Ne;
  if (op == "<") return Op::Lt;
  if (op == "<=") return Op::Le;
  if (op == ">") return Op::Gt;
  if (op == ">=") return Op::Ge;
  if (op == "in") return Op::In;
  if (op == "not in") return Op::NotIn;
  throw FilterError("'" + op + "' is not a valid operator in predicates.");
}

// A condition value brought to the column's kind once, before the rows are scanned.
struct Operand {
  // Set when the condition value is null; a null operand makes every comparison keep no row.
  bool null = false;
  double number = 0;
  std::int64_t integer = 0;
  // True only for Int values, so Int columns can compare in int64 rather than through double
  // rounding.
  bool exact_int = false;
  std::string text;
};

// Int, Double and Bool columns accept number or bool values, Text columns accept only text, and
// Timestamp columns accept timestamps or ISO-8601 text as microseconds. Any other pairing throws
// FilterError with both kinds named.
Operand operand_for(const Column& col, const Value& v) {
  Operand o;
  if (v.is_null()) {
    o.null = true;
    return o;
  }
  const auto fail = [&]() -> Operand {
    throw FilterError("cannot compare column '" + col.name() + "' of kind " + value_kind_name(col.kind()) +
                      " with " + value_kind_name(v.kind()) + " value " + v.to_string());
  };
  switch (col.kind()) {
    case ValueKind::Null: return o;  // nothing in the column can match
    case ValueKind::Int:
    case ValueKind::Double:
    case ValueKind::Bool:
      if (!v.is_number() && !v.is_bool()) return fail();
      // Fills number for every numeric or bool value; doubles and bools leave exact_int false.
      v.to_double(o.number);
      if (v.is_int()) {
        o.integer = v.as_int();
        o.exact_int = true;
      }
      return o;
    case ValueKind::Text:
      if (!v.is_text()) return fail();
      o.text = v.as_text();
      return o;
    case ValueKind::Timestamp:
      if (v.is_timestamp()) {
        o.integer = v.as_timestamp().us;
        return o;
      }
      if (v.is_text()) {
        if (auto t = parse_iso8601(v.as_text())) {
          o.integer = t->us;
          return o;
        }
      }
      return fail();
  }
  return fail();
}

// -1, 0, 1 comparing cell i with the operand (both valid).
int compare(const Column& col, std::size_t i, const Operand& o) {
  switch (col.kind()) {
    case ValueKind::Int:
      // Without an exact integer operand the Int case falls through to double comparison, e.g.
      // cell 3 against operand 2.5 gives 3.0 > 2.5, so 1.
      if (o.exact_int) return col.ints()[i] < o.integer ? -1 : (col.ints()[i] > o.integer ? 1 : 0);
      [[fallthrough]];
    case ValueKind::Double:
    case ValueKind::Bool: {
      double d = 0;
      col.get_double(i, d);
      return d < o.number ? -1 : (d > o.number ? 1 : 0);
    }
    case ValueKind::Text: {
      // std::string::compare orders by character values, so the ordering is case-sensitive ("B" <
      // "a").
      const int c = col.texts()[i].compare(o.text);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Timestamps compare as raw microsecond counts.
    case ValueKind::Timestamp: return col.ints()[i] < o.integer ? -1 : (col.ints()[i] > o.integer ? 1 : 0);
    case ValueKind::Null: break;
  }
  return 0;
}

// Marks in keep[] the rows that satisfy the condition (and were marked before).
void apply_condition(const RecordTable& t, const FilterCondition& c, std::vector<std::uint8_t>& keep) {
  const Op op = parse_op(c.op);
  const Column* col = t.column(c.column);
  if (!col) throw FilterError("No match for FieldRef.Name(" + c.column + ")");
  const std::size_t n = t.num_rows();
  // A Null-kind column holds only nulls, so no condition can hold; the whole mask is cleared, for
  // "not in" too.
  if (col->kind() == ValueKind::Null) {
    std::fill(keep.begin(), keep.end(), 0);
    return;
  }
  if (op == Op::In || op == Op::NotIn) {
    // Null values in the list are dropped because they match nothing; a list of only nulls makes
    // "in" keep nothing and "not in" keep every non-null row.
    std::vector<Operand> set;
    for (const auto& v : c.values) {
      Operand o = operand_for(*col, v);
      if (!o.null) set.push_back(std::move(o));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!keep[i]) continue;
      // A null cell fails both "in" and "not in".
      if (col->is_null(i)) {
        keep[i] = 0;
        continue;
      }
      bool found = false;
      for (const auto& o : set)
        if (compare(*col, i, o) == 0) {
          found = true;
          break;
        }
      // Keeps the row when found for "in" and when not found for "not in".
      keep[i] = (op == Op::In) == found;
    }
    return;
  }
  const Operand o = operand_for(*col, c.value);
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    if (o.null || col->is_null(i)) {
      keep[i] = 0;
      continue;
    }
    const int r = compare(*col, i, o);
    bool ok = false;
    switch (op) {
      case Op::Eq: ok = r == 0; break;
      case Op::Ne: ok = r != 0; break;
      case Op::Lt: ok = r < 0; break;
      case Op::Le: ok = r <= 0; break;
      case Op::Gt: ok = r > 0; break;
      case Op::Ge: ok = r >= 0; break;
      default: break;
    }
    keep[i] = ok;
  }
}

// Single-quotes the text and backslash-escapes quotes and backslashes, e.g. O'Neil becomes
// 'O\'Neil'.
std::string repr_text(const std::string& s) {
  std::string out(1, '\'');
  for (char ch : s) {
    if (ch == '\'' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '\'';
  return out;
}

std::string repr_value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null: return "None";
    case ValueKind::Text: return repr_text(v.as_text());
    // Timestamps print as quoted datetime text, not as microsecond counts.
    case ValueKind::Timestamp: return repr_text(format_datetime_us(v.as_timestamp()));
    default: return v.to_string();
  }
}

std::string repr_condition(const FilterCondition& c) {
  std::string value;
  // Only "in" and "not in" print their values list; every other operator prints the single value.
  if (c.op == "in" || c.op == "not in") {
    value = "[";
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (i) value += ", ";
      value += repr_value(c.values[i]);
    }
    value += "]";
  } else {
    value = repr_value(c.value);
  }
  std::string out(1, '(');
  out += repr_text(c.column);
  out += ", ";
  out += repr_text(c.op);
  out += ", ";
  out += value;
  out += ')';
  return out;
}

std::string repr_group(const std::vector<FilterCondition>& g) {
  std::string out = "[";
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (i) out += ", ";
    out += repr_condition(g[i]);
  }
  return out + "]";
}

}  // namespace

RecordTable apply_filters(const RecordTable& table, const RecordFilters& filters) {
  // Returns a copy when no group has any condition.
  if (filters.empty()) return table;
  const std::size_t n = table.num_rows();
  std::vector<std::uint8_t> any(n, 0);
  for (const auto& group : filters.any_of) {
    // An empty group contributes no rows instead of matching all of them.
    if (group.empty()) continue;
    std::vector<std::uint8_t> keep(n, 1);
    for (const auto& c : group) apply_condition(table, c, keep);
    // OR across groups: with [[a>1],[b=2]], a row where a=0 and b=2 fails the first mask, passes
    // the second, and is kept.
    for (std::size_t i = 0; i < n; ++i) any[i] = any[i] || keep[i];
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < n; ++i)
    if (any[i]) rows.push_back(i);
  return table.take(rows);
}

std::string describe_filters(const std::optional<RecordFilters>& filters) {
  if (!filters) return "None";
  // A single group prints as a flat list and several as a list of lists; an empty any_of prints
  // "[]".
  if (filters->any_of.size() == 1) return repr_group(filters->any_of.front());
  std::string out = "[";
  for (std::size_t i = 0; i < filters->any_of.size(); ++i) {
    if (i) out += ", ";
    out += repr_group(filters->any_of[i]);
  }
  return out + "]";
}

}  // namespace skv
