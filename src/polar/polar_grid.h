#pragma once
// A polar as the grid the spreadsheets and text files hold: true wind angles down, true wind
// speeds across, the boat speed in each cell or nothing.

#include <optional>
#include <string>
#include <vector>

#include "core/record_table.h"

namespace skv::polar {

struct PolarGrid {
  std::vector<double> tws;  // column labels, ascending
  std::vector<double> twa;  // row labels, ascending
  // Row-major: speed(r, c) = cells[r * tws.size() + c].
  std::vector<std::optional<double>> cells;
  std::vector<std::string> winners;  // same layout; only filled by max_bsp_grid

  bool empty() const { return tws.empty() || twa.empty(); }
  const std::optional<double>& at(std::size_t r, std::size_t c) const { return cells[r * tws.size() + c]; }
};

// Rows of the polar whose sail_configuration equals the text, in stored order.
std::vector<std::size_t> rows_of_configuration(const RecordTable& polar, const std::string& configuration);

// Grid of the given rows: the mean boat speed of the rows of each cell; rows lacking a bin or a
// speed take no part. Angles and wind speeds are those with at least one speed.
PolarGrid mean_grid(const RecordTable& polar, const std::vector<std::size_t>& rows);

// Grid of a max-BSP table: each cell's speed and, in winners, its configuration (first row of the
// cell when repeated).
PolarGrid max_bsp_grid(const RecordTable& max_bsp);

// Cells of a grid read from outside, unfolded into polar rows: one per cell holding a number whose
// two labels are numbers, wind speed by wind speed (columns), angle by angle within one, labels
// rounded to whole numbers with halves to the even neighbour.
struct GridCell {
  std::optional<double> twa_label;
  std::optional<double> tws_label;
  double speed;
};
// Cells of an imported grid that gave no row, and why: the import keeps going without them, and
// says how many it left out so that a typo in a workbook does not pass unnoticed.
struct SkippedCells {
  std::size_t not_numbers = 0;  // a speed that is text or not finite ("ten", "NaN", "inf")
  std::size_t no_label = 0;     // a speed under an angle or wind-speed label that is missing or not a number
  // A number no boat or wind can have: an angle outside 0-180, a wind or boat speed outside
  // 0-100 kn. Kept, such a cell becomes a target of absurd speed, or a bin no query ever reaches.
  std::size_t out_of_range = 0;
  std::vector<std::string> examples;        // a few of the texts that are not numbers, as found
  std::vector<std::string> range_examples;  // a few of the impossible values ("TWA 900")

  std::size_t total() const { return not_numbers + no_label + out_of_range; }
  void not_a_number(const std::string& text);
  void impossible(const std::string& what, double value);
  void add(const SkippedCells& other);
  // "4 cells skipped: 2 speeds that are not numbers ('ten', 'NaN'), 1 without a numeric angle or
  // wind speed label, 1 outside TWA 0-180, TWS 0-100 kn, speed 0-100 kn ('TWA 900')"; empty when
  // none was.
  std::string describe() const;
};

// Values a cell must hold to give a row (inclusive); the labels are checked once rounded.
inline constexpr double kMaxImportedTwa = 180.0;
inline constexpr double kMaxImportedTws = 100.0;
inline constexpr double kMaxImportedSpeed = 100.0;

// skipped, when given, counts the cells left out for their labels or impossible values.
void append_polar_rows(RecordTable& out, const std::string& configuration, const std::vector<GridCell>& cells,
                       SkippedCells* skipped = nullptr);

}  // namespace skv::polar
