#pragma once
// The Sailect grid as data: true wind angles down, true wind speeds across, in each cell the best
// boat speed of the polar and the configuration that sailed it. Built from the max-BSP table and
// the tab's selection; the renderer (sailect_renderer.h) draws it. Plain C++ apart from nothing:
// usable by tests and benchmarks without a display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_table.h"

namespace skv::charts {

// Which cells the grid keeps, by their winner over all configurations and their wind speed.
struct SailectSelection {
  // A non-empty list: the configurations to show; it wins over sail_configuration.
  std::optional<std::vector<std::string>> sail_configurations;
  // One configuration; the empty text keeps nothing. Neither given: every winner stays.
  std::optional<std::string> sail_configuration;
  // TWS_bin values to show; an empty list keeps nothing; absent keeps all.
  std::optional<std::vector<double>> tws_filters;
};

struct SailectGrid {
  std::vector<double> tws;  // columns, ascending
  std::vector<double> twa;  // rows, ascending
  // Row-major (row = angle): the winning speed, and the index of its configuration in
  // `configurations` (-1 when the cell is empty).
  std::vector<std::optional<double>> speed;
  std::vector<int> winner;
  std::vector<std::string> configurations;  // distinct winners shown, sorted
  std::vector<std::string> colors;          // per configuration (the tab's colour lookup)
  bool detailed = false;
  // Row-major: the samples of the winning cell; none for an imported cell (no count).
  std::vector<std::optional<std::int64_t>> samples;
  // Cells of fewer samples are weak, drawn grey (polar.weak_samples; 0: none is).
  std::int64_t weak_samples = 0;

  bool empty() const { return tws.empty() || twa.empty(); }
  std::size_t index(std::size_t row, std::size_t col) const { return row * tws.size() + col; }
  bool weak(std::size_t k) const { return k < samples.size() && samples[k] && *samples[k] < weak_samples; }
};

// Rows of the max-BSP table the selection keeps (in table order).
std::vector<std::size_t> sailect_rows(const RecordTable& max_bsp, const SailectSelection& selection);

// The grid of the kept rows: the compact view keeps even wind speeds and angles that are multiples
// of 5 degrees; the detailed view keeps all. Colours are left empty, and so is the weak threshold;
// the samples come from the table's sample_count when it has one. The grid may be empty.
SailectGrid build_sailect_grid(const RecordTable& max_bsp, const std::vector<std::size_t>& rows, bool detailed);

// Sizes of the body, from the number of angle rows.
// Vertical stretch of the rows: detailed with more than 20 rows max(1.2, 3.0 - (rows - 20) * 0.07),
// otherwise 3.0.
double sailect_vertical_scale(std::size_t rows, bool detailed);
// Row height of the detailed body in pixels: 40, or max(25, 40 - (rows - 20) * 0.5) above 20 rows.
double sailect_row_height_px(std::size_t rows);
// Body canvas height: 1000 compact; detailed rows * row height + 150 within [1000, 2500].
int sailect_body_height_px(std::size_t rows, bool detailed);
// Header and body canvas width for the Sailect area's width: max(800, width - 40).
int sailect_canvas_width_px(int area_width);
// Width the resize rule gives both canvases for the widget's width: max(400, width - 20).
int sailect_resized_width_px(int widget_width);

// Column widths as fractions of the table: 0.09 for the angle column, the rest shared equally.
std::vector<double> sailect_column_fractions(std::size_t tws_columns);

// Cell texts: "TWA / TWS", a wind speed as a whole number ("12"), an angle with a degree sign
// ("45°", UTF-8), a speed with one decimal ("7.3").
std::string sailect_corner_text();
std::string sailect_tws_text(double tws);
std::string sailect_twa_text(double twa);
std::string sailect_speed_text(double speed);

// A cell's tooltip: "TWA 45°, TWS 12 kt", then "Main+J1: 7.3 kt" and "14 samples" (with
// " (weak: fewer than 10)" under the threshold, "sample count unknown (imported)" without one);
// "no data" for an empty cell.
std::string sailect_cell_tooltip(const SailectGrid& grid, std::size_t row, std::size_t col);

}  // namespace skv::charts
