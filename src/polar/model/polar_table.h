#pragma once
// The polar table and the small rules every polar operation shares: its four columns, the empty
// table failures return, the whole-number bins and the check of a stored table's shape.

#include <cmath>
#include <string>
#include <vector>

#include "core/record_table.h"

namespace skv::polar {

inline constexpr const char* kSailConfiguration = "sail_configuration";
inline constexpr const char* kTwsBin = "TWS_bin";
inline constexpr const char* kTwaBin = "TWA_bin";
inline constexpr const char* kBoatSpeed = "boat_speed";
// How many recorded samples a built cell holds: after the four columns, null for imported cells.
inline constexpr const char* kSampleCount = "sample_count";
inline constexpr const char* kDefaultConfiguration = "default";

// The four columns in their stored order.
const std::vector<std::string>& polar_columns();

// The four columns with no rows (text, real, real, real).
RecordTable empty_polar_table();

// Names of the four columns the table lacks, in their stored order.
std::vector<std::string> missing_polar_columns(const RecordTable& table);

// Whole number nearest to v, halves to the even neighbour (12.5 -> 12, 13.5 -> 14). Uses the
// default floating-point rounding mode, which nothing in the program changes.
inline double round_half_even(double v) { return std::nearbyint(v); }

// "a, b, c"
std::string join(const std::vector<std::string>& parts, const std::string& separator);

// Reals written the way the crew reads them in titles and labels: 12 knots as "12.0".
std::string join_reals(const std::vector<double>& values, const std::string& separator);

}  // namespace skv::polar
