/*
 * Builds the polar diagram by pivoting the polar table once and cutting the figure from that
 * pivot, and supplies the default colour cycle.
 */
#include "polar/model/polar_figure.h"

#include "polar/model/polar_figure_pivot.h"

namespace skv::polar {

const std::vector<std::string>& default_series_colors() {
  static const std::vector<std::string> colors{"#1E88E5", "#FB8C00", "#43A047", "#E53935", "#8E24AA",
                                               "#6D4C41", "#D81B60", "#757575", "#C0CA33", "#00ACC1"};
  return colors;
}

PolarFigure build_polar_figure(const RecordTable& polar, const SailSelection& sail_configuration,
                               const std::optional<std::vector<double>>& tws_filters,
                               const std::map<std::string, std::string>* sail_color_map,
                               std::int64_t weak_samples) {
  // The pivot is built afresh on each call; callers that need many figures of one table can keep a
  // PolarFigurePivot instead.
  return PolarFigurePivot(polar).figure(sail_configuration, tws_filters, sail_color_map, weak_samples);
}

}  // namespace skv::polar
