#pragma once
// The polar build: from recorded boat data (one row per decoded sentence) to the polar table.
// Pure functions over tables and a compact set of samples, so every step can be checked on small
// in-memory tables. The polar manager adds the reading and the writing around them.
//
// Order of the steps and their rules (each step keeps the row order it is given unless it says
// otherwise):
//   window        rows with datetime_log inside [start, end] (bounds swapped when reversed)
//   combine       sorted by race then time; numeric gaps filled by row position within the race,
//                 never across more than max_gap_s between two known values (0: no limit);
//                 rows still holding a null dropped
//   inactive      rows recorded outside maneuver mode
//   sails         as-of join on the sail-state history (rows then ordered by time)
//   gaps          rows around tacks and gybes removed
//   fold          |twa| within 0..180
//   band          20-row rolling mean +/- 1.5 sample standard deviations
//   aggregate     mean boat speed and sample count per (configuration, TWS bin, TWA bin), keys
//                 ascending; cells of fewer than min_samples samples dropped

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "core/record_table.h"
#include "core/value.h"
#include "storage/boat_data_storage_interface.h"

namespace skv::polar {

// A failure that ends the build with "Error creating polar data: {what}".
class PolarBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a datetime_log cell: a timestamp as is, a text in ISO 8601 form; anything else (and
// text that does not parse) is no time.
std::optional<std::int64_t> parse_time_cell(const Column& column, std::size_t row);

// Times of a whole column (microseconds, validity 0 where no time). A missing column gives none.
void parse_time_column(const Column& column, std::vector<std::int64_t>& micros, std::vector<std::uint8_t>& valid);

// Rows of the recorded data after the combine step: one entry per row, all columns the same length.
struct SailingSamples {
  std::vector<std::int64_t> time;  // local wall clock, microseconds
  std::vector<double> twa;
  std::vector<double> tws;
  std::vector<double> boat_speed;
  std::vector<std::uint32_t> race;      // index into races (names in text order)
  std::vector<std::uint8_t> inactive;   // maneuver_status == "inactive"
  std::vector<std::int32_t> configuration;  // index into configurations; -1 = none yet
  std::vector<std::string> races;
  std::vector<std::string> configurations;

  std::size_t size() const { return time.size(); }
  // Keeps the rows whose flag is set, in order.
  void keep(const std::vector<std::uint8_t>& flags);
  // Reorders the rows: row i becomes the old row order[i].
  void reorder(const std::vector<std::uint32_t>& order);
};

// Rows of data (all of them when both bounds are null) whose datetime_log lies within the bounds,
// both inclusive. A bound is null, a timestamp or a text; a reversed window is swapped.
// Throws PolarBuildError for a bound that is not a date and time.
// Returns nullopt when every row is kept (no bound, or no datetime_log column: the caller warns).
std::optional<std::vector<std::size_t>> select_time_window(const RecordTable& data, const Value& start,
                                                           const Value& end);

// Where the rows of each race lie when the table has no source_file column: consecutive runs of
// rows in table order, each naming the race its rows belong to.
using SourceRun = SourcedRows::Run;

// How a table read for the build stands for the recorded columns it leaves out.
struct BuildShape {
  // The races of the rows; null: the source_file column says them.
  const std::vector<SourceRun>* runs = nullptr;
  // maneuver_status holds booleans: whether the recorded status is "inactive".
  bool inactive_flags = false;
  // The table being built from, when the caller has no further use for it: the build frees its
  // columns once they are read, so that a long history needs less fresh memory. Left with
  // emptied columns.
  RecordTable* disposable = nullptr;
};

// The six columns the build needs that the table lacks (runs, when given, stand for source_file).
std::vector<std::string> missing_build_columns(const RecordTable& data, const BuildShape& shape = {});

// Combines the sentences of the selected rows (all rows when rows is null). Throws
// PolarBuildError when a required column holds fewer than two values or a numeric column holds
// text that is not a number. max_gap_s: a missing value is filled only from known values of its
// race at most this many seconds from it (between two known values: they are at most this far
// apart; after the last one: the row is at most this far after it); 0 fills whatever the time.
SailingSamples combine_sentences(const RecordTable& data, const std::vector<std::size_t>* rows,
                                 const BuildShape& shape = {}, double max_gap_s = 0);

// Keeps the rows recorded outside maneuver mode.
void keep_inactive_rows(SailingSamples& s);

// The as-of join on the sail-state history (columns start_time, sails, max_angle_min_deg,
// min_angle_max_deg). Rows are ordered by time, and only rows whose |twa| lies within their
// entry's angle limits stay. Throws std::runtime_error when the history cannot be used (a column
// is missing, a start_time is empty); the samples are then unchanged.
void join_sail_history(SailingSamples& s, const RecordTable& history);

// Gives every row without a configuration the name "default".
void label_default_configuration(SailingSamples& s);

// A change of tack (the sign of the TWA flips between two consecutive rows) is a tack when both
// angles are closer to the wind than kTackMaxTwaDeg, a gybe when both are further off than
// kGybeMinTwaDeg; a flip between the two (a bear-away through the wind's eye) is neither, and a
// TWA of exactly 0 never counts. The race analysis finds its maneuvers by the same rule, so the
// rows the polar leaves out are the maneuvers the crew sees costed.
inline constexpr double kTackMaxTwaDeg = 80.0;
inline constexpr double kGybeMinTwaDeg = 110.0;
enum class TackChange { None, Tack, Gybe };
TackChange classify_tack_change(double previous_twa, double twa);

struct ManeuverGapResult {
  std::size_t removed = 0;
  std::size_t events = 0;
};
// Removes the rows around tacks ([t - 60 s, t + 60 s]) and gybes ([t - 60 s, t + 300 s]), found on
// the rows in time order; the order of the rows is kept.
ManeuverGapResult remove_maneuver_gaps(SailingSamples& s);

// twa becomes |twa|; rows outside 0..180 are dropped.
void fold_wind_angle(SailingSamples& s);

// Keeps the rows whose boat speed lies within the mean +/- 1.5 sample standard deviations of the
// 20 rows ending there (inclusive); the first 19 rows are always dropped.
void apply_speed_band(SailingSamples& s);

// Mean boat speed per (configuration, TWS bin, TWA bin), keys ascending, with the number of
// samples of each cell (sample_count): the polar table. Cells of fewer than min_samples samples
// are left out.
RecordTable aggregate_polar(const SailingSamples& s, std::int64_t min_samples = 1);

// Where the build spent its time (seconds), for the benchmark.
struct BuildTimings {
  double read = 0, combine = 0, filters = 0, aggregate = 0, write = 0;
};

struct BuildInput {
  const RecordTable* data = nullptr;
  BuildShape shape;
  Value start_datetime;  // null: no bound
  Value end_datetime;
  double max_gap_s = 10.0;       // see combine_sentences (polar.max_gap_s)
  std::int64_t min_samples = 1;  // see aggregate_polar (polar.min_samples)
  // Called once, when the build reaches the sail step; returns the sail-state history, or
  // nullopt when no sail configuration manager is present. May throw.
  std::function<std::optional<RecordTable>()> load_sail_history;
  std::shared_ptr<spdlog::logger> logger;
  BuildTimings* timings = nullptr;
};

// Steps 2 to 11 of the build with their console and log lines. Returns the polar table, or the
// empty polar table after a failure (whose line it has printed).
RecordTable build_polar_table(const BuildInput& in);

}  // namespace skv::polar
