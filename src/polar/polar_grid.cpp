/*
 * Converts between polar rows (configuration, TWS bin, TWA bin, boat speed) and the grid form.
 * mean_grid and max_bsp_grid fold rows into a row-major grid whose labels are the distinct finite
 * bins in ascending order. append_polar_rows unfolds imported cells into rows after checking their
 * labels and values. SkippedCells tallies the cells an import leaves out, keeps a few examples,
 * and renders the tally as one console sentence.
 */
#include "polar/polar_grid.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "polar/model/polar_table.h"

namespace skv::polar {
namespace {

// A null, an unreadable value or a NaN all count as missing.
bool real_at(const Column& c, std::size_t row, double& out) { return c.get_double(row, out) && !std::isnan(out); }

std::string text_at(const Column& c, std::size_t row) {
  return c.kind() == ValueKind::Text ? c.texts()[row] : c.get(row).to_string();
}

}  // namespace

std::vector<std::size_t> rows_of_configuration(const RecordTable& polar, const std::string& configuration) {
  std::vector<std::size_t> rows;
  const Column* conf = polar.column(kSailConfiguration);
  // Without the column, no row matches, rather than dereferencing null.
  if (!conf) return rows;
  for (std::size_t i = 0; i < polar.num_rows(); ++i)
    if (conf->is_valid(i) && text_at(*conf, i) == configuration) rows.push_back(i);
  return rows;
}

PolarGrid mean_grid(const RecordTable& polar, const std::vector<std::size_t>& rows) {
  const Column& tws = *polar.column(kTwsBin);
  const Column& twa = *polar.column(kTwaBin);
  const Column& speed = *polar.column(kBoatSpeed);
  struct Acc {
    double sum = 0;
    std::size_t n = 0;
  };
  // Keys are (angle, wind speed), the grid's row then column. Example: rows (45°, 10 kt) with
  // speeds 6.0 and 7.0 give that cell 6.5.
  std::map<std::pair<double, double>, Acc> cells;  // (twa, tws)
  std::set<double> tws_set, twa_set;
  for (auto i : rows) {
    double w, a, s;
    if (!real_at(tws, i, w) || !real_at(twa, i, a) || !real_at(speed, i, s)) continue;
    Acc& acc = cells[{a + 0.0, w + 0.0}];
    acc.sum += s;
    ++acc.n;
    tws_set.insert(w + 0.0);
    twa_set.insert(a + 0.0);
  }
  PolarGrid g;
  g.tws.assign(tws_set.begin(), tws_set.end());
  g.twa.assign(twa_set.begin(), twa_set.end());
  // Every cell starts empty, and a cell with no rows stays so. Example: angles {40, 45} and winds
  // {6, 10, 14} put (45°, 10 kt) at r 1, c 1, so index 1 * 3 + 1 = 4.
  g.cells.resize(g.tws.size() * g.twa.size());
  for (std::size_t r = 0; r < g.twa.size(); ++r)
    for (std::size_t c = 0; c < g.tws.size(); ++c)
      if (auto it = cells.find({g.twa[r], g.tws[c]}); it != cells.end())
        g.cells[r * g.tws.size() + c] = it->second.sum / static_cast<double>(it->second.n);
  return g;
}

PolarGrid max_bsp_grid(const RecordTable& max_bsp) {
  const Column& conf = *max_bsp.column(kSailConfiguration);
  const Column& tws = *max_bsp.column(kTwsBin);
  const Column& twa = *max_bsp.column(kTwaBin);
  const Column& speed = *max_bsp.column(kBoatSpeed);
  std::map<std::pair<double, double>, std::size_t> first;  // (twa, tws) -> row
  std::set<double> tws_set, twa_set;
  for (std::size_t i = 0; i < max_bsp.num_rows(); ++i) {
    double w, a, s;
    if (!real_at(tws, i, w) || !real_at(twa, i, a) || !real_at(speed, i, s)) continue;
    // try_emplace keeps the first row of a repeated cell and ignores the later ones.
    first.try_emplace({a + 0.0, w + 0.0}, i);
    tws_set.insert(w + 0.0);
    twa_set.insert(a + 0.0);
  }
  PolarGrid g;
  g.tws.assign(tws_set.begin(), tws_set.end());
  g.twa.assign(twa_set.begin(), twa_set.end());
  g.cells.resize(g.tws.size() * g.twa.size());
  g.winners.resize(g.cells.size());
  for (std::size_t r = 0; r < g.twa.size(); ++r)
    for (std::size_t c = 0; c < g.tws.size(); ++c)
      if (auto it = first.find({g.twa[r], g.tws[c]}); it != first.end()) {
        const std::size_t k = r * g.tws.size() + c;
        double s = 0;
        // The speed is re-read from the chosen row; real_at has already found it finite.
        speed.get_double(it->second, s);
        g.cells[k] = s;
        // A null configuration leaves the winner empty.
        g.winners[k] = conf.is_valid(it->second) ? text_at(conf, it->second) : std::string();
      }
  return g;
}

void SkippedCells::not_a_number(const std::string& text) {
  ++not_numbers;
  constexpr std::size_t kExamples = 3, kExampleLength = 20;
  // Every such cell is counted, but only the first three texts are kept, each cut to 20
  // characters.
  if (examples.size() < kExamples) examples.push_back(text.substr(0, kExampleLength));
}

void SkippedCells::impossible(const std::string& what, double value) {
  ++out_of_range;
  constexpr std::size_t kExamples = 3;
  if (range_examples.size() >= kExamples) return;
  char buf[32];
  // to_chars writes the shortest text that reads back as the same double, e.g. "TWA 900".
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string example = what + " " + std::string(buf, res.ptr);
  // A whole column under one wrong label would otherwise fill the examples with one value.
  for (const auto& e : range_examples)
    if (e == example) return;
  range_examples.push_back(std::move(example));
}

// Counts are summed. Each example list stays capped at three, with this object's own examples
// first.
void SkippedCells::add(const SkippedCells& other) {
  not_numbers += other.not_numbers;
  no_label += other.no_label;
  out_of_range += other.out_of_range;
  for (const auto& e : other.examples)
    if (examples.size() < 3) examples.push_back(e);
  for (const auto& e : other.range_examples)
    if (range_examples.size() < 3) range_examples.push_back(e);
}

std::string SkippedCells::describe() const {
  // An empty text means nothing was skipped; callers test for it.
  if (total() == 0) return {};
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = count(total(), "cell", "cells") + " skipped: ";
  if (not_numbers > 0) {
    text += count(not_numbers, "speed that is not a number", "speeds that are not numbers");
    if (!examples.empty()) {
      text += " (";
      for (std::size_t i = 0; i < examples.size(); ++i) text += (i ? ", '" : "'") + examples[i] + "'";
      // ", ..." is added when more cells were counted than examples kept.
      text += not_numbers > examples.size() ? ", ...)" : ")";
    }
  }
  if (no_label > 0) {
    if (not_numbers > 0) text += ", ";
    text += std::to_string(no_label) + " without a numeric angle or wind speed label";
  }
  if (out_of_range > 0) {
    // The separator depends on which earlier parts were written.
    if (not_numbers > 0 || no_label > 0) text += ", ";
    text += std::to_string(out_of_range) + " outside TWA 0-180, TWS 0-100 kn, speed 0-100 kn";
    if (!range_examples.empty()) {
      text += " (";
      for (std::size_t i = 0; i < range_examples.size(); ++i) text += (i ? ", '" : "'") + range_examples[i] + "'";
      text += out_of_range > range_examples.size() ? ", ...)" : ")";
    }
  }
  return text;
}

void append_polar_rows(RecordTable& out, const std::string& configuration, const std::vector<GridCell>& cells,
                       SkippedCells* skipped) {
  for (const auto& cell : cells) {
    if (!std::isfinite(cell.speed)) {
      // A NaN or infinite speed is recorded by its to_string text.
      if (skipped) skipped->not_a_number(std::to_string(cell.speed));
      continue;
    }
    if (!cell.twa_label || !cell.tws_label || !std::isfinite(*cell.twa_label) || !std::isfinite(*cell.tws_label)) {
      if (skipped) ++skipped->no_label;
      continue;
    }
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14. Adding 0.0 turns the
    // -0.0 that -0.4 rounds to into 0, which passes the range check.
    const double tws = round_half_even(*cell.tws_label) + 0.0;
    const double twa = round_half_even(*cell.twa_label) + 0.0;
    // One reason per cell, the label first: a whole column under "TWS -3" is one mistake.
    const char* what = nullptr;
    double value = 0;
    // Checked in order TWA, TWS, speed, and the raw label is reported. Example: an angle label of
    // 180.4 rounds to 180 and passes; 180.6 rounds to 181 and is skipped as "TWA 180.6".
    if (twa < 0 || twa > kMaxImportedTwa) what = "TWA", value = *cell.twa_label;
    else if (tws < 0 || tws > kMaxImportedTws) what = "TWS", value = *cell.tws_label;
    else if (cell.speed < 0 || cell.speed > kMaxImportedSpeed) what = "speed", value = cell.speed;
    if (what) {
      if (skipped) skipped->impossible(what, value);
      continue;
    }
    Record r;
    r.push_back(kSailConfiguration, configuration);
    r.push_back(kTwsBin, tws);
    r.push_back(kTwaBin, twa);
    r.push_back(kBoatSpeed, cell.speed);
    out.append_row(r);
  }
}

}  // namespace skv::polar
