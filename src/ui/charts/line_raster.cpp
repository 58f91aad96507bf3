#include "ui/charts/line_raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skv::charts {
namespace {

// Each 8-bit channel of x times a / 255, rounded (as Qt blends coverage).
inline quint32 byte_mul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ffu) * a;
  t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
  t &= 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u);
  x &= 0xff00ff00u;
  return x | t;
}

// floor and ceil without the library call (the values are pixel positions, far inside int's range).
template <typename Real>
inline int floor_int(Real v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<Real>(i) ? 1 : 0);
}
template <typename Real>
inline int ceil_int(Real v) {
  const int i = static_cast<int>(v);
  return i + (v > static_cast<Real>(i) ? 1 : 0);
}

}  // namespace

LineRaster::LineRaster(QImage& image, const QColor& color, double width)
    : bits_(image.bits()),
      stride_(image.bytesPerLine()),
      width_px_(image.width()),
      height_px_(image.height()),
      color_(qPremultiply(color.rgba())),
      half_width_(width / 2.0) {
  Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
  for (quint32 c = 0; c < 256; ++c) by_coverage_[c] = byte_mul(color_, c);
}

inline void LineRaster::blend(quint32* pixel, int coverage) const {
  const quint32 src = by_coverage_[coverage];
  const quint32 alpha = src >> 24;
  *pixel = alpha == 255 ? src : src + byte_mul(*pixel, 255u - alpha);
}

#if defined(__SSE2__)
namespace {

// The vectors a segment's rows share: its reach and steps, the colour, the rounding constants.
struct SegmentLanes {
  __m128 lanes, sign, zero, step_along, step_across, reach_along, reach_across, cap_along, cap_across, scale, half;
  __m128i zero_i, round, full, color, lane_index;
  SegmentLanes(const LineRasterSpan& s, quint32 color_premultiplied)
      : lanes(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f)),
        sign(_mm_set1_ps(-0.0f)),
        zero(_mm_setzero_ps()),
        step_along(_mm_set1_ps(s.step_along)),
        step_across(_mm_set1_ps(s.step_across)),
        reach_along(_mm_set1_ps(s.reach_along)),
        reach_across(_mm_set1_ps(s.reach_across)),
        cap_along(_mm_set1_ps(s.cap_along)),
        cap_across(_mm_set1_ps(s.cap_across)),
        scale(_mm_set1_ps(255.0f)),
        half(_mm_set1_ps(0.5f)),
        zero_i(_mm_setzero_si128()),
        round(_mm_set1_epi16(0x80)),
        full(_mm_set1_epi16(255)),
        color(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color_premultiplied)), _mm_setzero_si128())),
        lane_index(_mm_setr_epi32(0, 1, 2, 3)) {}

  __m128i byte_mul16(__m128i v, __m128i a) const {
    __m128i t = _mm_mullo_epi16(v, a);
    t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round);
    return _mm_srli_epi16(t, 8);
  }
  // Source over for two pixels (one per 64-bit half, 16 bits a channel) at their coverages.
  __m128i over(__m128i dst, __m128i cov) const {
    const __m128i src = byte_mul16(color, cov);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(src, byte_mul16(dst, _mm_sub_epi16(full, alpha)));
  }
};

}  // namespace
#endif

// The pixel k of a span: its coverage from its distances to the rectangle's middle lines, each
// the span's first plus k steps (computed, not accumulated, so that both paths below agree).
inline int LineRaster::coverage(const LineRasterSpan& s, int k) {
  const float along = std::abs(s.along + static_cast<float>(k) * s.step_along);
  const float across = std::abs(s.across + static_cast<float>(k) * s.step_across);
  const float c = std::clamp(s.reach_along - along, 0.0f, s.cap_along) * std::clamp(s.reach_across - across, 0.0f, s.cap_across);
  return static_cast<int>(c * 255.0f + 0.5f);  // c is within [0, 1]
}

void LineRaster::segment(const QPointF& a, const QPointF& b) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(length)) return;
  // Unit vectors along and across the segment; a point is a square, axis-aligned.
  const double ux = length > 1e-9 ? dx / length : 1.0;
  const double uy = length > 1e-9 ? dy / length : 0.0;
  const double mx = (a.x() + b.x()) / 2.0;
  const double my = (a.y() + b.y()) / 2.0;
  // Half sizes of the capped rectangle grown by half a pixel: where a pixel's centre gets any
  // coverage. A side shorter than a pixel covers at most its own length of it.
  const double half_along = length / 2.0 + half_width_;
  const double reach_along = half_along + 0.5;
  const double reach_across = half_width_ + 0.5;
  LineRasterSpan span;
  span.step_along = static_cast<float>(ux);
  span.step_across = static_cast<float>(-uy);
  span.reach_along = static_cast<float>(reach_along);
  span.reach_across = static_cast<float>(reach_across);
  span.cap_along = static_cast<float>(std::min(1.0, 2.0 * half_along));
  span.cap_across = static_cast<float>(std::min(1.0, 2.0 * half_width_));
#if defined(__SSE2__)
  const SegmentLanes v(span, color_);
