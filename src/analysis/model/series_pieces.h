#pragma once
// A channel of a race series read as the step function the engine's values make: each row's
// value holds from its time until the next row, at most kMaxHoldUs; beyond that, and before the
// first row, nothing is known. Integrals and means over time are taken on these pieces.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/model/race_series.h"

namespace skv::analysis {

// Calls fn(from, to, value) for consecutive pieces that exactly cover [a, b), value NaN where
// nothing holds; fn returns false to stop early.
template <class F>
void for_each_piece(const RaceSeries& s, const std::vector<double>& v, std::int64_t a, std::int64_t b, F&& fn) {
  if (b <= a) return;
  std::int64_t cur = a;
  std::size_t i = s.row_at(a);
  if (i >= s.size()) {
    const std::int64_t first = s.empty() ? b : std::min(s.time.front(), b);
    if (first > cur) {
      if (!fn(cur, first, kUnknown)) return;
      cur = first;
    }
    i = 0;
  }
  for (; i < s.size() && cur < b; ++i) {
    const std::int64_t start = s.time[i];
    const bool last = i + 1 >= s.size();
    const std::int64_t next = last ? start : s.time[i + 1];
    const std::int64_t held_to = std::min({next, start + kMaxHoldUs, b});
    if (held_to > cur) {
      if (!fn(cur, held_to, v[i])) return;
      cur = held_to;
    }
    const std::int64_t gap_to = last ? b : std::min(next, b);
    if (gap_to > cur) {
      if (!fn(cur, gap_to, kUnknown)) return;
      cur = gap_to;
    }
  }
  if (cur < b) fn(cur, b, kUnknown);
}

// The integral over [a, b) of the known values (transformed by f) in value x microseconds, and
// the time covered by known values.
struct Integral {
  double sum = 0;          // value x microseconds
  std::int64_t covered = 0;  // microseconds
};
template <class Transform>
Integral integrate(const RaceSeries& s, const std::vector<double>& v, std::int64_t a, std::int64_t b, Transform f) {
  Integral r;
  for_each_piece(s, v, a, b, [&](std::int64_t from, std::int64_t to, double value) {
    if (known(value)) {
      r.sum += f(value) * static_cast<double>(to - from);
      r.covered += to - from;
    }
    return true;
  });
  return r;
}

}  // namespace skv::analysis
