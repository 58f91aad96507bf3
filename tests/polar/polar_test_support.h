/*
 * Builds record tables for the polar tests from short inline lists. recorded turns Rec rows into a
 * six-column recording table with a validity flag per nullable cell, and steady and operator+
 * assemble those rows. polar_of and rows_of convert between a polar table and tuples of
 * configuration, TWS, TWA and speed, so a test can write an expected polar inline and compare a
 * result as a plain vector.
 */
#pragma once
// Small builders for the polar tests: recorded rows and polar tables written as short lists.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/local_time.h"
#include "core/record_table.h"
#include "polar/model/polar_table.h"

namespace skv::test {

// 2024-06-01 10:00:00 plus the seconds given.
inline Timestamp at_second(double s) {
  // Seconds become microseconds, and the cast truncates toward zero: 1.5 adds 1,500,000 µs, and
  // any fraction of a microsecond is dropped.
  return Timestamp{from_civil({2024, 6, 1, 10, 0, 0, 0}).us + static_cast<std::int64_t>(s * 1e6)};
}
inline std::string time_text(double s) { return format_datetime_us(at_second(s)); }

// One recorded row; an empty optional is a null cell (the column exists).
struct Rec {
  double t = 0;
  std::optional<double> twa, tws, bsp;
  // Rows default to "inactive". An empty optional here gives a null maneuver_status cell, not an
  // empty text.
  std::optional<std::string> status = std::string("inactive");
  std::string race = "race_a";
};

// Each optional is split into a value and a validity byte. datetime_log and source_file are built
// without flags, so they never hold nulls.
inline RecordTable recorded(const std::vector<Rec>& rows) {
  std::vector<std::string> dt, status, race;
  std::vector<double> twa, tws, bsp;
  std::vector<std::uint8_t> twa_v, tws_v, bsp_v, status_v;
  for (const auto& r : rows) {
    dt.push_back(time_text(r.t));
    // The 0 put in for an absent value has no meaning; the validity byte of 0 beside it marks the
    // cell null.
    twa.push_back(r.twa.value_or(0));
    twa_v.push_back(r.twa.has_value());
    tws.push_back(r.tws.value_or(0));
    tws_v.push_back(r.tws.has_value());
    bsp.push_back(r.bsp.value_or(0));
    bsp_v.push_back(r.bsp.has_value());
    status.push_back(r.status.value_or(""));
    status_v.push_back(r.status.has_value());
    race.push_back(r.race);
  }
  RecordTable t;
  t.add_column(Column::from_texts("datetime_log", dt));
  t.add_column(Column::from_doubles("twa", twa, twa_v));
  t.add_column(Column::from_doubles("tws", tws, tws_v));
  t.add_column(Column::from_doubles("boat_speed", bsp, bsp_v));
  t.add_column(Column::from_texts("maneuver_status", status, status_v));
  t.add_column(Column::from_texts("source_file", race));
  return t;
}

// n complete rows one second apart, from second `from`, all at the same wind and speed.
inline std::vector<Rec> steady(int n, double twa, double tws, double bsp, double from = 0, const std::string& race = "race_a") {
  std::vector<Rec> rows;
  for (int i = 0; i < n; ++i) rows.push_back({from + i, twa, tws, bsp, std::string("inactive"), race});
  return rows;
}

// The left list is taken by value and extended, so steady(...) + steady(...) joins the two runs in
// order without touching the caller's vectors.
inline std::vector<Rec> operator+(std::vector<Rec> a, const std::vector<Rec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using PolarRow = std::tuple<std::string, double, double, double>;  // configuration, TWS, TWA, speed

inline RecordTable polar_of(const std::vector<PolarRow>& rows) {
  RecordTable t = polar::empty_polar_table();
  // Rows are appended in the given order to the empty polar table.
  for (const auto& [c, tws, twa, s] : rows) t.append_row(Record{{"sail_configuration", c}, {"TWS_bin", tws}, {"TWA_bin", twa}, {"boat_speed", s}});
  return t;
}

// Reads rows back in table order. The configuration goes through to_string, so a non-text cell
// still comes out as text.
inline std::vector<PolarRow> rows_of(const RecordTable& polar) {
  std::vector<PolarRow> out;
  for (std::size_t i = 0; i < polar.num_rows(); ++i)
    out.emplace_back(polar.at(i, "sail_configuration").to_string(), polar.at(i, "TWS_bin").as_double(),
                     polar.at(i, "TWA_bin").as_double(), polar.at(i, "boat_speed").as_double());
  return out;
}

}  // namespace skv::test
