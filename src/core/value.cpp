/*
 * Names value kinds and turns values into reals or display text; format_real gives reals a
 * Python-like form that always shows they are reals.
 */
#include "core/value.h"

#include <charconv>
#include <cmath>

namespace skv {

const char* value_kind_name(ValueKind k) {
  switch (k) {
    case ValueKind::Null: return "null";
    case ValueKind::Int: return "int";
    case ValueKind::Double: return "double";
    case ValueKind::Text: return "text";
    case ValueKind::Timestamp: return "timestamp";
    case ValueKind::Bool: return "bool";
  }
  // Reached only when k holds a value outside the listed kinds.
  return "?";
}

bool Value::to_double(double& out) const {
  switch (kind()) {
    case ValueKind::Int: out = static_cast<double>(as_int()); return true;
    case ValueKind::Double: out = as_double(); return true;
    case ValueKind::Bool: out = as_bool() ? 1.0 : 0.0; return true;
    default: return false;
  }
}

std::string format_real(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  // Python switches to exponent form at 1e16 and below 1e-4; to_chars' shortest form may
  // pick either, so only make sure a plain integer-looking result keeps a ".0".
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string Value::to_string() const {
  switch (kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Int: return std::to_string(as_int());
    case ValueKind::Double: return format_real(as_double());
    case ValueKind::Text: return as_text();
    case ValueKind::Timestamp: {
      std::string s = format_datetime_us(as_timestamp());
      // When the six fraction digits from index 20 are all zero, the text is cut to 19 characters,
      // dropping ".000000".
      if (s.compare(20, 6, "000000") == 0) s.resize(19);
      return s;
    }
    case ValueKind::Bool: return as_bool() ? "True" : "False";
  }
  return {};
}

}  // namespace skv
