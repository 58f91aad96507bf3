#include "polar/polar_builder.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "core/console.h"
#include "core/local_time.h"
#include "core/time_text_reader.h"
#include "polar/model/polar_table.h"

namespace skv::polar {
namespace {

constexpr const char* kDatetimeLog = "datetime_log";
constexpr const char* kTwa = "twa";
constexpr const char* kTws = "tws";
constexpr const char* kManeuverStatus = "maneuver_status";
constexpr const char* kSourceFile = "source_file";

constexpr std::int64_t kSecond = kMicrosPerSecond;
constexpr std::size_t kBandWindow = 20;
constexpr double kBandWidth = 1.5;

// The boat is off its polar for a while around each tack or gybe: longer after a gybe, while the
// spinnaker is set again.
constexpr std::int64_t kTackBefore = 60 * kSecond;
constexpr std::int64_t kTackAfter = 60 * kSecond;
constexpr std::int64_t kGybeBefore = 60 * kSecond;
constexpr std::int64_t kGybeAfter = 300 * kSecond;

class Stopwatch {
 public:
  Stopwatch() : t0_(std::chrono::steady_clock::now()) {}
  double lap() {
    const auto t = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t - t0_).count();
    t0_ = t;
    return s;
  }

 private:
  std::chrono::steady_clock::time_point t0_;
};

std::optional<std::int64_t> parse_time_with(const Column& c, std::size_t row, TimeTextReader& parser) {
  if (c.is_null(row)) return std::nullopt;
  switch (c.kind()) {
    case ValueKind::Timestamp: return c.ints()[row];
    case ValueKind::Text: return parser.parse(c.texts()[row]);
    default: return std::nullopt;
  }
}

// A bound of the time window; a value that is neither a time nor a text holding one is refused,
// so that a mistyped bound never turns into a build over the whole history.
std::optional<std::int64_t> parse_bound(const Value& v, const char* which) {
  if (v.is_null()) return std::nullopt;
  if (v.is_timestamp()) return v.as_timestamp().us;
  if (v.is_text()) {
    if (const auto t = parse_iso8601(v.as_text())) return t->us;
  }
  throw PolarBuildError(std::string(which) + " is not a date and time: '" + v.to_string() + "'");
}

// A real cell; NaN counts as no value, as it does everywhere in recorded data.
bool real_from_text(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b < e && *b == '+') ++b;
  if (b == e) return false;
  const auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

// A numeric column read in place: reals directly, other kinds converted once. NaN is no value.
class NumericSource {
 public:
  // Only the selected rows (all when rows is null) are converted.
  NumericSource(const Column* c, const std::vector<std::size_t>* rows) : column_(c) {
    if (!c || c->kind() == ValueKind::Double || c->kind() == ValueKind::Null) return;
    converted_.assign(c->size(), 0.0);
    converted_valid_.assign(c->size(), 0);
    const std::size_t n = rows ? rows->size() : c->size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t r = rows ? (*rows)[k] : k;
      if (c->is_null(r)) continue;
      double d = 0;
      switch (c->kind()) {
        case ValueKind::Int: d = static_cast<double>(c->ints()[r]); break;
        case ValueKind::Bool: d = c->bools()[r] ? 1.0 : 0.0; break;
        case ValueKind::Text:
          if (!real_from_text(c->texts()[r], d))
            throw PolarBuildError("column '" + c->name() + "' holds '" + c->texts()[r] + "', which is not a number");
          break;
        default:
          throw PolarBuildError("column '" + c->name() + "' holds " + value_kind_name(c->kind()) +
                                " values, not numbers");
      }
      converted_[r] = d;
      converted_valid_[r] = !std::isnan(d);
    }
  }
  // Frees the converted copy; the source may be read no more.
  void release() {
    std::vector<double>().swap(converted_);
    std::vector<std::uint8_t>().swap(converted_valid_);
  }
  bool valid(std::size_t r) const {
    if (!column_ || column_->kind() == ValueKind::Null) return false;
    if (column_->kind() == ValueKind::Double) return column_->is_valid(r) && !std::isnan(column_->doubles()[r]);
    return converted_valid_[r] != 0;
  }
  // The value into out; false when there is none.
  std::uint8_t get(std::size_t r, double& out) const {
    if (!valid(r)) return 0;
    out = column_->kind() == ValueKind::Double ? column_->doubles()[r] : converted_[r];
    return 1;
  }

