#pragma once
// Typed reads of one key of a record object, with error texts that name the key, for the
// from_dict factories of the inventories.

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json_file.h"

namespace skv::json_fields {

inline const Json& required(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw std::runtime_error(std::string("missing key '") + key + "'");
  return *it;
}

inline const std::string& text_ref(const Json& v, const char* key) {
  if (!v.is_string()) throw std::runtime_error(std::string("'") + key + "' must be a string, not " + v.type_name());
  return v.get_ref<const std::string&>();
}

inline std::string text(const Json& v, const char* key) { return text_ref(v, key); }

inline double real(const Json& v, const char* key) {
  if (!v.is_number()) throw std::runtime_error(std::string("'") + key + "' must be a number, not " + v.type_name());
  return v.get<double>();
}

// A whole number (a real without fraction is accepted) or null.
inline std::optional<std::int64_t> optional_integer(const Json& v, const char* key) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  }
  throw std::runtime_error(std::string("'") + key + "' must be a whole number or null, not " + dump_json(v, true, -1));
}

inline const Json& object_ref(const Json& v, const char* key) {
  if (!v.is_object()) throw std::runtime_error(std::string("'") + key + "' must be an object, not " + v.type_name());
  return v;
}

inline Json object(const Json& v, const char* key) { return object_ref(v, key); }

}  // namespace skv::json_fields
