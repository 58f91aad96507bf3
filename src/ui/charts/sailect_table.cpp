/*
 * Turns rows of the max-BSP table into the Sailect grid, and supplies the grid's sizing rules,
 * cell texts and tooltips. sailect_rows picks the row indices a selection keeps.
 * build_sailect_grid takes those indices, gathers the distinct angles and wind speeds into sorted
 * axes, places each row in its cell and numbers the winning configurations by their sorted order.
 * The sizing and text helpers depend only on their arguments. The tooltip reads a built grid,
 * whose weak threshold build_sailect_grid leaves at zero.
 */
#include "ui/charts/sailect_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "polar/model/polar_table.h"

namespace skv::charts {
namespace {

// A null entry gives the empty text, so a null configuration and an empty name compare equal; a
// non-text column is shown through its value's own string form.
std::string text_at(const Column& c, std::size_t i) {
  if (c.is_null(i)) return {};
  return c.kind() == ValueKind::Text ? c.texts()[i] : c.get(i).to_string();
}

// Compares v/of with its nearest whole number within 1e-9 instead of testing for exact equality,
// so a value a hair off a multiple still counts. For example 12/2 = 6 passes and 13/2 = 6.5 fails.
bool whole_multiple(double v, double of) {
  const double q = v / of;
  return std::abs(q - std::round(q)) < 1e-9;
}

}  // namespace

std::vector<std::size_t> sailect_rows(const RecordTable& max_bsp, const SailectSelection& selection) {
  std::vector<std::size_t> out;
  const Column* conf = max_bsp.column(polar::kSailConfiguration);
  const Column* tws = max_bsp.column(polar::kTwsBin);
  if (!conf || !tws) return out;

  // An empty list filters nothing here and falls through to the single name, if one is given.
  const bool by_list = selection.sail_configurations && !selection.sail_configurations->empty();
  const std::unordered_set<std::string> wanted =
      by_list ? std::unordered_set<std::string>(selection.sail_configurations->begin(),
                                                selection.sail_configurations->end())
              : std::unordered_set<std::string>{};
  const bool by_one = !by_list && selection.sail_configuration.has_value();
  // An empty single name returns at once rather than matching the rows whose configuration is null
  // or empty.
  if (by_one && selection.sail_configuration->empty()) return out;
  if (selection.tws_filters && selection.tws_filters->empty()) return out;

  out.reserve(max_bsp.num_rows());
  for (std::size_t i = 0; i < max_bsp.num_rows(); ++i) {
    if (by_list || by_one) {
      const std::string name = text_at(*conf, i);
      if (by_list && !wanted.count(name)) continue;
      if (by_one && name != *selection.sail_configuration) continue;
    }
    if (selection.tws_filters) {
      double w = 0;
      // A row whose TWS_bin does not read as a double is dropped. The match is exact equality, so
      // a filter of 12 keeps 12.0 but not 12.0000001.
      if (!tws->get_double(i, w)) continue;
      if (std::find(selection.tws_filters->begin(), selection.tws_filters->end(), w) == selection.tws_filters->end())
        continue;
    }
    out.push_back(i);
  }
  return out;
}

SailectGrid build_sailect_grid(const RecordTable& max_bsp, const std::vector<std::size_t>& rows, bool detailed) {
  SailectGrid grid;
  grid.detailed = detailed;
  const Column* conf = max_bsp.column(polar::kSailConfiguration);
  const Column* tws = max_bsp.column(polar::kTwsBin);
  const Column* twa = max_bsp.column(polar::kTwaBin);
  const Column* speed = max_bsp.column(polar::kBoatSpeed);
  const Column* sample_count = max_bsp.column(polar::kSampleCount);
  if (!conf || !tws || !twa || !speed) return grid;

  struct Cell {
    double twa, tws;
    std::optional<double> speed;
    std::string configuration;
    std::optional<std::int64_t> samples;
  };
  std::vector<Cell> cells;
  cells.reserve(rows.size());
  std::set<double> tws_set, twa_set;
  for (const std::size_t i : rows) {
    Cell c;
    // Rows without a readable, non-NaN angle and speed bin are skipped entirely. A missing or
    // non-finite boat speed still places the row, as a cell with no speed.
    if (!twa->get_double(i, c.twa) || !tws->get_double(i, c.tws) || std::isnan(c.twa) || std::isnan(c.tws)) continue;
    double v = 0;
    if (speed->get_double(i, v) && std::isfinite(v)) c.speed = v;
    c.configuration = text_at(*conf, i);
    double count = 0;
    // The count is truncated toward zero, e.g. 14.7 becomes 14; no count leaves the cell's samples
    // unknown.
    if (sample_count && sample_count->get_double(i, count) && std::isfinite(count)) c.samples = static_cast<std::int64_t>(count);
    tws_set.insert(c.tws);
    twa_set.insert(c.twa);
    cells.push_back(std::move(c));
  }
  // The compact view keeps wind speeds of even whole knots (12 stays, 13 goes) and angles at
  // multiples of 5 (45 stays, 47 goes).
  for (const double w : tws_set)
    if (detailed || whole_multiple(w, 2.0)) grid.tws.push_back(w);
  for (const double a : twa_set)
    if (detailed || whole_multiple(a, 5.0)) grid.twa.push_back(a);
  // Both axes are cleared when either is empty, so an empty grid never carries one axis; speed,
  // winner and samples stay empty too.
  if (grid.empty()) {
    grid.tws.clear();
    grid.twa.clear();
    return grid;
  }

  // The maps are keyed by exact doubles, which is sound because the axes were copied from the very
  // values the cells hold.
  std::map<double, std::size_t> col_of, row_of;
  for (std::size_t c = 0; c < grid.tws.size(); ++c) col_of.emplace(grid.tws[c], c);
  for (std::size_t r = 0; r < grid.twa.size(); ++r) row_of.emplace(grid.twa[r], r);
  grid.speed.assign(grid.tws.size() * grid.twa.size(), std::nullopt);
  grid.winner.assign(grid.speed.size(), -1);
  grid.samples.assign(grid.speed.size(), std::nullopt);
  std::vector<std::string> cell_conf(grid.speed.size());
  std::vector<char> filled(grid.speed.size(), 0);
  for (const Cell& c : cells) {
    const auto col = col_of.find(c.tws);
    const auto row = row_of.find(c.twa);
    // Cells whose angle or speed the compact view dropped have no column or row and are discarded.
    if (col == col_of.end() || row == row_of.end()) continue;
    const std::size_t k = grid.index(row->second, col->second);
    if (filled[k]) continue;  // first row of a repeated cell wins
    filled[k] = 1;
    grid.speed[k] = c.speed;
    grid.samples[k] = c.samples;
    cell_conf[k] = c.configuration;
  }
  // Only filled cells with a speed and a non-empty name add a configuration. The std::set sorts
  // the names and removes duplicates.
  std::set<std::string> names;
  for (std::size_t k = 0; k < cell_conf.size(); ++k)
    if (filled[k] && grid.speed[k] && !cell_conf[k].empty()) names.insert(cell_conf[k]);
  grid.configurations.assign(names.begin(), names.end());
  for (std::size_t k = 0; k < cell_conf.size(); ++k) {
    if (!filled[k] || !grid.speed[k] || cell_conf[k].empty()) continue;
    // Every name reaching here is in the sorted list, so lower_bound lands on it exactly. With
    // names {"J1", "Main+J1"}, a J1 cell gets winner 0; cells skipped above keep -1.
    const auto it = std::lower_bound(grid.configurations.begin(), grid.configurations.end(), cell_conf[k]);
    grid.winner[k] = static_cast<int>(it - grid.configurations.begin());
  }
  return grid;
}

double sailect_vertical_scale(std::size_t rows, bool detailed) {
  // The rows > 20 test comes before the unsigned subtraction, so it never wraps. With 30 rows: 3.0
  // - 10 * 0.07 = 2.3; with 46 rows: 3.0 - 1.82 = 1.18, raised to 1.2.
  if (detailed && rows > 20) return std::max(1.2, 3.0 - static_cast<double>(rows - 20) * 0.07);
  return 3.0;
}

double sailect_row_height_px(std::size_t rows) {
  // With 40 rows: 40 - 20 * 0.5 = 30; from 50 rows on the height stays at 25.
  if (rows > 20) return std::max(25.0, 40.0 - static_cast<double>(rows - 20) * 0.5);
  return 40.0;
}

int sailect_body_height_px(std::size_t rows, bool detailed) {
  if (!detailed) return 1000;
  // With 36 rows: 36 * (40 - 8) + 150 = 1302. With 10 rows: 550, raised to 1000.
  const double h = static_cast<double>(rows) * sailect_row_height_px(rows) + 150.0;
  return static_cast<int>(std::clamp(h, 1000.0, 2500.0));
}

int sailect_canvas_width_px(int area_width) { return std::max(800, area_width - 40); }

int sailect_resized_width_px(int widget_width) { return std::max(400, widget_width - 20); }

std::vector<double> sailect_column_fractions(std::size_t tws_columns) {
  std::vector<double> out{0.09};
  if (tws_columns == 0) return out;
  // Ten columns share the remaining 0.91 at 0.091 each; with no wind-speed columns only the angle
  // column's 0.09 remains.
  out.insert(out.end(), tws_columns, 0.91 / static_cast<double>(tws_columns));
  return out;
}

std::string sailect_corner_text() { return "TWA / TWS"; }

std::string sailect_tws_text(double tws) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", tws);
  return buf;
}