 private:
  const Column* column_;
  std::vector<double> converted_;
  std::vector<std::uint8_t> converted_valid_;
};

// The times of one race's rows for the gap rule: times[i] is the row's time, has_time[i] whether
// it has one. Empty pointers: no gap rule (max_gap 0).
struct RowTimes {
  const std::int64_t* times = nullptr;
  const std::uint8_t* has_time = nullptr;
  std::int64_t max_gap = 0;  // microseconds; 0: any gap is filled
  // Whether a value may be carried from row a to row b (a before b).
  bool bridgeable(std::size_t a, std::size_t b) const {
    if (max_gap <= 0) return true;
    if (!has_time[a] || !has_time[b]) return false;
    return times[b] - times[a] <= max_gap;
  }
};

// Fills the gaps of one race's values by position: between two known values on the straight line
// counted in rows, after the last known value with that value, before the first one not at all.
// With a gap rule, a value is never carried across more time than max_gap: two known values
// further apart leave the rows between them empty, and the last value reaches only the rows
// within max_gap after it. A boat speed far from any wind reading would otherwise make a cell
// the boat never sailed.
void interpolate_by_position(double* v, std::uint8_t* valid, std::size_t n, const RowTimes& rt) {
  std::size_t prev = n;  // index of the last known value seen
  for (std::size_t i = 0; i < n; ++i) {
    if (!valid[i]) continue;
    if (prev != n && i > prev + 1 && rt.bridgeable(prev, i)) {
      const double slope = (v[i] - v[prev]) / static_cast<double>(i - prev);
      for (std::size_t j = prev + 1; j < i; ++j) {
        v[j] = slope * static_cast<double>(j - prev) + v[prev];
        valid[j] = 1;
      }
    }
    prev = i;
  }
  if (prev != n) {
    for (std::size_t j = prev + 1; j < n && rt.bridgeable(prev, j); ++j) {
      v[j] = v[prev];
      valid[j] = 1;
    }
  }
}

template <class T>
void reorder_vector(std::vector<T>& v, const std::vector<std::uint32_t>& order) {
  std::vector<T> out;
  out.reserve(order.size());
  for (auto i : order) out.push_back(std::move(v[i]));
  v = std::move(out);
}

template <class T>
void keep_vector(std::vector<T>& v, const std::vector<std::uint8_t>& flags) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (flags[i]) v[w++] = std::move(v[i]);
  v.resize(w);
}

// Stable order of the rows by time; empty when they already are in time order.
std::vector<std::uint32_t> time_order(const std::vector<std::int64_t>& time) {
  if (std::is_sorted(time.begin(), time.end())) return {};
  std::vector<std::uint32_t> order(time.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return time[a] < time[b]; });
  return order;
}

std::int32_t configuration_id(SailingSamples& s, std::unordered_map<std::string, std::int32_t>& ids,
                              const std::string& name) {
  auto [it, added] = ids.emplace(name, static_cast<std::int32_t>(s.configurations.size()));
  if (added) s.configurations.push_back(name);
  return it->second;
}

bool finite_limit(const Column& c, std::size_t row, double& out) {
  return c.get_double(row, out) && !std::isnan(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SailingSamples::keep(const std::vector<std::uint8_t>& flags) {
  keep_vector(time, flags);
  keep_vector(twa, flags);
  keep_vector(tws, flags);
  keep_vector(boat_speed, flags);
  keep_vector(race, flags);
  keep_vector(inactive, flags);
  keep_vector(configuration, flags);
}

void SailingSamples::reorder(const std::vector<std::uint32_t>& order) {
  reorder_vector(time, order);
  reorder_vector(twa, order);
  reorder_vector(tws, order);
  reorder_vector(boat_speed, order);
  reorder_vector(race, order);
  reorder_vector(inactive, order);
  reorder_vector(configuration, order);
}

std::optional<std::int64_t> parse_time_cell(const Column& column, std::size_t row) {
  TimeTextReader parser;
  return parse_time_with(column, row, parser);
}

void parse_time_column(const Column& column, std::vector<std::int64_t>& micros, std::vector<std::uint8_t>& valid) {
  const std::size_t n = column.size();
  micros.assign(n, 0);
  valid.assign(n, 0);
  TimeTextReader parser;
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto t = parse_time_with(column, i, parser)) {
      micros[i] = *t;
      valid[i] = 1;
    }
  }
}

