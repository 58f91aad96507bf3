/*
 * Record keeps its columns in a vector in insertion order, and every lookup is a linear scan by
 * name. set replaces a value in place, so a column keeps its first position. For example, {a:1,
 * b:2, a:3} holds a=3 then b=2. push_back skips that check, and erase removes only the first
 * column of the name.
 */
#include "core/record.h"

namespace skv {

Record::Record(std::initializer_list<Field> fields) {
  for (const auto& f : fields) set(f.first, f.second);
}

void Record::set(std::string_view name, Value v) {
  if (Value* p = find(name)) {
    *p = std::move(v);
    return;
  }
  fields_.emplace_back(std::string(name), std::move(v));
}

const Value* Record::find(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.first == name) return &f.second;
  return nullptr;
}

Value* Record::find(std::string_view name) {
  for (auto& f : fields_)
    if (f.first == name) return &f.second;
  return nullptr;
}

Value Record::get(std::string_view name) const {
  const Value* p = find(name);
  return p ? *p : Value{};
}

bool Record::erase(std::string_view name) {
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if (it->first == name) {
      fields_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> Record::column_names() const {
  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const auto& f : fields_) names.push_back(f.first);
  return names;
}

}  // namespace skv