#endif

  // With px a pixel centre's x less mx and cy its y less my: along = px * ux + cy * uy and
  // across = cy * ux - px * uy. On a row, each stays within reach for px in an interval whose ends
  // move linearly with cy: (k0 + k1 * cy) for the four ends below (an upright or level segment
  // leaves one pair unbounded, and then the row itself may be out of reach).
  const bool slanted_x = std::abs(ux) > 1e-6;
  const bool slanted_y = std::abs(uy) > 1e-6;
  const float fux = static_cast<float>(ux);
  const float fuy = static_cast<float>(uy);
  const float ra = static_cast<float>(reach_along);
  const float rc = static_cast<float>(reach_across);
  const float inv_ux = slanted_x ? 1.0f / fux : 0.0f;
  const float inv_uy = slanted_y ? 1.0f / fuy : 0.0f;
  const float fmx = static_cast<float>(mx);
  const double extent_y = std::abs(uy) * reach_along + std::abs(ux) * reach_across;
  const int y_first = std::max(0, floor_int(std::max(-1.0, my - extent_y - 0.5)));
  const int y_last = std::min(height_px_ - 1, ceil_int(std::min(static_cast<double>(height_px_), my + extent_y - 0.5)));
  const float x_min = -1.0f;
  const float x_max = static_cast<float>(width_px_);
  for (int y = y_first; y <= y_last; ++y) {
    const float cy = static_cast<float>(y + 0.5 - my);
    float lo = -1e9f;
    float hi = 1e9f;
    if (slanted_x) {
      const float p = (-ra - cy * fuy) * inv_ux;
      const float q = (ra - cy * fuy) * inv_ux;
      lo = std::min(p, q);
      hi = std::max(p, q);
    } else if (std::abs(cy * fuy) >= ra) {
      continue;
    }
    if (slanted_y) {
      const float p = (cy * fux - rc) * inv_uy;
      const float q = (cy * fux + rc) * inv_uy;
      lo = std::max(lo, std::min(p, q));
      hi = std::min(hi, std::max(p, q));
    } else if (std::abs(cy * fux) >= rc) {
      continue;
    }
    const int x_first = std::max(0, ceil_int(std::max(x_min, fmx + lo - 0.5f)));
    const int x_last = std::min(width_px_ - 1, floor_int(std::min(x_max, fmx + hi - 0.5f)));
    if (x_first > x_last) continue;
    const double px = x_first + 0.5 - mx;
    span.along = static_cast<float>(px * ux + cy * uy);
    span.across = static_cast<float>(cy * ux - px * uy);
    auto* row = reinterpret_cast<quint32*>(bits_ + static_cast<qsizetype>(y) * stride_);
    int x = x_first;
#if defined(__SSE2__)
    // Four pixels at a time while they lie inside the image's row (lanes past the run's end get no
    // coverage, which leaves their pixels as they were); the arithmetic of coverage() and blend(),
    // lane by lane.
    const __m128 along0 = _mm_set1_ps(span.along);
    const __m128 across0 = _mm_set1_ps(span.across);
    const __m128i count = _mm_set1_epi32(x_last - x_first + 1);
    for (; x <= x_last && x + 3 < width_px_; x += 4) {
      const __m128 k = _mm_add_ps(_mm_set1_ps(static_cast<float>(x - x_first)), v.lanes);
      const __m128 along = _mm_andnot_ps(v.sign, _mm_add_ps(along0, _mm_mul_ps(k, v.step_along)));
      const __m128 across = _mm_andnot_ps(v.sign, _mm_add_ps(across0, _mm_mul_ps(k, v.step_across)));
      const __m128 ca = _mm_min_ps(_mm_max_ps(_mm_sub_ps(v.reach_along, along), v.zero), v.cap_along);
      const __m128 cc = _mm_min_ps(_mm_max_ps(_mm_sub_ps(v.reach_across, across), v.zero), v.cap_across);
      const __m128i inside = _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(x - x_first), v.lane_index), count);
      const __m128i cov32 =
          _mm_and_si128(inside, _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(ca, cc), v.scale), v.half)));
      const __m128i cov16 = _mm_packs_epi32(cov32, cov32);     // c0 c1 c2 c3 c0 c1 c2 c3
      const __m128i pairs = _mm_unpacklo_epi16(cov16, cov16);  // c0 c0 c1 c1 c2 c2 c3 c3
      __m128i* at = reinterpret_cast<__m128i*>(row + x);
      const __m128i dst = _mm_loadu_si128(at);
      const __m128i lo_px = v.over(_mm_unpacklo_epi8(dst, v.zero_i), _mm_unpacklo_epi32(pairs, pairs));
      const __m128i hi_px = v.over(_mm_unpackhi_epi8(dst, v.zero_i), _mm_unpackhi_epi32(pairs, pairs));
      _mm_storeu_si128(at, _mm_packus_epi16(lo_px, hi_px));
    }
#endif
    for (; x <= x_last; ++x) {
      const int c = coverage(span, x - x_first);
      if (c > 0) blend(row + x, c);
    }
  }
}

void LineRaster::polyline(const QPointF* points, int count) {
  if (count == 1) segment(points[0], points[0]);
  for (int i = 1; i < count; ++i) segment(points[i - 1], points[i]);
}

}  // namespace skv::charts
