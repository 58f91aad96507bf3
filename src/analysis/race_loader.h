#pragma once
// Opens a recorded race for analysis: reads its instrument rows and positions through the boat
// data store (the columns the engine uses only), runs them through the live performance engine
// in time order with damping 0, and derives its maneuvers and legs.
//
// The engine sees the race as the live screen would have, with today's polar and today's
// sail-state history: each row's sail configuration is the history entry in force at its time
// (the latest start_time at or before it), "default" before the first entry or without a
// history. Heading is the engine's true heading, else the recorded magnetic heading (HDG) while
// it is fresh: the stored rows keep no variation to correct it with.
//
// Threads: open() may run on any thread, one call at a time per loader; it reads the positions on
// a thread of its own while the engine runs, and joins it before returning. The sources must
// allow calls from those threads (the boat store, the polar manager's current_polar and the file
// reads do).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/leg_finder.h"
#include "analysis/maneuver_finder.h"
#include "analysis/model/race_series.h"
#include "core/record_table.h"
#include "performance/performance_engine.h"
#include "performance/performance_settings.h"

namespace skv {
class BoatDataStorageInterface;
struct ServiceSet;
}  // namespace skv

namespace skv::analysis {

struct RaceSources {
  std::shared_ptr<BoatDataStorageInterface> store;
  std::string boat_data_dir;  // races are folders directly below these two
  std::string pos_data_dir;
  // The polar targets come from; empty or null: no targets.
  performance::PerformanceEngine::PolarSource polar;
  // The sail-state history (start_time, sails); empty: "default" throughout.
  std::function<RecordTable()> sail_history;
  // True wind source and leeway as configured; the damping is not used (values are never damped
  // here).
  performance::PerformanceSettings settings;
};

// The sources of a data folder: its boat store and folders, the performance settings of its
// configuration, its polar manager's current polar and its sail-state history file as it is now
// (read directly, so opening a race changes no file). Missing services leave their part empty.
RaceSources race_sources(const ServiceSet& services);

// The sail-state history file as stored; an empty table when it is missing or unreadable.
RecordTable read_sail_history_file(const std::string& path);

struct RaceAnalysis {
  std::string race;
  RaceSeries series;
  RaceTrack track;
  std::vector<Maneuver> maneuvers;
  LegSummary legs;
  bool has_boat_data = false;  // any instrument row
  bool has_positions = false;
  bool has_wind = false;       // a true wind angle at some row
  bool has_targets = false;    // a target speed at some row
  // What the race lacks, one sentence each, for the crew (empty when nothing is missing).
  std::vector<std::string> messages;
};

// The messages a race lacking these things gives.
inline constexpr const char* kNoBoatDataMessage = "No instrument data was recorded in this race.";
inline constexpr const char* kNoPositionsMessage = "No positions were recorded in this race: there is no track.";
inline constexpr const char* kNoWindMessage =
    "No wind was recorded in this race: there are no wind angles, targets, maneuvers or legs.";
inline constexpr const char* kNoTargetsMessage =
    "The polar has no target speeds for this race's sails and winds: the percentages are empty.";

// A name that can only name a folder directly below the data folders (not empty, no separator,
// not "." or "..").
bool is_race_name(const std::string& race);

// Where opening a race spent its time (seconds), for the benchmark.
struct LoadTimings {
  double read = 0;       // the race's tables through the store
  double engine = 0;     // the engine over every row (the positions are read meanwhile)
  double maneuvers = 0;  // positions and percentages joined, maneuvers and legs
};

class RaceLoader {
 public:
  explicit RaceLoader(RaceSources sources);

  // Whether the race has a folder of instrument data or of positions.
  bool exists(const std::string& race) const;

  // The race analysed; nothing with the reason when it does not exist or cannot be read. A race
  // without positions or without wind opens, saying so in its messages.
  std::optional<RaceAnalysis> open(const std::string& race, std::string& error, LoadTimings* timings = nullptr) const;

  // The engine pass over rows already read (datetime_log as timestamps or ISO texts, the engine's
  // input columns as numbers) and positions (datetime_log, latitude, longitude): what open() does
  // after reading. For tests and benchmarks that build tables in memory.
  RaceAnalysis analyse(const std::string& race, const RecordTable& boat_rows, const RecordTable& positions,
                       LoadTimings* timings = nullptr) const;

  // The columns read from the race's instrument tables.
  static const std::vector<std::string>& boat_columns();

 private:
  // The engine over the instrument rows in time order: every channel but the position.
  RaceSeries engine_series(const RecordTable& boat_rows) const;
  // The positions into the series, the percentages into the track, what the race lacks, its
  // maneuvers and legs.
  void finish(RaceAnalysis& a, LoadTimings* timings) const;

  RaceSources sources_;
};

}  // namespace skv::analysis
