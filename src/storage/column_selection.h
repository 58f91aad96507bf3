#pragma once
// What a bulk reader wants of stored tables: some columns only, text columns read as times or
// compared with a value.
// A history of a million recorded rows is read faster and held in far less memory this way than
// as every column with every time as text.

#include <string>
#include <utility>
#include <vector>

namespace skv {

struct ColumnSelection {
  // Only these columns, when a file holds them; empty means every column.
  std::vector<std::string> columns;
  // Text columns returned as times (local wall clock, as parse_iso8601 reads them); a text that
  // is not a date and time becomes null. Columns already stored as times are returned as they are.
  std::vector<std::string> text_times;
  // Columns returned as booleans: true where the cell is a text equal to the value, false for
  // any other value; null stays null.
  std::vector<std::pair<std::string, std::string>> text_matches;
};

}  // namespace skv
