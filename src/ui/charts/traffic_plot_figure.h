#pragma once
// The Traffic page's relative plot as data: the own ship at the centre, every target where it
// lies relative to us, how it moves, and whether it alerts; the orientation (north up or course
// up), the range shown and its rings. No Qt: the page builds it from the traffic snapshot, the
// renderer draws it, and both can be checked without a display.
//
// Plot coordinates: "right" and "up" from the own ship, in nautical miles, after the turn of
// the orientation (course up turns the own course to the top).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skv::charts {

enum class PlotOrientation { NorthUp, CourseUp };

struct TrafficPlotTarget {
  std::int64_t mmsi = 0;
  std::string name;           // what the plot and its tooltip call the vessel
  double x_nm = 0, y_nm = 0;  // relative position: east, north of the own ship
  double range_nm = 0;
  double bearing_deg = 0;     // true, from the own ship
  std::optional<double> sog_kn, cog_deg;  // true motion; none: drawn as a still mark
  std::optional<double> cpa_nm, tcpa_min;
  bool past = false;   // the closest point is behind
  bool alert = false;  // CPA below the limit within the time limit
};

struct PlotPoint {
  double right_nm = 0;
  double up_nm = 0;
};

// The ranges the plot shows, as a radar's range scale: round values a crew reads at a glance.
inline constexpr double kPlotRangesNm[] = {0.25, 0.5, 1, 2, 3, 6, 12, 24, 48, 96};
// Without a target to frame, the plot shows this range.
inline constexpr double kDefaultPlotRangeNm = 3.0;
// The range frames this many of the closest targets (and every alerting one).
inline constexpr std::size_t kRangeTargets = 5;
// At most this many rings: the largest values of the scale up to the range.
inline constexpr std::size_t kMaxRings = 4;
// Course vectors show where a target will be after this long.
inline constexpr double kVectorMinutes = 6.0;
// Names are written beside this many of the closest targets (and every alerting or selected one).
inline constexpr std::size_t kLabelledTargets = 5;

struct TrafficPlotFigure {
  static constexpr double kWidthInches = 6.0;
  static constexpr double kHeightInches = 6.0;

  std::vector<TrafficPlotTarget> targets;
  PlotOrientation orientation = PlotOrientation::NorthUp;
  std::optional<double> own_sog_kn, own_cog_deg;
  // Not empty when nothing can be computed (no own position): the plot says this instead.
  std::string status;
  // The outer ring in nm; 0: chosen from the targets when drawn (plot_range_nm).
  double range_nm = 0;
  std::optional<std::int64_t> selected_mmsi;

  // Course up needs the own course; without it the plot stays north up.
  PlotOrientation effective_orientation() const;
  // Where a true direction points on the plot, in degrees clockwise from the top.
  double screen_angle(double true_deg) const;
  // A relative position (east, north) as the plot shows it.
  PlotPoint place(double x_nm, double y_nm) const;
  // The range drawn: range_nm, or chosen from the targets.
  double shown_range_nm() const;
};

// The smallest range of the scale that frames the kRangeTargets closest targets and every
// alerting one with a little room; the default range without targets, the largest of the scale
// beyond it. With the range shown before (`previous`), the plot zooms out at once but zooms in
// only once the targets sit well inside the smaller range, so it does not flicker between two
// ranges while a target hovers at a boundary.
double plot_range_nm(const std::vector<TrafficPlotTarget>& targets, std::optional<double> previous = std::nullopt);

// The rings of a range: values of the scale up to it, at most kMaxRings, the range itself last.
std::vector<double> range_rings(double range_nm);

// "0.25 nm", "1 nm", "12 nm".
std::string ring_label(double nm);

// Indexes of the targets whose names the plot writes: the kLabelledTargets closest ones within
// the range, then every alerting or selected one within it.
std::vector<std::size_t> labelled_targets(const TrafficPlotFigure& figure, double range_nm);

}  // namespace skv::charts