std::string sailect_twa_text(double twa) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f\xC2\xB0", twa);
  return buf;
}

std::string sailect_speed_text(double speed) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", speed);
  return buf;
}

std::string sailect_cell_tooltip(const SailectGrid& grid, std::size_t row, std::size_t col) {
  // Out-of-range coordinates give the empty text rather than reading outside the grid.
  if (row >= grid.twa.size() || col >= grid.tws.size()) return {};
  const std::size_t k = grid.index(row, col);
  // Appended piece by piece: chained '+' of literals and strings trips a false warning of GCC 12.
  std::string text = "TWA ";
  text.append(sailect_twa_text(grid.twa[row])).append(", TWS ").append(sailect_tws_text(grid.tws[col])).append(" kt\n");
  const int w = grid.winner[k];
  // A cell without a speed, or without a named winner, reports "no data".
  if (!grid.speed[k] || w < 0) return text.append("no data");
  text.append(grid.configurations[static_cast<std::size_t>(w)]).append(": ");
  text.append(sailect_speed_text(*grid.speed[k])).append(" kt\n");
  if (!grid.samples[k]) return text.append("sample count unknown (imported)");
  const std::int64_t n = *grid.samples[k];
  text.append(std::to_string(n)).append(n == 1 ? " sample" : " samples");
  // weak() is true only when the count is below weak_samples, so with the threshold left at 0 no
  // cell is ever weak.
  if (grid.weak(k)) text.append(" (weak: fewer than ").append(std::to_string(grid.weak_samples)).append(")");
  return text;
}

}  // namespace skv::charts
