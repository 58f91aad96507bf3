/*
 * Builds the JSON string a deck display receives: a time header, the layout rows, and a cell map.
 * The map is filled with the layout's keys first, then with any other key that has a label or a
 * text.
 */
#include "deck/deck_snapshot.h"

#include <fmt/format.h>

#include <cmath>

#include "core/json_file.h"

namespace skv::deck {

std::string format_deck_time(Timestamp t) {
  const CivilTime c = to_civil(t);
  // Milliseconds come from truncating the microseconds: 123999 µs prints as ".123".
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, c.microsecond / 1000);
}

std::string make_deck_snapshot(const DeckLayout& layout, const std::map<std::string, std::string>& labels,
                               const std::map<std::string, std::string>& texts,
                               std::optional<Timestamp> record_time, Timestamp now) {
  Json j = Json::object();
  if (record_time) {
    j["time"] = format_deck_time(*record_time);
    const double age = static_cast<double>(std::max<std::int64_t>(0, now.us - record_time->us)) / kMicrosPerSecond;
    j["age_s"] = std::round(age * 10.0) / 10.0;
  } else {
    j["time"] = nullptr;
    j["age_s"] = nullptr;
  }
  Json rows = Json::array();
  Json cells = Json::object();
  auto add_cell = [&](const std::string& key) {
    // A key already added keeps its first entry. A missing label falls back to the key itself, and
    // an absent or empty text falls back to "--".
    if (key == kEmptyKey || cells.contains(key)) return;
    const auto label = labels.find(key);
    const auto text = texts.find(key);
    cells[key] = {{"label", label != labels.end() ? label->second : key},
                  {"text", text != texts.end() && !text->second.empty() ? text->second : kUnknownText}};
  };
  for (const auto& row : layout) {
    rows.push_back(row);
    for (const auto& key : row) add_cell(key);
  }
  // Labels are passed before texts, so a key with a label but no text still gets a cell, reading
  // "--".
  for (const auto& [key, label] : labels) add_cell(key);
  for (const auto& [key, text] : texts) add_cell(key);
  j["layout"] = std::move(rows);
  j["cells"] = std::move(cells);
  // An indent of -1 gives a single line, and false leaves non-ASCII characters as UTF-8 rather
  // than escaping them.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace skv::deck
