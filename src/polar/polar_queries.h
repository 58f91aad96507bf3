#pragma once
// Read-only queries over a polar table: the fastest configuration per wind cell and the target
// speed. Both work on a table already read; the polar manager decides when to read the file.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/record_table.h"

namespace skv::polar {

// One row per distinct (TWS_bin, TWA_bin) of the polar: the row with the highest boat_speed, the
// first stored row among equal speeds. Rows ordered by TWS_bin then TWA_bin. Rows with an empty
// bin or speed take no part. The table must hold the four polar columns.
RecordTable max_bsp_table(const RecordTable& polar);

// The polar prepared for target-speed lookups: per configuration its cells (first stored row of
// each cell wins) and its distinct angle and wind-speed bins. Immutable once built, so one index
// may be read from several threads.
class TargetSpeedIndex {
 public:
  TargetSpeedIndex() = default;
  // The table must hold the four polar columns. Rows with an empty configuration, bin or speed
  // take no part.
  explicit TargetSpeedIndex(const RecordTable& polar);

  // Target speed in knots for a true wind angle (degrees, either sign) and speed (knots) under
  // the configuration: the speed of the cell the rounded angle and speed fall in, else the
  // inverse-distance weighted mean of the bracketing cells, else 0.0. Non-finite input gives 0.0.
  double target_speed(double twa, double tws, const std::string& configuration) const;
  // The same lookup, with nothing where target_speed gives 0.0 for want of a cell (unknown
  // configuration, no bracketing cell, non-finite input or result): a polar may hold a real 0.0.
  std::optional<double> find_target_speed(double twa, double tws, const std::string& configuration) const;

  // The smallest and largest TWA_bin of the configuration over all its wind speeds; nothing when
  // the polar has no cell for it. Searches over angles stay inside it, never extrapolating.
  std::optional<std::pair<double, double>> twa_range(const std::string& configuration) const;

  bool empty() const { return configurations_.empty(); }

 private:
  struct CellKey {
    double twa, tws;
    bool operator==(const CellKey& o) const { return twa == o.twa && tws == o.tws; }
  };
  struct CellHash {
    std::size_t operator()(const CellKey& k) const;
  };
  struct Configuration {
    std::vector<double> twa_bins;  // distinct, ascending
    std::vector<double> tws_bins;
    std::unordered_map<CellKey, double, CellHash> cells;
  };
  const double* cell(const Configuration& c, double twa, double tws) const;

  std::unordered_map<std::string, Configuration> configurations_;
};

}  // namespace skv::polar
