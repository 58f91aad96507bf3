#pragma once
// The polar diagram as data: what the Polar Manager tab's renderer draws. Building it needs no
// drawing library, so the same figure serves the screen, an image export and the tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record_table.h"

namespace skv::polar {

// Which configurations to show: all (monostate), one by its text, or a list.
using SailSelection = std::variant<std::monostate, std::string, std::vector<std::string>>;

struct PolarSeries {
  std::string sail_configuration;
  double tws_bin = 0;
  std::string label;  // "{configuration} - {TWS_bin} kt", the wind speed written as a real
  std::string color;  // from the caller's colour map, else the next colour of the default cycle
  // One entry per PolarFigure::angles_deg; an empty entry breaks the line there.
  std::vector<std::optional<double>> speeds;
  // One entry per angle: 1 where the point's cell holds fewer samples than the weak threshold
  // (drawn hollow). Cells without a sample count are never weak.
  std::vector<std::uint8_t> weak;
};

struct PolarFigure {
  std::string title = "Polar Diagram";
  double width_inches = 6.0;
  double height_inches = 6.0;
  // One polar axes: angle zero at the top, growing clockwise, spanning 0 to 180 degrees (the right
  // half-disc), anchored to the left edge of its box; radius is boat speed, scaled to the data.
  bool theta_zero_at_top = true;
  bool theta_clockwise = true;
  double theta_min_deg = 0.0;
  double theta_max_deg = 180.0;
  // Horizontal span of the drawing area as fractions of the figure width; the rest is the legend's.
  double axes_left = 0.0;
  double axes_right = 0.75;
  // The true wind angles of the filtered polar, ascending; each series has a speed or a gap at each.
  std::vector<double> angles_deg;
  std::vector<PolarSeries> series;  // by configuration, then wind speed; drawn as lines, no markers
  bool show_legend = false;
  // Upper-left corner of the legend box, in axes coordinates: just right of the axes, level with its top.
  double legend_anchor_x = 1.02;
  double legend_anchor_y = 1.0;
};

// Colours given to series whose configuration has none in the caller's map, in turn.
const std::vector<std::string>& default_series_colors();

// Builds the figure from a polar table holding the four columns (see the polar manager for the
// titles of a missing, empty or malformed table). tws_filters: all wind speeds when absent.
// weak_samples: points whose cells hold fewer samples are weak (0: none is).
PolarFigure build_polar_figure(const RecordTable& polar, const SailSelection& sail_configuration,
                               const std::optional<std::vector<double>>& tws_filters,
                               const std::map<std::string, std::string>* sail_color_map,
                               std::int64_t weak_samples = 0);

}  // namespace skv::polar
