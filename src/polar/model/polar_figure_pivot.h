#pragma once
// The polar table pivoted once into one line per configuration and wind speed (mean boat speed
// at each true wind angle), so that a figure for any choice of configurations and wind speeds is
// cut from it without another pass over the rows. The Polar Manager tab asks for a new figure on
// every click in its filter lists; a large polar has a hundred thousand rows.
//
// Immutable once built; safe to share between threads.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/record_table.h"
#include "polar/model/polar_figure.h"

namespace skv::polar {

class PolarFigurePivot {
 public:
  // The table must hold the four polar columns (the polar manager checks them before).
  explicit PolarFigurePivot(const RecordTable& polar);

  // The figure of build_polar_figure for the same table and arguments.
  PolarFigure figure(const SailSelection& sail_configuration, const std::optional<std::vector<double>>& tws_filters,
                     const std::map<std::string, std::string>* sail_color_map, std::int64_t weak_samples = 0) const;

 private:
  struct Point {
    double angle = 0;
    double speed = 0;                    // mean over the rows of the cell
    std::optional<std::int64_t> samples;  // their samples; none when a row has no count
  };
  struct Line {
    std::string configuration;
    double tws = 0;
    std::vector<Point> points;  // ascending angles
  };
  // Rows with a configuration, by configuration: the wind speeds they hold (rows without a usable
  // speed or angle included, as they still count as data for the title) and whether any row has
  // no wind speed. Says whether a filter matched anything at all.
  struct Presence {
    std::vector<double> tws;  // ascending, distinct
    bool any_row = false;
  };
  std::vector<Line> lines_;  // by configuration, then wind speed
  std::map<std::string, Presence> presence_;
};

}  // namespace skv::polar
