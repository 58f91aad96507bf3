#pragma once
// The polar as the "twa/tws" matrix text that routing and chart-plotting programs exchange:
// first cell "twa/tws", true wind speeds across, true wind angles down, ';' between cells,
// decimal point, an empty cell where there is no value.

#include <optional>
#include <string>

#include "core/record_table.h"
#include "polar/polar_grid.h"

namespace skv::polar {

// The text of one configuration's grid (mean speed per cell); empty when it has no cell.
// separator ',' gives a CSV file any spreadsheet opens (cells are numbers: nothing to quote).
std::string format_polar_text(const RecordTable& polar, const std::string& configuration, char separator = ';');

// Reads a matrix text into polar rows of the configuration (columns as the polar table). The
// first cell is "twa/tws", "TWA\TWS" or "twa" (any case); cells are separated by ';', ',', tabs
// or blanks, as the header line shows. Labels are rounded to whole numbers, halves to even;
// empty or non-numeric cells give no row (counted in skipped, when given, unless empty). Throws
// std::runtime_error for a text of another shape.
RecordTable parse_polar_text(const std::string& text, const std::string& configuration, SkippedCells* skipped = nullptr);

}  // namespace skv::polar
