/*
 * Decides whether a table or a single record holds the own boat's position: latitude and longitude
 * must both exist, each with at least one value that is neither null nor NaN.
 */
#include "storage/boat_position.h"

#include <cmath>

namespace skv {
namespace {

bool present(const Value& v) { return !v.is_null() && !(v.is_double() && std::isnan(v.as_double())); }

bool any_present(const Column& c) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c.is_null(i)) continue;
    if (c.kind() == ValueKind::Double && std::isnan(c.doubles()[i])) continue;
    return true;
  }
  return false;
}

}  // namespace

bool has_boat_position(const RecordTable& table) {
  if (table.empty()) return false;
  const Column* lat = table.column("latitude");
  const Column* lon = table.column("longitude");
  // The two columns are checked separately, so a row with only latitude and another with only
  // longitude still count together.
  return lat && lon && any_present(*lat) && any_present(*lon);
}

bool has_boat_position(const Record& record) {
  const Value* lat = record.find("latitude");
  const Value* lon = record.find("longitude");
  return lat && lon && present(*lat) && present(*lon);
}

}  // namespace skv