std::optional<std::vector<std::size_t>> select_time_window(const RecordTable& data, const Value& start,
                                                           const Value& end) {
  if (start.is_null() && end.is_null()) return std::nullopt;
  const Column* dt = data.column(kDatetimeLog);
  if (!dt) return std::nullopt;
  auto lo = parse_bound(start, "start_datetime");
  auto hi = parse_bound(end, "end_datetime");
  if (lo && hi && *lo > *hi) std::swap(lo, hi);
  std::vector<std::size_t> rows;
  TimeTextReader parser;
  for (std::size_t i = 0; i < dt->size(); ++i) {
    const auto t = parse_time_with(*dt, i, parser);
    if (!t) continue;
    if (lo && *t < *lo) continue;
    if (hi && *t > *hi) continue;
    rows.push_back(i);
  }
  return rows;
}

std::vector<std::string> missing_build_columns(const RecordTable& data, const BuildShape& shape) {
  const auto* runs = shape.runs;
  std::vector<std::string> missing;
  for (const char* name : {kDatetimeLog, kTwa, kTws, kBoatSpeed, kManeuverStatus, kSourceFile})
    if (!data.has_column(name) && !(runs && std::string_view(name) == kSourceFile)) missing.emplace_back(name);
  return missing;
}

namespace {

// The rows of the table a build reads: all of them, or the selected ones in order.
struct RowSelection {
  const std::vector<std::size_t>* rows;
  std::size_t size;
  std::size_t at(std::size_t k) const { return rows ? (*rows)[k] : k; }
};

// Per selected row: what it holds besides the numbers.
constexpr std::uint8_t kHasTime = 1, kHasStatus = 2, kInactive = 4;
constexpr std::uint32_t kNoRace = 0xFFFFFFFFu;

std::size_t count_valid(const NumericSource& src, const RowSelection& sel) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < sel.size; ++k) count += src.valid(sel.at(k));
  return count;
}

// Times. A text that is not a date and time is no time: such a row cannot be placed in the
// race's order and is dropped with the other incomplete rows. Times stored as such are read in
// place when every row is selected; otherwise they are gathered (and texts parsed) into
// parsed_time. Returns the times by selected row, and how many rows have one.
const std::int64_t* read_times(const RecordTable& data, const RowSelection& sel, std::vector<std::uint8_t>& flags,
                               std::vector<std::int64_t>& parsed_time, std::size_t& time_count) {
  const std::size_t n = sel.size;
  const std::int64_t* time = nullptr;
  if (const Column* dt = data.column(kDatetimeLog)) {
    if (dt->kind() == ValueKind::Timestamp && !sel.rows) {
      time = dt->ints().data();
      for (std::size_t k = 0; k < n; ++k)
        if (dt->is_valid(k)) {
          flags[k] |= kHasTime;
          ++time_count;
        }
    } else {
      parsed_time.assign(n, 0);
      TimeTextReader parser;
      for (std::size_t k = 0; k < n; ++k)
        if (const auto t = parse_time_with(*dt, sel.at(k), parser)) {
          parsed_time[k] = *t;
          flags[k] |= kHasTime;
          ++time_count;
        }
    }
  }
  if (!time) {
    if (parsed_time.empty()) parsed_time.assign(n, 0);
    time = parsed_time.data();
  }
  return time;
}

// The maneuver status: present, and "inactive" or not. Returns how many rows have one.
std::size_t read_status(const RecordTable& data, const RowSelection& sel, const BuildShape& shape,
                        std::vector<std::uint8_t>& flags) {
  std::size_t status_count = 0;
  if (const Column* st = data.column(kManeuverStatus)) {
    for (std::size_t k = 0; k < sel.size; ++k) {
      const std::size_t r = sel.at(k);
      if (st->is_null(r)) continue;
      flags[k] |= kHasStatus;
      ++status_count;
      bool inactive;
      if (shape.inactive_flags && st->kind() == ValueKind::Bool) {
        inactive = st->bools()[r] != 0;
      } else {
        inactive = st->kind() == ValueKind::Text ? st->texts()[r] == "inactive" : st->get(r).to_string() == "inactive";
      }
      if (inactive) flags[k] |= kInactive;
    }
  }
  return status_count;
}

