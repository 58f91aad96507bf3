#pragma once
// A race sailed by a model boat: legs at set wind angles, tacks and gybes at set times, each
// losing a set share of the boat speed and getting it back at a set pace, so the cost of every
// maneuver is known in closed form. The tests, the benchmarks and the demo-log generator build
// their races from it, as the recorder would store them (one row per sentence).
//
// Speed loss around a maneuver at t: full speed until t - 5 s, then falling linearly to
// (1 - loss) x speed at t, then rising linearly back to full speed at t + recovery.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/local_time.h"
#include "core/record_table.h"
#include "polar/model/polar_table.h"
#include "storage/parquet_io.h"

namespace skv::test {

struct ModelManeuver {
  double at_s = 0;        // the sign of the TWA flips here (seconds from the start)
  double loss = 0.3;      // share of the boat speed lost at the flip
  double recovery_s = 20; // from the flip back to full speed
};

struct RaceModel {
  Timestamp start{from_civil({2025, 6, 14, 11, 0, 0, 0})};
  double duration_s = 2100;
  double tws = 12.0;
  double twd = 200.0;
  // The |TWA| sailed from each time on (ascending times; the first at 0).
  std::vector<std::pair<double, double>> legs{{0, 42.0}};
  double initial_sign = 1.0;  // starboard tack
  std::vector<ModelManeuver> maneuvers;
  // Rows per second of each instrument sentence (VHW, VWT, ...).
  double rate_hz = 1.0;
  // For a lifelike demo: seconds the bow takes through the wind (0: at once), wind shifts
  // (amplitude, period) and a slow wave in the share of the polar the crew sails.
  double turn_s = 0;
  double shift_deg = 0, shift_period_s = 900;
  double gust_kn = 0, gust_period_s = 420;
  double performance_wave = 0, performance_period_s = 700;
};

// The polar of the model boat: full speed at an angle and wind speed.
inline double model_polar_speed(double abs_twa, double tws) {
  const double a = std::clamp(abs_twa, 0.0, 180.0);
  const double top = std::min(0.62 * tws, 9.5) + 0.5;
  if (a < 28.0) return 0.0;
  double shape;
  if (a <= 100.0) {
    shape = std::pow(std::sin((a - 28.0) / 72.0 * std::numbers::pi / 2.0), 0.35);
  } else {
    const double d = (a - 100.0) / 80.0;
    shape = 1.0 - 0.18 * d * d;
  }
  return top * shape;
}

// The polar table of the model boat under one configuration (TWS 4..24, TWA 0..180).
inline RecordTable model_polar_table(const std::string& configuration = "default") {
  RecordTable t = polar::empty_polar_table();
  for (int tws = 4; tws <= 24; ++tws)
    for (int twa = 0; twa <= 180; ++twa)
      t.append_row(Record{{"sail_configuration", configuration},
                          {"TWS_bin", static_cast<double>(tws)},
                          {"TWA_bin", static_cast<double>(twa)},
                          {"boat_speed", model_polar_speed(twa, tws)}});
  return t;
}

struct ModelState {
  double twa = 0, tws = 0, twd = 0, bsp = 0, heading = 0;
};

inline double wrap360(double d) {
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360.0 : d;
}

inline ModelState model_state(const RaceModel& m, double s) {
  double leg = m.legs.front().second;
  for (const auto& [from, a] : m.legs)
    if (s >= from) leg = a;
  double sign = m.initial_sign;
  double factor = 1.0;
  double twa_abs = leg;
  for (const ModelManeuver& mv : m.maneuvers) {
    if (s >= mv.at_s) sign = -sign;
    if (s >= mv.at_s - 5.0 && s < mv.at_s) factor *= 1.0 - mv.loss * (s - (mv.at_s - 5.0)) / 5.0;
    if (s >= mv.at_s && s < mv.at_s + mv.recovery_s) factor *= 1.0 - mv.loss * (1.0 - (s - mv.at_s) / mv.recovery_s);
    if (m.turn_s > 0 && std::fabs(s - mv.at_s) < m.turn_s / 2.0) {
      // The bow swings through the wind (or through dead downwind) at an even rate.
      const double f = std::fabs(s - mv.at_s) / (m.turn_s / 2.0);
      twa_abs = leg < 90.0 ? leg * f : 180.0 - (180.0 - leg) * f;
    }
  }
  ModelState st;
  st.twa = sign * twa_abs;
  const double pi2 = 2.0 * std::numbers::pi;
  st.tws = m.tws + m.gust_kn * std::sin(pi2 * s / m.gust_period_s);
  st.twd = wrap360(m.twd + m.shift_deg * std::sin(pi2 * s / m.shift_period_s));
  const double perf = 1.0 + m.performance_wave * std::sin(pi2 * s / m.performance_period_s);
  st.bsp = model_polar_speed(leg, st.tws) * factor * perf;
  st.heading = wrap360(st.twd - st.twa);
  return st;
}

// What a maneuver costs in the model, from the definitions (baseline |VMG| = V |cos TWA|;
// recovered when the speed is back to 95 %).
struct ExpectedCost {
  double duration_s = 0;
  double distance_lost_m = 0;
  double lowest_boat_speed = 0;
  double entry_boat_speed = 0;
};
inline ExpectedCost expected_cost(const RaceModel& m, const ModelManeuver& mv) {
  const ModelState before = model_state(m, mv.at_s - 10.0);
  const double v = before.bsp;
  const double c = std::fabs(std::cos(before.twa * std::numbers::pi / 180.0));
  const double d = mv.loss;
  const double r = mv.recovery_s;
  const double back = r * (1.0 - 0.05 / d);  // seconds after the flip until 95 %
  ExpectedCost e;
  e.duration_s = 5.0 + back;
  e.distance_lost_m = v * c * (2.5 * d + d * (back - back * back / (2.0 * r))) * 1852.0 / 3600.0;
  e.lowest_boat_speed = v * (1.0 - d);
  e.entry_boat_speed = v;
  return e;
}

struct RaceTables {
  RecordTable boat;
  RecordTable positions;
};

struct TableOptions {
  bool true_wind = true;       // VWT rows (twa, tws)
  bool apparent_wind = false;  // MWV rows with reference R (awa, aws)
  bool positions = true;       // GLL rows
  bool ground = true;          // RMC rows (sog, cog)
};

// Builds the tables column by column: a race of a million rows is made in a moment.
class TableBuilder {
 public:
  explicit TableBuilder(std::vector<std::string> numeric) : names_(std::move(numeric)), values_(names_.size()) {}
  // One row: its time, code and a value per numeric column (NaN: null).
  void add(std::int64_t us, const char* code, const std::vector<double>& cells) {
    times_.push_back(format_datetime_us(Timestamp{us}));
    codes_.emplace_back(code);
    for (std::size_t i = 0; i < names_.size(); ++i) values_[i].push_back(cells[i]);
  }
  RecordTable take() {
    RecordTable t;
    const std::size_t n = times_.size();
    t.add_column(Column::from_texts("datetime_log", std::move(times_)));
    t.add_column(Column::from_texts("code", std::move(codes_)));
    t.add_column(Column::from_texts("maneuver_status", std::vector<std::string>(n, "inactive")));
    for (std::size_t i = 0; i < names_.size(); ++i) {
      std::vector<std::uint8_t> valid(n);
      for (std::size_t r = 0; r < n; ++r) valid[r] = !std::isnan(values_[i][r]);
      t.add_column(Column::from_doubles(names_[i], std::move(values_[i]), std::move(valid)));
    }
    return t;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<double>> values_;
  std::vector<std::string> times_, codes_;
};

inline RaceTables race_tables(const RaceModel& m, const TableOptions& o = {}) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kRad = std::numbers::pi / 180.0;
  TableBuilder boat({"heading_deg_true", "boat_speed", "twa", "tws", "awa", "aws", "sog", "cog"});
  TableBuilder pos({"latitude", "longitude"});
  double lat = 47.60, lon = -3.40;
  const auto ticks = static_cast<std::int64_t>(m.duration_s * m.rate_hz);
  const double step = 1.0 / m.rate_hz;
  const auto us_of = [&](double s) { return m.start.us + static_cast<std::int64_t>(std::llround(s * 1e6)); };
  for (std::int64_t k = 0; k <= ticks; ++k) {
    const double s = static_cast<double>(k) * step;
    const ModelState st = model_state(m, s);
    boat.add(us_of(s), "$IIVHW", {st.heading, st.bsp, nan, nan, nan, nan, nan, nan});
    if (o.true_wind) boat.add(us_of(s + 0.1 * step), "$IIVWT", {nan, nan, st.twa, st.tws, nan, nan, nan, nan});
    if (o.apparent_wind) {
      const double u = st.tws * std::cos(st.twa * kRad) + st.bsp;
      const double v = st.tws * std::sin(st.twa * kRad);
      boat.add(us_of(s + 0.15 * step), "$IIMWV",
               {nan, nan, nan, nan, std::atan2(v, u) / kRad, std::hypot(u, v), nan, nan});
    }
    if (o.ground) boat.add(us_of(s + 0.2 * step), "$GPRMC", {nan, nan, nan, nan, nan, nan, st.bsp, st.heading});
    if (o.positions) pos.add(us_of(s + 0.3 * step), "$GPGLL", {lat, lon});
    lat += st.bsp * step / 3600.0 / 60.0 * std::cos(st.heading * kRad);
    lon += st.bsp * step / 3600.0 / 60.0 * std::sin(st.heading * kRad) / std::cos(lat * kRad);
  }
  return {boat.take(), pos.take()};
}

// Writes the race as the recorder lays it out; false when a file could not be written.
inline bool write_race(const std::string& boat_data_dir, const std::string& pos_data_dir, const std::string& race,
                       const RaceTables& t) {
  bool ok = write_parquet(t.boat, boat_data_dir + "/" + race + "/nmea_data_parsed.parquet");
  if (t.positions.num_rows() > 0)
    ok = write_parquet(t.positions, pos_data_dir + "/" + race + "/nmea_data_parsed.parquet") && ok;
  return ok;
}

// The race the maneuver tests sail: a beat with six tacks, a run with three gybes and a reach,
// each maneuver losing a different share of speed and taking a different time to recover.
inline RaceModel six_tacks_three_gybes() {
  RaceModel m;
  m.duration_s = 2100;
  m.legs = {{0, 42.0}, {930, 150.0}, {1800, 85.0}};
  m.maneuvers = {
      {150, 0.30, 20}, {300, 0.40, 25}, {450, 0.25, 15}, {600, 0.50, 30}, {750, 0.35, 20}, {870, 0.45, 25},
      {1150, 0.20, 15}, {1350, 0.30, 20}, {1550, 0.25, 25},
  };
  return m;
}

// A lifelike race of the given length: a windward-leeward course (beat, run, beat, run) and a
// reach home, a tack every four to seven minutes upwind and a gybe every six to nine downwind,
// in a wind that shifts and gusts, the crew sailing a little over or under the polar by turns.
inline RaceModel lifelike_race(Timestamp start, double hours, double rate_hz = 1.0) {
  RaceModel m;
  m.start = start;
  m.duration_s = hours * 3600.0;
  m.rate_hz = rate_hz;
  m.tws = 13.0;
  m.twd = 225.0;
  m.turn_s = 8.0;
  m.shift_deg = 9.0;
  m.shift_period_s = 1100;
  m.gust_kn = 1.0;
  m.gust_period_s = 430;
  m.performance_wave = 0.04;
  m.performance_period_s = 800;
  m.legs.clear();
  const double d = m.duration_s;
  const double shares[][2] = {{0.0, 42.0}, {0.24, 150.0}, {0.44, 41.0}, {0.68, 152.0}, {0.88, 95.0}};
  for (const auto& s : shares) m.legs.emplace_back(s[0] * d, s[1]);
  int k = 0;
  for (std::size_t leg = 0; leg + 1 < m.legs.size(); ++leg) {
    const double from = m.legs[leg].first + 120.0, to = m.legs[leg + 1].first - 120.0;
    const bool upwind = m.legs[leg].second < 90.0;
    for (double t = from; t < to; ++k) {
      const double loss = upwind ? 0.28 + 0.04 * (k % 5) : 0.18 + 0.03 * (k % 4);
      const double recovery = upwind ? 16.0 + 4.0 * (k % 4) : 14.0 + 5.0 * (k % 3);
      m.maneuvers.push_back({t, loss, recovery});
      t += upwind ? 240.0 + 45.0 * (k % 4) : 360.0 + 60.0 * (k % 4);
    }
  }
  return m;
}

}  // namespace skv::test
