#pragma once
// One cell of a record or table: null, integer, real, text, local timestamp or boolean.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/local_time.h"

namespace skv {

enum class ValueKind : std::uint8_t { Null, Int, Double, Text, Timestamp, Bool };

const char* value_kind_name(ValueKind k);

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Timestamp v) : v_(v) {}
  Value(bool v) : v_(v) {}

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_null() const { return v_.index() == 0; }
  bool is_int() const { return kind() == ValueKind::Int; }
  bool is_double() const { return kind() == ValueKind::Double; }
  bool is_number() const { return is_int() || is_double(); }
  bool is_text() const { return kind() == ValueKind::Text; }
  bool is_timestamp() const { return kind() == ValueKind::Timestamp; }
  bool is_bool() const { return kind() == ValueKind::Bool; }

  // Unchecked accessors: the caller has checked the kind.
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  Timestamp as_timestamp() const { return std::get<Timestamp>(v_); }
  bool as_bool() const { return std::get<bool>(v_); }

  // Integer, real or boolean as a real; false for anything else.
  bool to_double(double& out) const;

  // A readable text form: "" for null, shortest round-trip form for reals ("90.0" keeps its
  // point), "YYYY-MM-DD HH:MM:SS[.ffffff]" for timestamps, "True"/"False" for booleans.
  std::string to_string() const;

  bool operator==(const Value& o) const = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Timestamp, bool> v_;
};

// Shortest text that reads back as the same double, always with a point or exponent
// ("90.0", "0.1", "1e+22"), as Python's repr writes floats. "nan", "inf", "-inf" otherwise.
std::string format_real(double v);

}  // namespace skv
