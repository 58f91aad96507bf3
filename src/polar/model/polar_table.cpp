/*
 * Defines the polar table's four columns, its empty form, the check for missing columns and the
 * text joins used in figure titles and labels.
 */
#include "polar/model/polar_table.h"

#include "core/value.h"

namespace skv::polar {

const std::vector<std::string>& polar_columns() {
  // Order matches empty_polar_table and sets the order missing_polar_columns reports in.
  static const std::vector<std::string> names{kSailConfiguration, kTwsBin, kTwaBin, kBoatSpeed};
  return names;
}

RecordTable empty_polar_table() {
  RecordTable t;
  // The configuration is text and the other three are reals, so an empty result still has the
  // stored schema.
  t.add_column(Column::from_texts(kSailConfiguration, {}));
  t.add_column(Column::from_doubles(kTwsBin, {}));
  t.add_column(Column::from_doubles(kTwaBin, {}));
  t.add_column(Column::from_doubles(kBoatSpeed, {}));
  return t;
}

std::vector<std::string> missing_polar_columns(const RecordTable& table) {
  std::vector<std::string> missing;
  for (const auto& name : polar_columns())
    if (!table.has_column(name)) missing.push_back(name);
  return missing;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string join_reals(const std::vector<double>& values, const std::string& separator) {
  std::vector<std::string> parts;
  parts.reserve(values.size());
  // Each value goes through format_real, so 12 becomes "12.0" as the titles expect.
  for (double v : values) parts.push_back(format_real(v));
  return join(parts, separator);
}

}  // namespace skv::polar
