/*
 * Splits a race series into legs by true wind angle and adds up each leg's figures. stretches_of
 * walks the rows once, opening a Sums at each change of kind and weighting every value by how long
 * it holds. merge_short then folds stretches under kMinLegSeconds into their neighbours. find_legs
 * turns the survivors into legs and builds per-kind totals by adding their Sums.
 */
#include "analysis/leg_finder.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace skv::analysis {
namespace {

constexpr double kMicros = 1e6;
constexpr double kMinLegUs = kMinLegSeconds * kMicros;

// Time-weighted sums of one stretch; two stretches merge by adding them.
struct Sums {
  LegKind kind = LegKind::Upwind;
  std::int64_t start = 0, end = 0;
  // This is the sum of the holds, not end - start, so a gap longer than kMaxHoldUs counts only
  // kMaxHoldUs.
  std::int64_t covered = 0;  // microseconds
  struct Mean {
    double weight = 0, sum = 0;
    void add(double v, double w) {
      // Unknown values and zero holds add nothing, so each mean's weight is only the time its
      // value was known. A mean with no weight is empty.
      if (!known(v) || w <= 0) return;
      weight += w;
      sum += v * w;
    }
    void add(const Mean& o) {
      weight += o.weight;
      sum += o.sum;
    }
    std::optional<double> value() const {
      if (weight <= 0) return std::nullopt;
      return sum / weight;
    }
  };
  Mean bsp, pct, vmg, pct_vmg;

  void add(const Sums& o) {
    start = std::min(start, o.start);
    end = std::max(end, o.end);
    covered += o.covered;
    bsp.add(o.bsp);
    pct.add(o.pct);
    vmg.add(o.vmg);
    pct_vmg.add(o.pct_vmg);
  }
  LegFigures figures() const {
    LegFigures f;
    f.duration_s = static_cast<double>(covered) / kMicros;
    // bsp.sum is in knots x microseconds. Dividing by 1e6 gives knot-seconds and by 3600 nautical
    // miles; for example, 6 kn held for 600 s gives 1 nm.
    f.distance_nm = bsp.sum / kMicros / 3600.0;
    f.mean_boat_speed = bsp.value();
    f.mean_percent_target_speed = pct.value();
    f.mean_vmg = vmg.value();
    f.mean_percent_target_vmg = pct_vmg.value();
    return f;
  }
};

std::vector<Sums> stretches_of(const RaceSeries& s) {
  std::vector<Sums> out;
  const auto& twa = s[Channel::Twa];
  const auto& bsp = s[Channel::BoatSpeed];
  const auto& pct = s[Channel::PercentTargetSpeed];
  const auto& vmg = s[Channel::Vmg];
  const auto& pct_vmg = s[Channel::PercentTargetVmg];
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::int64_t t = s.time[i];
    if (known(twa[i])) {
      const LegKind kind = leg_kind_of(twa[i]);
      if (out.empty() || out.back().kind != kind) {
        // The old stretch ends where the new kind starts, so consecutive legs meet without gaps.
        if (!out.empty()) out.back().end = t;
        Sums next;
        next.kind = kind;
        next.start = next.end = t;
        out.push_back(next);
      }
    }
    if (out.empty()) continue;  // before the first known wind angle: no leg yet
    Sums& cur = out.back();
    // Each row holds until the next row, capped at kMaxHoldUs. The last row holds nothing, so it
    // moves end but adds no time.
    const std::int64_t hold = i + 1 < s.size() ? std::min(s.time[i + 1] - t, kMaxHoldUs) : 0;
    cur.end = std::max(cur.end, t);
    if (hold <= 0) continue;
    const auto w = static_cast<double>(hold);
    cur.covered += hold;
    cur.bsp.add(bsp[i], w);
    cur.pct.add(pct[i], w);
    cur.vmg.add(vmg[i], w);
    cur.pct_vmg.add(pct_vmg[i], w);
  }
  return out;
}

void merge_short(std::vector<Sums>& st) {
  const std::size_t n = st.size();
  if (n < 2) return;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> prev(n), next(n);
  for (std::size_t i = 0; i < n; ++i) {
    prev[i] = i == 0 ? kNone : i - 1;
    next[i] = i + 1 < n ? i + 1 : kNone;
  }
  std::vector<std::uint8_t> alive(n, 1);
  std::set<std::pair<std::int64_t, std::size_t>> by_length;
  // Keyed by (covered, index), so begin() is the shortest stretch and ties go to the earliest. A
  // key must be erased before its covered changes and reinserted after.
  for (std::size_t i = 0; i < n; ++i) by_length.insert({st[i].covered, i});
  std::size_t count = n;

  auto unlink = [&](std::size_t i) {
    by_length.erase({st[i].covered, i});
    alive[i] = 0;
    if (prev[i] != kNone) next[prev[i]] = next[i];
    if (next[i] != kNone) prev[next[i]] = prev[i];
    --count;
  };
  auto absorb = [&](std::size_t into, std::size_t from) {
    by_length.erase({st[into].covered, into});
    st[into].add(st[from]);
    unlink(from);
    by_length.insert({st[into].covered, into});
  };

  // Each pass unlinks at least one stretch, so the loop ends after at most n - 1 passes, or sooner
  // once the shortest reaches the minimum.
  while (count > 1 && !by_length.empty() && static_cast<double>(by_length.begin()->first) < kMinLegUs) {
    const std::size_t s = by_length.begin()->second;
    const std::size_t l = prev[s], r = next[s];
    // With same-kind neighbours, l swallows both s and r; for example, upwind 300 s, reaching 20 s
    // and upwind 200 s become one upwind stretch of 520 s.
    if (l != kNone && r != kNone && st[l].kind == st[r].kind) {
      absorb(l, s);
      absorb(l, r);
    } else if (r == kNone || (l != kNone && st[l].covered >= st[r].covered)) {
      absorb(l, s);
    } else {
      absorb(r, s);
    }
  }
  std::vector<Sums> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < n; ++i)
    if (alive[i]) kept.push_back(st[i]);
  st = std::move(kept);
}

}  // namespace

std::string_view leg_kind_name(LegKind k) {
  switch (k) {
    case LegKind::Upwind: return "upwind";
    case LegKind::Reaching: return "reaching";
    case LegKind::Downwind: return "downwind";
  }
  return "";
}

LegKind leg_kind_of(double twa) {
  const double a = std::fabs(twa);
  if (a < kUpwindMaxTwaDeg) return LegKind::Upwind;
  // Exactly 70 or 110 degrees counts as reaching, since both tests are strict.
  if (a > kDownwindMinTwaDeg) return LegKind::Downwind;
  return LegKind::Reaching;
}

LegSummary find_legs(const RaceSeries& series) {
  std::vector<Sums> stretches = stretches_of(series);
  merge_short(stretches);
  LegSummary summary;
  std::array<Sums, 3> totals;
  for (std::size_t k = 0; k < kLegKinds.size(); ++k) {
    summary.totals[k].kind = kLegKinds[k];
    totals[k].kind = kLegKinds[k];
  }
  summary.legs.reserve(stretches.size());
  for (const Sums& s : stretches) {
    summary.legs.push_back({s.kind, s.start, s.end, s.figures()});
    // kLegKinds lists the kinds in enum order, so the enum value indexes totals.
    const auto k = static_cast<std::size_t>(s.kind);
    totals[k].add(s);
    ++summary.totals[k].legs;
  }
  for (std::size_t k = 0; k < kLegKinds.size(); ++k)
    if (summary.totals[k].legs > 0) summary.totals[k].figures = totals[k].figures();
  return summary;
}

}  // namespace skv::analysis