// Races: an id per selected row (kNoRace for none), ids given in order of first appearance.
struct RaceIds {
  std::vector<std::uint32_t> race;
  std::vector<std::string> names;
  std::size_t count = 0;  // rows with a race
};

// From the caller's runs of rows per source file.
void races_from_runs(const std::vector<SourceRun>& runs, const RowSelection& sel, RaceIds& ids_out) {
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::size_t> run_end;
  run_end.reserve(runs.size());
  for (const auto& run : runs) run_end.push_back((run_end.empty() ? 0 : run_end.back()) + run.rows);
  std::vector<std::uint32_t> run_race(runs.size(), kNoRace);  // given on a run's first selected row
  std::size_t cur = 0;
  for (std::size_t k = 0; k < sel.size; ++k) {
    const std::size_t r = sel.at(k);
    if (cur >= run_end.size() || r >= run_end[cur] || (cur > 0 && r < run_end[cur - 1]))
      cur = static_cast<std::size_t>(std::upper_bound(run_end.begin(), run_end.end(), r) - run_end.begin());
    if (cur >= run_end.size()) continue;  // past every run: no race
    if (run_race[cur] == kNoRace) {
      const std::string& name = runs[cur].source;
      auto [it, added] = ids.emplace(name, static_cast<std::uint32_t>(ids_out.names.size()));
      if (added) ids_out.names.push_back(name);
      run_race[cur] = it->second;
    }
    ids_out.race[k] = run_race[cur];
    ++ids_out.count;
  }
}

// From the source_file column.
void races_from_column(const Column& src, const RowSelection& sel, RaceIds& ids_out) {
  std::unordered_map<std::string, std::uint32_t> ids;
  const std::string* last = nullptr;
  std::uint32_t last_id = 0;
  std::string scratch;
  for (std::size_t k = 0; k < sel.size; ++k) {
    const std::size_t r = sel.at(k);
    if (src.is_null(r)) continue;
    const std::string* name;
    if (src.kind() == ValueKind::Text) {
      name = &src.texts()[r];
    } else {
      scratch = src.get(r).to_string();
      name = &scratch;
      last = nullptr;
    }
    if (!last || *last != *name) {
      auto [it, added] = ids.emplace(*name, static_cast<std::uint32_t>(ids_out.names.size()));
      if (added) ids_out.names.push_back(*name);
      last_id = it->second;
      last = src.kind() == ValueKind::Text ? name : nullptr;
    }
    ids_out.race[k] = last_id;
    ++ids_out.count;
  }
}

RaceIds assign_races(const RecordTable& data, const RowSelection& sel, const BuildShape& shape) {
  RaceIds ids;
  ids.race.assign(sel.size, kNoRace);
  if (shape.runs) races_from_runs(*shape.runs, sel, ids);
  else if (const Column* src = data.column(kSourceFile)) races_from_column(*src, sel, ids);
  return ids;
}

// The selected rows grouped by race (races in name order), by time within a race.
struct RaceOrder {
  std::vector<std::string> races;        // by name
  std::vector<std::size_t> race_start;   // races.size() + 1 bounds into order
  std::vector<std::uint32_t> order;      // selected row indexes
};

