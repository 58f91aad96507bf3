/*
 * Fits a race track into a rectangle and finds the recorded position nearest a device point. The
 * constructor scans the track once for its latitude and longitude bounds and its mean latitude.
 * map then places positions from those values, and nearest_track_point maps every position through
 * the same projection.
 */
#include "ui/charts/track_figure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skv::charts {

TrackProjection::TrackProjection(const analysis::RaceTrack& track, double left, double top, double width,
                                 double height) {
  // An empty track keeps the member defaults, so map still returns finite points.
  if (track.empty()) return;
  double lat_lo = track.latitude.front(), lat_hi = lat_lo, lon_lo = track.longitude.front(), lon_hi = lon_lo;
  double lat_sum = 0;
  for (std::size_t i = 0; i < track.size(); ++i) {
    lat_lo = std::min(lat_lo, track.latitude[i]);
    lat_hi = std::max(lat_hi, track.latitude[i]);
    lon_lo = std::min(lon_lo, track.longitude[i]);
    lon_hi = std::max(lon_hi, track.longitude[i]);
    lat_sum += track.latitude[i];
  }
  // The cosine is held at 0.01 or above, so near a pole the x scale does not collapse.
  cos_lat_ = std::max(0.01, std::cos(lat_sum / static_cast<double>(track.size()) * std::numbers::pi / 180.0));
  lat_mid_ = (lat_lo + lat_hi) / 2.0;
  lon_mid_ = (lon_lo + lon_hi) / 2.0;
  // A track that is a point still gets a scale: about 200 m across the area.
  const double span_y = std::max(lat_hi - lat_lo, 200.0 / kMetresPerDegree);
  const double span_x = std::max((lon_hi - lon_lo) * cos_lat_, 200.0 / kMetresPerDegree);
  // The smaller of the two fits wins, so the track fits both ways; the 1e-9 floor keeps a
  // zero-size rectangle from giving a zero scale.
  scale_ = std::max(1e-9, std::min(width / span_x, height / span_y));
  cx_ = left + width / 2.0;
  cy_ = top + height / 2.0;
}

TrackProjection::Point TrackProjection::map(double latitude, double longitude) const {
  return {cx_ + (longitude - lon_mid_) * cos_lat_ * scale_, cy_ - (latitude - lat_mid_) * scale_};
}

std::optional<std::size_t> nearest_track_point(const TrackProjection& projection, const analysis::RaceTrack& track,
                                               double x, double y, double max_distance) {
  std::optional<std::size_t> best;
  double best_d2 = max_distance * max_distance;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const auto p = projection.map(track.latitude[i], track.longitude[i]);
    const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
    // Using <= lets a later position at the same distance replace an earlier one, so the last of
    // equally near positions is returned.
    if (d2 <= best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  return best;
}

}  // namespace skv::charts
