/*
 * Answers read-only questions over a polar table that has already been read. max_bsp_table keeps,
 * for each (TWS_bin, TWA_bin) cell, the row with the highest speed. TargetSpeedIndex groups rows
 * by configuration into a cell map plus sorted, distinct angle and wind-speed bins. Both first
 * fetch the four polar columns through required, which throws when one is absent, and both skip
 * rows whose bin or speed is null or NaN. A lookup rounds the wind to bins, tries the exact cell,
 * and then falls back to an inverse-distance mean over the bracketing corners.
 */
#include "polar/polar_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "polar/polar_table.h"

namespace skv::polar {
namespace {

// A real cell of a stored table; NaN counts as empty.
bool real_at(const Column& c, std::size_t row, double& out) { return c.get_double(row, out) && !std::isnan(out); }

const Column& required(const RecordTable& t, const char* name) {
  const Column* c = t.column(name);
  // The runtime_error names the column and passes to the caller; neither max_bsp_table nor the
  // index constructor catches it.
  if (!c) throw std::runtime_error(std::string("column '") + name + "' not found");
  return *c;
}

// Largest value not above x, else the smallest; smallest value not below x, else the largest.
void bracket(const std::vector<double>& sorted, double x, double& lower, double& upper) {
  auto it = std::upper_bound(sorted.begin(), sorted.end(), x);
  // Example with bins {30, 40, 50}: x = 42 gives 40 and 50, x = 25 gives 30 and 30, and x = 60
  // gives 50 and 50. Outside the range both ends clamp to the same bin.
  lower = it == sorted.begin() ? sorted.front() : *std::prev(it);
  auto jt = std::lower_bound(sorted.begin(), sorted.end(), x);
  upper = jt == sorted.end() ? sorted.back() : *jt;
}

}  // namespace

RecordTable max_bsp_table(const RecordTable& polar) {
  const Column& conf = required(polar, kSailConfiguration);
  const Column& tws = required(polar, kTwsBin);
  const Column& twa = required(polar, kTwaBin);
  const Column& speed = required(polar, kBoatSpeed);

  std::map<std::pair<double, double>, std::pair<double, std::size_t>> best;  // (tws, twa) -> (speed, row)
  for (std::size_t i = 0; i < polar.num_rows(); ++i) {
    double s, w, a;
    if (!real_at(speed, i, s) || !real_at(tws, i, w) || !real_at(twa, i, a)) continue;
    // Adding 0.0 turns -0.0 into +0.0, so both zeros land in one key.
    auto [it, added] = best.try_emplace({w + 0.0, a + 0.0}, s, i);
    // The strict comparison keeps the earlier row when speeds tie.
    if (!added && s > it->second.first) it->second = {s, i};
  }
  std::vector<std::size_t> rows;
  rows.reserve(best.size());
  // The map iterates by (tws, twa), which gives the output its row order.
  for (const auto& [key, win] : best) rows.push_back(win.second);

  RecordTable out;
  for (const Column* c : {&conf, &tws, &twa, &speed}) {
    Column taken = c->take(rows);
    // Bins and speeds are reals whatever integer type a foreign file stored them as.
    if (c != &conf && taken.kind() != ValueKind::Double) taken.promote_to(ValueKind::Double);
    out.add_column(std::move(taken));
  }
  return out;
}

std::size_t TargetSpeedIndex::CellHash::operator()(const CellKey& k) const {
  std::uint64_t a, b;
  std::memcpy(&a, &k.twa, 8);
  std::memcpy(&b, &k.tws, 8);
  const std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full + (a >> 17));
  return static_cast<std::size_t>(h ^ (h >> 31));
}

