#pragma once
// Series built by hand for the analysis tests: rows at given times with given values, so a rule
// can be checked on a few rows without the engine.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "analysis/model/race_series.h"

namespace skv::test {

// One row every second from t = 0 with the channels given per row (NaN: unknown).
struct SeriesRow {
  double s;  // seconds
  double twa;
  double bsp;
};

inline analysis::RaceSeries series_of(const std::vector<SeriesRow>& rows) {
  using analysis::Channel;
  analysis::RaceSeries s;
  for (auto& v : s.values) v.assign(rows.size(), analysis::kUnknown);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s.time.push_back(static_cast<std::int64_t>(rows[i].s * 1e6));
    s[Channel::Twa][i] = rows[i].twa;
    s[Channel::BoatSpeed][i] = rows[i].bsp;
    if (analysis::known(rows[i].twa) && analysis::known(rows[i].bsp))
      s[Channel::Vmg][i] = rows[i].bsp * std::cos(rows[i].twa * 3.14159265358979323846 / 180.0);
  }
  return s;
}

// Stretches of a constant TWA, one row a second: (seconds, twa) each.
inline analysis::RaceSeries stretches_of(const std::vector<std::pair<int, double>>& stretches, double bsp = 6.0) {
  std::vector<SeriesRow> rows;
  int t = 0;
  for (const auto& [seconds, twa] : stretches)
    for (int k = 0; k < seconds; ++k) rows.push_back({static_cast<double>(t++), twa, bsp});
  rows.push_back({static_cast<double>(t), rows.back().twa, bsp});  // the end of the last stretch
  return series_of(rows);
}

}  // namespace skv::test
