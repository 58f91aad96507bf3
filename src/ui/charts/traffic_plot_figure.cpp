#include "ui/charts/traffic_plot_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace skv::charts {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;
// Room around the farthest framed target, so its mark and vector do not sit on the outer ring.
constexpr double kRangeMargin = 1.1;
// Zooming in waits until the targets fit within this share of the smaller range.
constexpr double kZoomInShare = 0.8;

// The extent the range must frame, before rounding up to the scale; 0 without targets.
double wanted_extent(const std::vector<TrafficPlotTarget>& targets) {
  if (targets.empty()) return 0;
  std::vector<double> ranges;
  ranges.reserve(targets.size());
  double alerting = 0;
  for (const TrafficPlotTarget& t : targets) {
    ranges.push_back(t.range_nm);
    if (t.alert) alerting = std::max(alerting, t.range_nm);
  }
  const std::size_t k = std::min(kRangeTargets, ranges.size()) - 1;
  std::nth_element(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(k), ranges.end());
  return std::max(ranges[k], alerting) * kRangeMargin;
}

double scale_at_least(double extent) {
  for (const double r : kPlotRangesNm)
    if (r >= extent) return r;
  return std::end(kPlotRangesNm)[-1];
}

}  // namespace

PlotOrientation TrafficPlotFigure::effective_orientation() const {
  return orientation == PlotOrientation::CourseUp && own_cog_deg ? PlotOrientation::CourseUp : PlotOrientation::NorthUp;
}

double TrafficPlotFigure::screen_angle(double true_deg) const {
  const double turn = effective_orientation() == PlotOrientation::CourseUp ? *own_cog_deg : 0.0;
  double a = std::fmod(true_deg - turn, 360.0);
  if (a < 0) a += 360.0;
  return a;
}

PlotPoint TrafficPlotFigure::place(double x_nm, double y_nm) const {
  if (effective_orientation() == PlotOrientation::NorthUp) return {x_nm, y_nm};
  // Turn the plane counter-clockwise by the own course: the course points up.
  const double c = std::cos(*own_cog_deg * kRad), s = std::sin(*own_cog_deg * kRad);
  return {x_nm * c - y_nm * s, x_nm * s + y_nm * c};
}

double TrafficPlotFigure::shown_range_nm() const { return range_nm > 0 ? range_nm : plot_range_nm(targets); }

double plot_range_nm(const std::vector<TrafficPlotTarget>& targets, std::optional<double> previous) {
  const double extent = wanted_extent(targets);
  const double fitting = extent > 0 ? scale_at_least(extent) : kDefaultPlotRangeNm;
  if (!previous || fitting >= *previous) return fitting;
  // Zooming in: the next range below the previous one must hold the targets with room to spare.
  double below = 0;
  for (const double r : kPlotRangesNm)
    if (r < *previous) below = r;
  if (extent > 0 && extent > kZoomInShare * below) return *previous;
  return fitting;
}

std::vector<double> range_rings(double range_nm) {
  std::vector<double> rings;
  for (const double r : kPlotRangesNm)
    if (r < range_nm * (1 - 1e-9)) rings.push_back(r);
  if (rings.size() > kMaxRings - 1) rings.erase(rings.begin(), rings.end() - static_cast<std::ptrdiff_t>(kMaxRings - 1));
  rings.push_back(range_nm);
  return rings;
}

std::string ring_label(double nm) {
  char text[32];
  std::snprintf(text, sizeof text, "%g nm", nm);
  return text;
}

std::vector<std::size_t> labelled_targets(const TrafficPlotFigure& figure, double range_nm) {
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < figure.targets.size(); ++i)
    if (figure.targets[i].range_nm <= range_nm) inside.push_back(i);
  const auto closer = [&](std::size_t a, std::size_t b) { return figure.targets[a].range_nm < figure.targets[b].range_nm; };
  const std::size_t n = std::min(kLabelledTargets, inside.size());
  std::partial_sort(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(n), inside.end(), closer);
  std::vector<std::size_t> out(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t k = n; k < inside.size(); ++k) {
    const TrafficPlotTarget& t = figure.targets[inside[k]];
    if (t.alert || (figure.selected_mmsi && t.mmsi == *figure.selected_mmsi)) out.push_back(inside[k]);
  }
  return out;
}

}  // namespace skv::charts
