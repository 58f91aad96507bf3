/*
 * Pivots the polar table into mean-speed lines and cuts filtered figures from them. The
 * constructor walks the rows once. It records per configuration which wind speeds occur, and it
 * averages boat speed per (configuration, TWS, TWA) cell with sample totals. figure() first uses
 * that presence record to tell "no data for these filters" from "rows exist but none pivot". It
 * then keeps the matching lines, merges their angles into one ascending axis and lays each line's
 * speeds onto it, leaving gaps where a line has no point.
 */
#include "polar/model/polar_figure_pivot.h"

#include <algorithm>
#include <cmath>

#include "polar/model/polar_table.h"

namespace skv::polar {
namespace {

// Example: sails {"Main", "Jib"} with TWS bins {12} gives "sails: Main, Jib and TWS bins 12.0"; no
// sail choice and no TWS filter gives "selected filters".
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

// Monostate selects every configuration; an empty single string selects none.
bool selected(const SailSelection& sel, const std::string& name) {
  if (const auto* list = std::get_if<std::vector<std::string>>(&sel))
    return std::find(list->begin(), list->end(), name) != list->end();
  if (const auto* one = std::get_if<std::string>(&sel)) return !one->empty() && *one == name;
  return true;
}

// Matching is exact double equality, so a filter of 12 matches a bin stored as 12.0 but not as
// 12.4.
bool in_filter(const std::optional<std::vector<double>>& tws_filters, double w) {
  return !tws_filters || std::find(tws_filters->begin(), tws_filters->end(), w) != tws_filters->end();
}

}  // namespace

PolarFigurePivot::PolarFigurePivot(const RecordTable& polar) {
  // Dereferenced unchecked: the constructor requires the four columns; only the sample count may
  // be absent.
  const Column& conf = *polar.column(kSailConfiguration);
  const Column& tws = *polar.column(kTwsBin);
  const Column& twa = *polar.column(kTwaBin);
  const Column& speed = *polar.column(kBoatSpeed);
  const Column* samples = polar.column(kSampleCount);

  struct Acc {
    double sum = 0;
    std::size_t n = 0;
    std::int64_t samples = 0;
    bool counted = true;  // every row of the cell has a sample count
  };
  // Rows come grouped by configuration and wind speed: the last line's accumulator is looked up
  // once per run rather than once per row. Sums keep the rows' order.
  std::map<std::pair<std::string, double>, std::map<double, Acc>> cells;
  std::map<double, Acc>* last_cell = nullptr;
  std::pair<std::string, double> last_key;
  Presence* last_presence = nullptr;
  const std::string* last_name = nullptr;
  std::string name;
  for (std::size_t i = 0; i < polar.num_rows(); ++i) {
    // Rows with no configuration count nowhere, not even for the "no data" title.
    if (conf.is_null(i)) continue;
    if (conf.kind() == ValueKind::Text) {
      name = conf.texts()[i];
    } else {
      name = conf.get(i).to_string();
    }
    // The pointer into presence_ stays valid across later insertions because std::map never moves
    // its nodes.
    if (!last_presence || *last_name != name) {
      auto it = presence_.try_emplace(name).first;
      last_presence = &it->second;
      last_name = &it->first;
    }
    last_presence->any_row = true;
    double w = 0;
    // The configuration is already marked present before a row is dropped for lacking a wind
    // speed.
    if (!tws.get_double(i, w) || std::isnan(w)) continue;
    auto& seen = last_presence->tws;
    // Grouped rows repeat the last wind speed, so the sorted insert runs only when it changes.
    if (seen.empty() || seen.back() != w) {
      const auto at = std::lower_bound(seen.begin(), seen.end(), w);
      if (at == seen.end() || *at != w) seen.insert(at, w);
    }
    double a = 0, s = 0;
    if (!twa.get_double(i, a) || std::isnan(a) || !speed.get_double(i, s) || std::isnan(s)) continue;
    // Adding 0.0 turns -0.0 into 0.0, so such rows share the cell and the label prints "0.0"
    // rather than "-0.0".
    if (!last_cell || last_key.first != name || last_key.second != w + 0.0) {
      last_key = {name, w + 0.0};
      last_cell = &cells[last_key];
    }
    Acc& acc = (*last_cell)[a + 0.0];
    acc.sum += s;
    ++acc.n;
    double count = 0;
    // One row without a usable count marks the whole cell uncounted, so it can never be drawn
    // weak.
    if (samples && samples->get_double(i, count) && !std::isnan(count)) {
      acc.samples += static_cast<std::int64_t>(count);
    } else {
      acc.counted = false;
    }
  }
  // Lines follow the map's order: configuration text ascending, then wind speed ascending.
  lines_.reserve(cells.size());
  for (const auto& [key, by_angle] : cells) {
    Line line;
    line.configuration = key.first;
    line.tws = key.second;
    line.points.reserve(by_angle.size());
    for (const auto& [a, acc] : by_angle)
      line.points.push_back({a, acc.sum / static_cast<double>(acc.n),
                             acc.counted ? std::optional<std::int64_t>(acc.samples) : std::nullopt});
    lines_.push_back(std::move(line));
  }
}

PolarFigure PolarFigurePivot::figure(const SailSelection& sail_configuration,
                                     const std::optional<std::vector<double>>& tws_filters,
                                     const std::map<std::string, std::string>* sail_color_map,
                                     std::int64_t weak_samples) const {
  PolarFigure fig;
  bool any_left = false;
  // Stops at the first selected configuration with matching data; with no TWS filter, any selected
  // configuration that has rows qualifies.
  for (const auto& [name, presence] : presence_) {
    if (!selected(sail_configuration, name)) continue;
    if (!tws_filters) {
      any_left = presence.any_row;
    } else {
      any_left = std::any_of(presence.tws.begin(), presence.tws.end(), [&](double w) { return in_filter(tws_filters, w); });
    }
    if (any_left) break;
  }
  if (!any_left) {
    fig.title = "Polar Diagram - No Data for " + filter_description(sail_configuration, tws_filters);
    return fig;
  }

  std::vector<const Line*> kept;
  for (const Line& line : lines_)
    if (selected(sail_configuration, line.configuration) && in_filter(tws_filters, line.tws)) kept.push_back(&line);
  // Reached when selected rows exist but none with the chosen wind speeds had a usable angle and
  // speed.
  if (kept.empty()) {
    fig.title = "Polar Diagram - No Data After Pivoting";
    return fig;
  }

  // The union of the lines' angles; lines mostly share theirs, so each merge is a quick walk.
  std::vector<double> merged;
  // Example: an axis of {0, 30, 60} merged with a line at {30, 45} gives {0, 30, 45, 60}; a shared
  // angle is written once.
  for (const Line* line : kept) {
    const bool same = line->points.size() == fig.angles_deg.size() &&
                      std::equal(line->points.begin(), line->points.end(), fig.angles_deg.begin(),
                                 [](const Point& point, double a) { return point.angle == a; });
    if (same) continue;
    merged.clear();
    auto a = fig.angles_deg.begin();
    auto p = line->points.begin();
    while (a != fig.angles_deg.end() || p != line->points.end()) {
      if (p == line->points.end() || (a != fig.angles_deg.end() && *a < p->angle)) {
        merged.push_back(*a++);
      } else if (a == fig.angles_deg.end() || p->angle < *a) {
        merged.push_back((p++)->angle);
      } else {
        merged.push_back(*a++);
        ++p;
      }
    }
    fig.angles_deg.swap(merged);
  }

  // The default cycle advances per series, not per configuration, so two uncoloured wind speeds of
  // one sail get different colours; the eleventh wraps to the first.
  std::size_t next_default = 0;
  fig.series.reserve(kept.size());
  for (const Line* line : kept) {
    PolarSeries s;
    s.sail_configuration = line->configuration;
    s.tws_bin = line->tws;
    // Example: "Main - 12.0 kt".
    s.label = line->configuration + " - " + join_reals({line->tws}, "") + " kt";
    if (sail_color_map) {
      if (auto it = sail_color_map->find(line->configuration); it != sail_color_map->end()) s.color = it->second;
    }
    if (s.color.empty()) {
      const auto& cycle = default_series_colors();
      s.color = cycle[next_default++ % cycle.size()];
    }
    // Both ascending: one merge walk.
    s.speeds.reserve(fig.angles_deg.size());
    s.weak.reserve(fig.angles_deg.size());
    auto point = line->points.begin();
    for (const double a : fig.angles_deg) {
      while (point != line->points.end() && point->angle < a) ++point;
      if (point != line->points.end() && point->angle == a) {
        s.speeds.emplace_back(point->speed);
        // With a threshold of 5, a cell of 3 samples is weak; an uncounted cell is never weak.
        s.weak.push_back(point->samples && *point->samples < weak_samples ? 1 : 0);
      } else {
        s.speeds.emplace_back(std::nullopt);
        s.weak.push_back(0);
      }
    }
    fig.series.push_back(std::move(s));
  }
  fig.title = "Polar Diagram";
  fig.show_legend = !fig.series.empty();
  return fig;
}

}  // namespace skv::polar