// Order: race by name, then time, rows without a time last within their race (they still count
// as positions for the interpolation, then drop out). Rows without a race belong to none.
// Frees ids.race once the order is known.
RaceOrder order_by_race_and_time(RaceIds& ids, const std::int64_t* time, const std::vector<std::uint8_t>& flags) {
  const std::vector<std::string>& names = ids.names;
  const std::size_t n = ids.race.size();
  std::vector<std::uint32_t> by_name(names.size());
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::sort(by_name.begin(), by_name.end(), [&](auto a, auto b) { return names[a] < names[b]; });
  std::vector<std::uint32_t> rank(names.size());
  for (std::uint32_t i = 0; i < by_name.size(); ++i) rank[by_name[i]] = i;
  RaceOrder out;
  out.races.reserve(names.size());
  for (auto i : by_name) out.races.push_back(names[i]);

  const std::size_t nraces = out.races.size();
  std::vector<std::uint32_t>& race = ids.race;
  out.race_start.assign(nraces + 1, 0);
  for (std::size_t k = 0; k < n; ++k)
    if (race[k] != kNoRace) ++out.race_start[rank[race[k]] + 1];
  for (std::size_t i = 0; i < nraces; ++i) out.race_start[i + 1] += out.race_start[i];
  out.order.resize(out.race_start[nraces]);
  {
    std::vector<std::size_t> fill(out.race_start.begin(), out.race_start.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
      if (race[k] != kNoRace) out.order[fill[rank[race[k]]]++] = static_cast<std::uint32_t>(k);
  }
  std::vector<std::uint32_t>().swap(race);
  for (std::size_t rc = 0; rc < nraces; ++rc) {
    auto b = out.order.begin() + static_cast<std::ptrdiff_t>(out.race_start[rc]);
    auto e = out.order.begin() + static_cast<std::ptrdiff_t>(out.race_start[rc + 1]);
    auto by_time = [&](std::uint32_t a, std::uint32_t c) { return time[a] < time[c]; };
    auto has_time = [&](std::uint32_t k) { return (flags[k] & kHasTime) != 0; };
    auto mid = std::all_of(b, e, has_time) ? e : std::stable_partition(b, e, has_time);
    if (!std::is_sorted(b, mid, by_time)) std::stable_sort(b, mid, by_time);
  }
  return out;
}

// Frees a column of a table the caller has given up, so the next column's values reuse its memory.
void release_column(const BuildShape& shape, const char* name) {
  if (!shape.disposable) return;
  if (Column* c = shape.disposable->column(name)) c->release_cells();
}

}  // namespace

SailingSamples combine_sentences(const RecordTable& data, const std::vector<std::size_t>* rows,
                                 const BuildShape& shape, double max_gap_s) {
  // A whole history is millions of rows: the passes below read the source columns in place and
  // keep few row-sized arrays, since touching fresh memory is what costs most.
  const RowSelection sel{rows, rows ? rows->size() : data.num_rows()};
  const std::size_t n = sel.size;

  NumericSource twa_src(data.column(kTwa), rows), tws_src(data.column(kTws), rows),
      bsp_src(data.column(kBoatSpeed), rows);
  const std::size_t twa_count = count_valid(twa_src, sel), tws_count = count_valid(tws_src, sel),
                    bsp_count = count_valid(bsp_src, sel);

  std::vector<std::uint8_t> flags(n, 0);
  std::vector<std::int64_t> parsed_time;
  std::size_t time_count = 0;
  const std::int64_t* time = read_times(data, sel, flags, parsed_time, time_count);
  const std::size_t status_count = read_status(data, sel, shape, flags);
  RaceIds ids = assign_races(data, sel, shape);

  const std::pair<const char*, std::size_t> counted[] = {{kDatetimeLog, time_count}, {kTwa, twa_count},
                                                         {kTws, tws_count},          {kBoatSpeed, bsp_count},
                                                         {kManeuverStatus, status_count}, {kSourceFile, ids.count}};
  for (const auto& [name, count] : counted)
    if (count < 2) throw PolarBuildError(std::string("column '") + name + "' holds fewer than two values");

  RaceOrder ro = order_by_race_and_time(ids, time, flags);
  SailingSamples out;
  out.races = std::move(ro.races);
  const std::size_t nraces = out.races.size();
  const std::vector<std::size_t>& race_start = ro.race_start;
  const std::vector<std::uint32_t>& order = ro.order;

  // One column at a time over every race: gather in order, fill the gaps by position within the
  // race. Rows still holding a null are dropped at the end. A column of a table the caller has
  // given up is freed once read.
  const std::size_t m = order.size();
  std::vector<std::uint8_t> complete(m);
  for (std::size_t i = 0; i < m; ++i)
    complete[i] = (flags[order[i]] & (kHasTime | kHasStatus)) == (kHasTime | kHasStatus);
  std::vector<std::uint8_t> known;
  // The rows' times in race order, for the gap rule.
  std::vector<std::int64_t> ordered_time;
  std::vector<std::uint8_t> ordered_has_time;
  const std::int64_t max_gap =
      max_gap_s > 0 ? static_cast<std::int64_t>(std::llround(max_gap_s * static_cast<double>(kSecond))) : 0;
  if (max_gap > 0) {
    ordered_time.resize(m);
    ordered_has_time.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      ordered_time[i] = time[order[i]];
      ordered_has_time[i] = (flags[order[i]] & kHasTime) != 0;
    }
  }
  const auto gather = [&](NumericSource& src, std::vector<double>& values, const char* name) {
    values.resize(m);
    for (std::size_t rc = 0; rc < nraces; ++rc) {
      const std::size_t b = race_start[rc], len = race_start[rc + 1] - b;
      known.resize(len);
      for (std::size_t i = 0; i < len; ++i) known[i] = src.get(sel.at(order[b + i]), values[b + i]);
      const RowTimes rt = max_gap > 0 ? RowTimes{ordered_time.data() + b, ordered_has_time.data() + b, max_gap}
                                      : RowTimes{};
      interpolate_by_position(values.data() + b, known.data(), len, rt);
      for (std::size_t i = 0; i < len; ++i) complete[b + i] &= known[i];
    }
    src.release();
    release_column(shape, name);
  };
  gather(twa_src, out.twa, kTwa);
  gather(tws_src, out.tws, kTws);
  gather(bsp_src, out.boat_speed, kBoatSpeed);

  out.time.resize(m);
  out.race.resize(m);
  out.inactive.resize(m);
  for (std::size_t rc = 0; rc < nraces; ++rc)
    for (std::size_t i = race_start[rc]; i < race_start[rc + 1]; ++i) {
      const std::uint32_t k = order[i];
      out.time[i] = time[k];
      out.race[i] = static_cast<std::uint32_t>(rc);
      out.inactive[i] = (flags[k] & kInactive) != 0;
    }
  std::vector<std::int64_t>().swap(parsed_time);
  release_column(shape, kDatetimeLog);
  out.configuration.assign(m, -1);
  out.keep(complete);
  return out;
}

