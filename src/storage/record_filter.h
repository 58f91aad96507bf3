#pragma once
// Row conditions for the stores' load operations, in the notation of the columnar-file world:
// a list of (column, operator, value) conditions that must all hold, or a list of such lists of
// which one must hold. Operators: "=", "==", "!=", "<", "<=", ">", ">=", "in", "not in".
// A null cell satisfies no condition ("not in" included), as in the usual engines.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/record_table.h"
#include "core/value.h"

namespace skv {

struct FilterCondition {
  std::string column;
  std::string op;
  Value value;               // for the comparison operators
  std::vector<Value> values;  // for "in" and "not in"

  FilterCondition(std::string c, std::string o, Value v) : column(std::move(c)), op(std::move(o)), value(std::move(v)) {}
  FilterCondition(std::string c, std::string o, std::vector<Value> vs)
      : column(std::move(c)), op(std::move(o)), values(std::move(vs)) {}
};

// Either form of the notation; a single list is one conjunction.
struct RecordFilters {
  std::vector<std::vector<FilterCondition>> any_of;  // OR of ANDs

  RecordFilters() = default;
  // All conditions must hold.
  RecordFilters(std::vector<FilterCondition> all_of) { any_of.push_back(std::move(all_of)); }  // NOLINT
  static RecordFilters disjunction(std::vector<std::vector<FilterCondition>> groups) {
    RecordFilters f;
    f.any_of = std::move(groups);
    return f;
  }
  bool empty() const {
    for (const auto& g : any_of)
      if (!g.empty()) return false;
    return true;
  }
};

// Thrown for an unknown column, an unknown operator, or a value that cannot be compared with
// the column's kind; the stores print it as their load error.
class FilterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows of the table that satisfy the filters, in their order. No filters: the table as is.
RecordTable apply_filters(const RecordTable& table, const RecordFilters& filters);

// The text the stores print after "Filters: ": "None", or the notation written out
// ("[('boat_speed', '>', 5.0)]").
std::string describe_filters(const std::optional<RecordFilters>& filters);

}  // namespace skv
