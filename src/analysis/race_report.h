#pragma once
// The legs and maneuvers of an analysed race as text: CSV tables (what the Race Analysis page
// exports and skelvane-cli prints) and one JSON document. One writer, so the page's files and
// the command's output agree to the digit.
//
// CSV: a header row, then one row per leg or maneuver; fields with a comma, quote or line break
// are quoted (RFC 4180); unknown figures are empty. Times are local, "YYYY-MM-DD HH:MM:SS" with a
// fraction only when there is one. The legs table ends with one "total" row per kind sailed.

#include <string>

#include "analysis/leg_finder.h"
#include "analysis/maneuver_finder.h"
#include "analysis/race_loader.h"

namespace skv::analysis {

std::string legs_csv(const LegSummary& legs);
std::string maneuvers_csv(const std::vector<Maneuver>& maneuvers);

// Both tables, each after a line naming it ("# legs", "# maneuvers") and separated by an empty
// line.
std::string report_csv(const RaceAnalysis& analysis);

// {"race", "messages", "legs", "leg_totals", "maneuvers"}, indented by two spaces; unknown
// figures are null.
std::string report_json(const RaceAnalysis& analysis);

// A local time as the tables write it.
std::string report_time(std::int64_t us);

}  // namespace skv::analysis