void keep_inactive_rows(SailingSamples& s) {
  // A copy: keep() compacts s.inactive itself before the columns after it.
  const std::vector<std::uint8_t> flags = s.inactive;
  s.keep(flags);
}

void join_sail_history(SailingSamples& s, const RecordTable& history) {
  const Column* start = history.column("start_time");
  const Column* sails = history.column("sails");
  const Column* lo = history.column("max_angle_min_deg");
  const Column* hi = history.column("min_angle_max_deg");
  for (const auto& [name, col] : {std::pair{"start_time", start}, std::pair{"sails", sails},
                                  std::pair{"max_angle_min_deg", lo}, std::pair{"min_angle_max_deg", hi}})
    if (!col) throw std::runtime_error(std::string("column '") + name + "' not found in the sail-state history");

  struct Entry {
    std::int64_t time;
    std::size_t row;
  };
  std::vector<Entry> entries;
  entries.reserve(history.num_rows());
  TimeTextReader parser;
  for (std::size_t i = 0; i < history.num_rows(); ++i) {
    const auto t = parse_time_with(*start, i, parser);
    if (!t) throw std::runtime_error("the sail-state history holds a row without a valid start_time");
    entries.push_back({*t, i});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });

  // Everything that can fail has been checked: the samples change only from here on.
  if (auto order = time_order(s.time); !order.empty()) s.reorder(order);

  std::unordered_map<std::string, std::int32_t> ids;
  for (std::size_t i = 0; i < s.configurations.size(); ++i) ids.emplace(s.configurations[i], static_cast<std::int32_t>(i));
  std::vector<std::int32_t> entry_config(entries.size(), -1);
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::size_t r = entries[j].row;
    if (sails->is_null(r)) continue;
    entry_config[j] = configuration_id(s, ids, sails->kind() == ValueKind::Text ? sails->texts()[r]
                                                                                 : sails->get(r).to_string());
  }

  std::vector<std::uint8_t> keep(s.size(), 0);
  std::size_t next = 0;  // first entry later than the current row
  for (std::size_t i = 0; i < s.size(); ++i) {
    while (next < entries.size() && entries[next].time <= s.time[i]) ++next;
    if (next == 0) continue;
    const std::size_t j = next - 1;
    const std::size_t r = entries[j].row;
    double min_deg = 0, max_deg = 0;
    if (!finite_limit(*lo, r, min_deg) || !finite_limit(*hi, r, max_deg)) continue;
    const double a = std::fabs(s.twa[i]);
    if (a < min_deg || a > max_deg) continue;
    keep[i] = 1;
    s.configuration[i] = entry_config[j];
  }
  s.keep(keep);
}