TargetSpeedIndex::TargetSpeedIndex(const RecordTable& polar) {
  const Column& conf = required(polar, kSailConfiguration);
  const Column& tws = required(polar, kTwsBin);
  const Column& twa = required(polar, kTwaBin);
  const Column& speed = required(polar, kBoatSpeed);
  for (std::size_t i = 0; i < polar.num_rows(); ++i) {
    double s, w, a;
    if (conf.is_null(i) || !real_at(speed, i, s) || !real_at(tws, i, w) || !real_at(twa, i, a)) continue;
    const std::string name = conf.kind() == ValueKind::Text ? conf.texts()[i] : conf.get(i).to_string();
    Configuration& c = configurations_[name];
    // try_emplace keeps the first stored row of a cell. The bins are collected per row and
    // deduplicated below.
    c.cells.try_emplace(CellKey{a + 0.0, w + 0.0}, s);
    c.twa_bins.push_back(a + 0.0);
    c.tws_bins.push_back(w + 0.0);
  }
  for (auto& [name, c] : configurations_) {
    for (auto* bins : {&c.twa_bins, &c.tws_bins}) {
      std::sort(bins->begin(), bins->end());
      // Sorted, distinct bins are what bracket's binary searches and twa_range's front/back rely
      // on.
      bins->erase(std::unique(bins->begin(), bins->end()), bins->end());
    }
  }
}

const double* TargetSpeedIndex::cell(const Configuration& c, double twa, double tws) const {
  auto it = c.cells.find(CellKey{twa, tws});
  return it == c.cells.end() ? nullptr : &it->second;
}

std::optional<std::pair<double, double>> TargetSpeedIndex::twa_range(const std::string& configuration) const {
  auto it = configurations_.find(configuration);
  if (it == configurations_.end() || it->second.twa_bins.empty()) return std::nullopt;
  return std::pair(it->second.twa_bins.front(), it->second.twa_bins.back());
}

double TargetSpeedIndex::target_speed(double twa, double tws, const std::string& configuration) const {
  return find_target_speed(twa, tws, configuration).value_or(0.0);
}

std::optional<double> TargetSpeedIndex::find_target_speed(double twa, double tws, const std::string& configuration) const {
  if (!std::isfinite(twa) || !std::isfinite(tws)) return std::nullopt;
  auto it = configurations_.find(configuration);
  if (it == configurations_.end()) return std::nullopt;
  const Configuration& c = it->second;
  // fabs folds port and starboard angles onto the same bins, and + 0.0 matches the key
  // normalization used at build time.
  const double twa_bin = round_half_even(std::fabs(twa)) + 0.0;
  const double tws_bin = round_half_even(tws) + 0.0;
  if (const double* exact = cell(c, twa_bin, tws_bin)) return *exact;

  double twa_lo, twa_hi, tws_lo, tws_hi;
  bracket(c.twa_bins, twa_bin, twa_lo, twa_hi);
  bracket(c.tws_bins, tws_bin, tws_lo, tws_hi);
  // When a bin is clamped, corners repeat and each copy adds its weight. Example: twa bins {40,
  // 50}, tws bins {12}, a query of (42, 12) with speeds 6 at 40 and 7 at 50 gives distances 2 and
  // 8. The weights are 0.5 and 0.125, each counted twice, so the result is (6 + 1.75) / 1.25 =
  // 6.2.
  const double corners[4][2] = {{twa_lo, tws_lo}, {twa_lo, tws_hi}, {twa_hi, tws_lo}, {twa_hi, tws_hi}};
  double weighted = 0, weights = 0;
  bool found = false;
  for (const auto& corner : corners) {
    const double* speed = cell(c, corner[0], corner[1]);
    if (!speed) continue;
    found = true;
    const double d = std::sqrt((corner[0] - twa_bin) * (corner[0] - twa_bin) + (corner[1] - tws_bin) * (corner[1] - tws_bin));
    // Guards the division below.
    if (d == 0.0) return *speed;
    const double weight = 1.0 / d;
    weighted += weight * *speed;
    weights += weight;
  }
  if (!found) return std::nullopt;
  // Angles and speeds so far off the polar that every weight vanishes give no mean.
  const double mean = weighted / weights;
  if (!std::isfinite(mean)) return std::nullopt;
  return mean;
}

}  // namespace skv::polar
