/*
 * Builds the data of the polar diagram from a polar table. Rows are filtered by the sail selection
 * and the TWS bins, then averaged per configuration, wind bin and angle, giving one series per
 * configuration and wind bin over one shared ascending angle axis. A series takes its colour from
 * the caller's map, or else the next colour of the default cycle. When the filters leave no row,
 * or no row with all its numbers, the figure holds only a title that says which.
 */
#include "polar/polar_figure.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "polar/polar_table.h"

namespace skv::polar {
namespace {

// A list selection and a single-name selection are worded differently, and an empty one reads "no
// sails selected". An absent TWS filter adds nothing. With neither part the text is "selected
// filters". Example: {"Main", "Jib"} with one bin gives "sails: Main, Jib and TWS bins " followed
// by the joined bin.
std::string filter_description(const SailSelection& sel, const std::optional<std::vector<double>>& tws) {
  std::vector<std::string> parts;
  if (const auto* list = std::get_if<std::vector<std::string>>(&sel)) {
    parts.push_back(list->empty() ? "no sails selected" : "sails: " + join(*list, ", "));
  } else if (const auto* one = std::get_if<std::string>(&sel)) {
    parts.push_back(one->empty() ? "no sails selected" : "sail: " + *one);
  }
  if (tws) parts.push_back(tws->empty() ? "no TWS bins selected" : "TWS bins " + join_reals(*tws, ", "));
  return parts.empty() ? "selected filters" : join(parts, " and ");
}

// A list selects its members, so an empty list selects nothing. A single name selects itself only
// when it is not empty. Any other alternative of SailSelection selects every name.
bool selected(const SailSelection& sel, const std::string& name) {
  if (const auto* list = std::get_if<std::vector<std::string>>(&sel))
    return std::find(list->begin(), list->end(), name) != list->end();
  if (const auto* one = std::get_if<std::string>(&sel)) return !one->empty() && *one == name;
  return true;
}

}  // namespace

// Ten colours, cycled by series that have no mapped colour. The vector is static, so the returned
// reference stays valid.
const std::vector<std::string>& default_series_colors() {
  static const std::vector<std::string> colors{"#1E88E5", "#FB8C00", "#43A047", "#E53935", "#8E24AA",
                                               "#6D4C41", "#D81B60", "#757575", "#C0CA33", "#00ACC1"};
  return colors;
}

PolarFigure build_polar_figure(const RecordTable& polar, const SailSelection& sail_configuration,
                               const std::optional<std::vector<double>>& tws_filters,
                               const std::map<std::string, std::string>* sail_color_map) {
  PolarFigure fig;
  // All four columns are dereferenced unchecked, so the table must hold each of them.
  const Column& conf = *polar.column(kSailConfiguration);
  const Column& tws = *polar.column(kTwsBin);
  const Column& twa = *polar.column(kTwaBin);
  const Column& speed = *polar.column(kBoatSpeed);

  struct Row {
    std::string configuration;
    double tws, twa, speed;
  };
  std::vector<Row> rows;
  // Set as soon as a row passes both filters, even if its numbers are missing. This separates "No
  // Data for" the filters from "No Data After Pivoting".
  bool any_left = false;
  for (std::size_t i = 0; i < polar.num_rows(); ++i) {
    if (conf.is_null(i)) continue;
    const std::string name = conf.kind() == ValueKind::Text ? conf.texts()[i] : conf.get(i).to_string();
    if (!selected(sail_configuration, name)) continue;
    double w = 0;
    const bool has_tws = tws.get_double(i, w) && !std::isnan(w);
    // Bins match by exact double equality: a filter of 10.0 finds only a bin stored as 10.0.
    if (tws_filters && (!has_tws || std::find(tws_filters->begin(), tws_filters->end(), w) == tws_filters->end()))
      continue;
    any_left = true;
    double a = 0, s = 0;
    if (!has_tws || !twa.get_double(i, a) || std::isnan(a) || !speed.get_double(i, s) || std::isnan(s)) continue;
    // Adding 0.0 turns a negative zero into 0, so keys and labels show 0.
    rows.push_back({name, w + 0.0, a + 0.0, s});
  }
  if (!any_left) {
    fig.title = "Polar Diagram - No Data for " + filter_description(sail_configuration, tws_filters);
    return fig;
  }
  if (rows.empty()) {
    fig.title = "Polar Diagram - No Data After Pivoting";
    return fig;
  }

  std::set<double> angles;
  struct Acc {
    double sum = 0;
    std::size_t n = 0;
  };
  // Keyed by (configuration, TWS bin), then by angle. The map order sorts the series by
  // configuration and then by wind speed. Example: Main, 10 kt, 45° with speeds 6 and 7 averages
  // to 6.5.
  std::map<std::pair<std::string, double>, std::map<double, Acc>> cells;
  for (const auto& r : rows) {
    angles.insert(r.twa);
    Acc& acc = cells[{r.configuration, r.tws}][r.twa];
    acc.sum += r.speed;
    ++acc.n;
  }
  fig.angles_deg.assign(angles.begin(), angles.end());

  // Counts only the series that lack a mapped colour, so the default colours go in order to those
  // alone.
  std::size_t next_default = 0;
  for (const auto& [key, by_angle] : cells) {
    PolarSeries s;
    s.sail_configuration = key.first;
    s.tws_bin = key.second;
    s.label = key.first + " - " + join_reals({key.second}, "") + " kt";
    if (sail_color_map) {
      if (auto it = sail_color_map->find(key.first); it != sail_color_map->end()) s.color = it->second;
    }
    if (s.color.empty()) {
      const auto& cycle = default_series_colors();
      s.color = cycle[next_default++ % cycle.size()];
    }
    s.speeds.reserve(fig.angles_deg.size());
    // Gives one entry per shared angle, nullopt where the series has no row, so speeds[i] always
    // belongs to angles_deg[i].
    for (double a : fig.angles_deg) {
      auto it = by_angle.find(a);
      s.speeds.push_back(it == by_angle.end() ? std::nullopt
                                              : std::optional<double>(it->second.sum / static_cast<double>(it->second.n)));
    }
    fig.series.push_back(std::move(s));
  }
  fig.title = "Polar Diagram";
  fig.show_legend = !fig.series.empty();
  return fig;
}

}  // namespace skv::polar
