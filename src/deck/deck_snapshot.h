#pragma once
// The snapshot the deck display shows: one JSON object, built by the publisher (the program's
// live state) and handed to DeckServer::publish. The server never looks inside it.
//
//   {"time":"2026-12-17T10:00:00.000","age_s":0.4,
//    "layout":[["bsp","target_speed","percent_target_speed"],["twa","tws","target_twa"]],
//    "cells":{"bsp":{"label":"BSP","text":"6.5 kn"},"target_twa":{"label":"Target TWA","text":"--"}}}
//
// time: local wall-clock time of the last record, to the millisecond (null before any record).
// age_s: seconds from that record to the moment of publishing, one decimal (null before any).
// layout: rows of metric keys, top to bottom, left to right; "empty" is a blank cell.
// cells: one entry per key of the layout and per key that has a label or a text, so that a
// device choosing its own cells (?cells=...) finds them too. A missing text reads "--".
//
// No Qt; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.h"

namespace skv::deck {

using DeckLayout = std::vector<std::vector<std::string>>;

inline constexpr const char* kUnknownText = "--";
inline constexpr const char* kEmptyKey = "empty";

// Any grid of rows of keys (the real-time grid's std::array of arrays, for one) as a DeckLayout.
template <class Grid>
DeckLayout to_deck_layout(const Grid& grid) {
  DeckLayout layout;
  for (const auto& row : grid) layout.emplace_back(std::begin(row), std::end(row));
  return layout;
}

// "YYYY-MM-DDTHH:MM:SS.mmm"
std::string format_deck_time(Timestamp t);

// The snapshot JSON (compact, UTF-8; invalid UTF-8 in a label or text is replaced, never
// thrown on). A record time after `now` gives age 0.
std::string make_deck_snapshot(const DeckLayout& layout, const std::map<std::string, std::string>& labels,
                               const std::map<std::string, std::string>& texts,
                               std::optional<Timestamp> record_time, Timestamp now);

}  // namespace skv::deck