void label_default_configuration(SailingSamples& s) {
  std::int32_t id = -1;
  for (auto& c : s.configuration) {
    if (c >= 0) continue;
    if (id < 0) {
      auto it = std::find(s.configurations.begin(), s.configurations.end(), kDefaultConfiguration);
      id = static_cast<std::int32_t>(it - s.configurations.begin());
      if (it == s.configurations.end()) s.configurations.emplace_back(kDefaultConfiguration);
    }
    c = id;
  }
}

TackChange classify_tack_change(double previous_twa, double twa) {
  const double a = previous_twa, b = twa;
  if (a == 0.0 || b == 0.0) return TackChange::None;
  if ((a > 0) == (b > 0)) return TackChange::None;
  const double fa = std::fabs(a), fb = std::fabs(b);
  if (fa < kTackMaxTwaDeg && fb < kTackMaxTwaDeg) return TackChange::Tack;
  if (fa > kGybeMinTwaDeg && fb > kGybeMinTwaDeg) return TackChange::Gybe;
  return TackChange::None;
}

ManeuverGapResult remove_maneuver_gaps(SailingSamples& s) {
  const auto order = time_order(s.time);
  auto at = [&](std::size_t k) -> std::size_t { return order.empty() ? k : order[k]; };

  struct Span {
    std::int64_t from, to;
  };
  std::vector<Span> spans;  // in time order of their events, so their starts ascend
  for (std::size_t k = 1; k < s.size(); ++k) {
    const TackChange change = classify_tack_change(s.twa[at(k - 1)], s.twa[at(k)]);
    const std::int64_t t = s.time[at(k)];
    if (change == TackChange::Tack) {
      spans.push_back({t - kTackBefore, t + kTackAfter});
    } else if (change == TackChange::Gybe) {
      spans.push_back({t - kGybeBefore, t + kGybeAfter});
    }
  }
  ManeuverGapResult result;
  result.events = spans.size();
  if (spans.empty()) return result;

  std::vector<Span> merged;
  for (const auto& sp : spans) {
    if (!merged.empty() && sp.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, sp.to);
    } else {
      merged.push_back(sp);
    }
  }
  std::vector<std::uint8_t> keep(s.size(), 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::int64_t t = s.time[i];
    auto it = std::upper_bound(merged.begin(), merged.end(), t, [](std::int64_t v, const Span& sp) { return v < sp.from; });
    if (it != merged.begin() && t <= std::prev(it)->to) {
      keep[i] = 0;
      ++result.removed;
    }
  }
  if (result.removed) s.keep(keep);
  return result;
}

void fold_wind_angle(SailingSamples& s) {
  std::vector<std::uint8_t> keep(s.size(), 0);
  bool all = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    s.twa[i] = std::fabs(s.twa[i]);
    keep[i] = s.twa[i] >= 0.0 && s.twa[i] <= 180.0;
    all = all && keep[i];
  }
  if (!all) s.keep(keep);
}

void apply_speed_band(SailingSamples& s) {
  const std::size_t n = s.size();
  std::vector<std::uint8_t> keep(n, 0);
  const double* v = s.boat_speed.data();
  for (std::size_t i = kBandWindow - 1; i < n; ++i) {
    const double* w = v + (i + 1 - kBandWindow);
    double sum = 0;
    for (std::size_t j = 0; j < kBandWindow; ++j) sum += w[j];
    const double mean = sum / static_cast<double>(kBandWindow);
    double ss = 0;
    for (std::size_t j = 0; j < kBandWindow; ++j) ss += (w[j] - mean) * (w[j] - mean);
    const double sd = std::sqrt(ss / static_cast<double>(kBandWindow - 1));
    keep[i] = v[i] >= mean - kBandWidth * sd && v[i] <= mean + kBandWidth * sd;
  }
  s.keep(keep);
}

