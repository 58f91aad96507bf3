#pragma once
// The track of a recorded race as data: the positions, the percent of target speed at each, the
// cursor's position, and the projection that draws them to scale. No Qt.
//
// Projection: equirectangular at the track's mean latitude (x = longitude x cos(mean latitude),
// y = latitude), scaled alike on both axes and centred in the area, north up. Over the few miles
// of a race course the distortion is far below a pixel.

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/model/race_series.h"

namespace skv::charts {

struct TrackFigure {
  std::string title;
  const analysis::RaceTrack* track = nullptr;  // not owned; empty or null: nothing to draw
  std::optional<std::size_t> cursor;           // index of the cursor's position in the track
  // Colour scale of the percent of target speed: low is red, high is green.
  double percent_low = 80.0;
  double percent_high = 110.0;

  bool empty() const { return !track || track->empty(); }
};

// Maps positions into a rectangle (device units, y down).
class TrackProjection {
 public:
  struct Point {
    double x = 0, y = 0;
  };
  // Fits the track into the rectangle (left, top, width, height), leaving it centred.
  TrackProjection(const analysis::RaceTrack& track, double left, double top, double width, double height);
  Point map(double latitude, double longitude) const;
  // Device units per metre.
  double units_per_metre() const { return scale_ / kMetresPerDegree; }
  static constexpr double kMetresPerDegree = 1852.0 * 60.0;

 private:
  double lat_mid_ = 0, lon_mid_ = 0, cos_lat_ = 1;
  double scale_ = 1;  // device units per degree of latitude
  double cx_ = 0, cy_ = 0;
};

// The index of the position nearest the point (device units) within max_distance, if any.
std::optional<std::size_t> nearest_track_point(const TrackProjection& projection, const analysis::RaceTrack& track,
                                               double x, double y, double max_distance);

}  // namespace skv::charts
