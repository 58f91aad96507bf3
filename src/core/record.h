#pragma once
// One decoded message or one stored row: column names in order, each with its value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

namespace skv {

class Record {
 public:
  using Field = std::pair<std::string, Value>;

  Record() = default;
  Record(std::initializer_list<Field> fields);

  // Replaces the value of an existing column in place, else appends the column.
  void set(std::string_view name, Value v);
  // Pointer to the value, or nullptr when the record has no such column.
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The value, or null when the column is absent.
  Value get(std::string_view name) const;
  bool erase(std::string_view name);

  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  void reserve(std::size_t n) { fields_.reserve(n); }
  // Appends without looking for an existing column: the caller knows the name is new.
  void push_back(std::string name, Value v) { fields_.emplace_back(std::move(name), std::move(v)); }

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  auto begin() { return fields_.begin(); }
  auto end() { return fields_.end(); }
  const std::vector<Field>& fields() const { return fields_; }
  std::vector<std::string> column_names() const;

  bool operator==(const Record& o) const = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace skv