RecordTable aggregate_polar(const SailingSamples& s, std::int64_t min_samples) {
  struct Key {
    std::int32_t configuration;
    double tws, twa;
    bool operator==(const Key& o) const {
      return configuration == o.configuration && tws == o.tws && twa == o.twa;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t a, b;
      std::memcpy(&a, &k.tws, 8);
      std::memcpy(&b, &k.twa, 8);
      std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
      h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.configuration)) * 0xC2B2AE3D27D4EB4Full;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  struct Sum {
    double total = 0;
    std::size_t count = 0;
  };
  std::unordered_map<Key, Sum, KeyHash> cells;
  Sum* last = nullptr;
  Key last_key{-2, 0, 0};
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Adding 0.0 turns a -0.0 bin into 0.0, so both fall in one cell.
    const Key k{s.configuration[i], round_half_even(s.tws[i]) + 0.0, round_half_even(s.twa[i]) + 0.0};
    if (!last || !(k == last_key)) {
      last = &cells[k];
      last_key = k;
    }
    last->total += s.boat_speed[i];
    ++last->count;
  }
  std::vector<std::pair<Key, Sum>> rows;
  rows.reserve(cells.size());
  for (const auto& cell : cells)
    if (static_cast<std::int64_t>(cell.second.count) >= min_samples) rows.push_back(cell);
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (a.first.configuration != b.first.configuration)
      return s.configurations[static_cast<std::size_t>(a.first.configuration)] <
             s.configurations[static_cast<std::size_t>(b.first.configuration)];
    if (a.first.tws != b.first.tws) return a.first.tws < b.first.tws;
    return a.first.twa < b.first.twa;
  });
  std::vector<std::string> names;
  std::vector<double> tws, twa, speed;
  std::vector<std::int64_t> counts;
  names.reserve(rows.size());
  for (const auto& [k, sum] : rows) {
    names.push_back(s.configurations[static_cast<std::size_t>(k.configuration)]);
    tws.push_back(k.tws);
    twa.push_back(k.twa);
    speed.push_back(sum.total / static_cast<double>(sum.count));
    counts.push_back(static_cast<std::int64_t>(sum.count));
  }
  RecordTable t;
  t.add_column(Column::from_texts(kSailConfiguration, std::move(names)));
  t.add_column(Column::from_doubles(kTwsBin, std::move(tws)));
  t.add_column(Column::from_doubles(kTwaBin, std::move(twa)));
  t.add_column(Column::from_doubles(kBoatSpeed, std::move(speed)));
  t.add_column(Column::from_ints(kSampleCount, std::move(counts)));
  return t;
}

RecordTable build_polar_table(const BuildInput& in) {
  BuildTimings local;
  BuildTimings& timing = in.timings ? *in.timings : local;
  Stopwatch watch;
  try {
    const RecordTable& data = *in.data;
    if (data.empty()) {
      console::print("Error: Sailing data is empty");
      return empty_polar_table();
    }

    std::optional<std::vector<std::size_t>> window;
    if (!in.start_datetime.is_null() || !in.end_datetime.is_null()) {
      if (data.has_column(kDatetimeLog)) {
        window = select_time_window(data, in.start_datetime, in.end_datetime);
      } else {
        console::print("Warning: datetime_log column not found; date filter ignored.");
      }
    }

    if (const auto missing = missing_build_columns(data, in.shape); !missing.empty()) {
      console::print("Error: Missing required columns: " + join(missing, ", "));
      return empty_polar_table();
    }

    SailingSamples samples = combine_sentences(data, window ? &*window : nullptr, in.shape, in.max_gap_s);
    timing.combine = watch.lap();

    keep_inactive_rows(samples);

    try {
      std::optional<RecordTable> history;
      if (in.load_sail_history) history = in.load_sail_history();
      if (history && !history->empty() && history->has_column("start_time")) join_sail_history(samples, *history);
    } catch (const std::exception& e) {
      console::print(std::string("Error merging sail state data: ") + e.what());
    }
    label_default_configuration(samples);

    try {
      const auto gaps = remove_maneuver_gaps(samples);
      if (gaps.events > 0 && in.logger)
        in.logger->info("Maneuver filter removed {} rows across {} events", gaps.removed, gaps.events);
    } catch (const std::exception& e) {
      if (in.logger) in.logger->warn("Maneuver filter skipped due to error: {}", e.what());
    }

    fold_wind_angle(samples);
    if (samples.size() == 0) {
      console::print("Error: No valid data after filtering TWA range");
      return empty_polar_table();
    }
    apply_speed_band(samples);
    if (samples.size() == 0) {
      console::print("Error: No valid data after Bollinger band filtering");
      return empty_polar_table();
    }
    timing.filters = watch.lap();

    RecordTable table = aggregate_polar(samples, in.min_samples);
    timing.aggregate = watch.lap();
    if (table.empty()) {
      console::print("Error: No data after grouping");
      return empty_polar_table();
    }
    return table;
  } catch (const std::exception& e) {
    console::print(std::string("Error creating polar data: ") + e.what());
    return empty_polar_table();
  }
}

}  // namespace skv::polar
