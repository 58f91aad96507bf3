/*
 * Loads a recorded race from its instrument and position folders into a RaceAnalysis. open() reads
 * the instrument table, starts reading positions on another thread, and replays the instrument
 * rows in time order through a PerformanceEngine in engine_series(). It then waits for the
 * positions and calls finish(). finish() puts positions on rows and percent of target speed on
 * positions, sets availability flags and messages, and finds maneuvers and legs. analyse() runs
 * the same steps on tables already in memory. The sail configuration follows the sail history by
 * start time, and one polar is taken for the whole replay.
 */
#include "analysis/race_loader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <numeric>
#include <system_error>
#include <unordered_map>

#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "polar/polar_manager_interface.h"
#include "services/service_set.h"
#include "storage/boat_data_storage_interface.h"
#include "storage/parquet_io.h"

namespace skv::analysis {

namespace fs = std::filesystem;

// Changing the hold time or the engine's input age alone fails the build.
static_assert(kMaxHoldUs == performance::PerformanceEngine::kMaxInputAgeUs,
              "a recorded value holds as long as the live engine keeps it");

namespace {

constexpr const char* kDatetimeLog = "datetime_log";
constexpr const char* kDefaultConfiguration = "default";

// The record columns the engine reads, in the order a rebuilt record lists them.
constexpr std::array<const char*, 10> kEngineInputs{"awa", "aws", "twa", "tws", "boat_speed",
                                                    "heading_deg_true", "roll_deg", "sog", "cog", "tw_earthbased_angle"};
constexpr const char* kMagneticHeading = "heading";

// A numeric column read cell by cell without a Value per cell: the arrays are looked up once.
class NumberColumn {
 public:
  // A null column, or one of another kind, leaves every pointer null, so get() returns false for
  // every row.
  explicit NumberColumn(const Column* c) {
    if (!c) return;
    valid_ = c->validity().data();
    if (c->kind() == ValueKind::Double) doubles_ = c->doubles().data();
    if (c->kind() == ValueKind::Int) ints_ = c->ints().data();
  }
  // out is written before the finiteness test, so on false it may hold a NaN or infinity; stored
  // non-finite numbers count as missing.
  bool get(std::size_t row, double& out) const {
    if (doubles_) {
      if (!valid_[row]) return false;
      out = doubles_[row];
    } else if (ints_) {
      if (!valid_[row]) return false;
      out = static_cast<double>(ints_[row]);
    } else {
      return false;
    }
    return std::isfinite(out);
  }

 private:
  const std::uint8_t* valid_ = nullptr;
  const double* doubles_ = nullptr;
  const std::int64_t* ints_ = nullptr;
};

// Times of the datetime_log column (timestamps or ISO texts); false where a row has none.
void read_times(const RecordTable& table, std::vector<std::int64_t>& times, std::vector<std::uint8_t>& valid) {
  // Both vectors are sized to every table row, so indices match table rows; a missing column
  // leaves all rows invalid.
  const std::size_t n = table.num_rows();
  times.assign(n, 0);
  valid.assign(n, 0);
  const Column* c = table.column(kDatetimeLog);
  if (!c) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!c->is_valid(i)) continue;
    if (c->kind() == ValueKind::Timestamp) {
      times[i] = c->ints()[i];
      valid[i] = 1;
    } else if (c->kind() == ValueKind::Text) {
      // A text that does not parse, like any kind other than timestamp or text, leaves the row
      // invalid.
      if (const auto t = parse_iso8601(c->texts()[i])) {
        times[i] = t->us;
        valid[i] = 1;
      }
    }
  }
}

// The rows that have a time, in time order (stable: rows of one time keep their stored order).
std::vector<std::uint32_t> time_order(const std::vector<std::int64_t>& times, const std::vector<std::uint8_t>& valid) {
  std::vector<std::uint32_t> order;
  order.reserve(times.size());
  // One pass detects already ordered input and skips the sort. Times 5, 3 clear the flag; equal
  // times keep their stored order through the stable sort.
  bool sorted = true;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!valid[i]) continue;
    if (!order.empty() && times[i] < times[order.back()]) sorted = false;
    order.push_back(static_cast<std::uint32_t>(i));
  }
  if (!sorted)
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return times[a] < times[b]; });
  return order;
}

struct HistoryEntry {
  std::int64_t start;
  std::string sails;
};

// Rows lacking either cell, or with a start that does not parse, are skipped. The result is sorted
// by start so engine_series can walk it with one advancing index.
std::vector<HistoryEntry> history_entries(const RecordTable& history) {
  std::vector<HistoryEntry> entries;
  const Column* start = history.column("start_time");
  const Column* sails = history.column("sails");
  if (!start || !sails) return entries;
  for (std::size_t i = 0; i < history.num_rows(); ++i) {
    if (!start->is_valid(i) || !sails->is_valid(i)) continue;
    std::optional<std::int64_t> t;
    if (start->kind() == ValueKind::Timestamp) {
      t = start->ints()[i];
    } else if (start->kind() == ValueKind::Text) {
      if (const auto p = parse_iso8601(start->texts()[i])) t = p->us;
    }
    if (!t) continue;
    std::string name = sails->kind() == ValueKind::Text ? sails->texts()[i] : sails->get(i).to_string();
    entries.push_back({*t, std::move(name)});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.start < b.start; });
  return entries;
}

double value_or_unknown(const std::optional<double>& v) { return v ? *v : kUnknown; }

// percent_target_speed is left empty here; finish() fills it once the series exists.
RaceTrack read_track(const RecordTable& positions) {
  RaceTrack track;
  std::vector<std::int64_t> times;
  std::vector<std::uint8_t> valid;
  read_times(positions, times, valid);
  const NumberColumn lat(positions.column("latitude")), lon(positions.column("longitude"));
  for (std::size_t i = 0; i < valid.size(); ++i) {
    double a = 0, o = 0;
    // The gets short-circuit, so a row without a time is never read. Coordinates beyond ±90 or
    // ±180 drop the row.
    valid[i] = valid[i] && lat.get(i, a) && lon.get(i, o) && std::fabs(a) <= 90.0 && std::fabs(o) <= 180.0;
  }
  const auto order = time_order(times, valid);
  track.time.reserve(order.size());
  track.latitude.reserve(order.size());
  track.longitude.reserve(order.size());
  for (const std::uint32_t r : order) {
    double a = 0, o = 0;
    lat.get(r, a);
    lon.get(r, o);
    track.time.push_back(times[r]);
    track.latitude.push_back(a);
    track.longitude.push_back(o);
  }
  return track;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool has_parquet_file(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test excludes a file named only ".parquet", which is 8 characters.
    if (name.size() > 8 && name.ends_with(".parquet") && !name.starts_with(".tmp_")) return true;
  }
  return false;
}

}  // namespace

RecordTable read_sail_history_file(const std::string& path) {
  std::error_code ec;
  // An empty path, missing or empty file, or filesystem error gives an empty RecordTable instead
  // of a read attempt.
  if (path.empty() || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0 || ec) return {};
  auto table = read_parquet_columns(path, std::vector<std::string>{"start_time", "sails"});
  return table ? std::move(*table) : RecordTable{};
}

// Fields stay default when a service is absent. History and polar are callables evaluated at load
// time; the history path is captured by value.
RaceSources race_sources(const ServiceSet& services) {
  RaceSources s;
  s.store = services.boat_data_storage;
  if (services.paths) {
    s.boat_data_dir = services.paths->get_boat_data_dir();
    s.pos_data_dir = services.paths->get_pos_data_dir();
    s.settings = performance::PerformanceSettings::from_config(services.paths->config());
    const std::string history = services.paths->get_sail_state_file_path();
    s.sail_history = [history] { return read_sail_history_file(history); };
  }
  if (services.polar_manager) {
    s.polar = [pm = services.polar_manager] { return pm->current_polar(); };
  }
  return s;
}

// Rejects separators, NUL, "." and "..", so joining the name to a data folder names one entry
// directly inside it.
bool is_race_name(const std::string& race) {
  return !race.empty() && race != "." && race != ".." && race.find('/') == std::string::npos &&
         race.find('\\') == std::string::npos && race.find('\0') == std::string::npos;
}

// Damping is reset to defaults with a zero default time, so the engine's state after each record
// is the raw value.
RaceLoader::RaceLoader(RaceSources sources) : sources_(std::move(sources)) {
  // Values are analysed as recorded, never smoothed.
  sources_.settings.damping = performance::DampingSettings{};
  sources_.settings.damping.default_s = 0.0;
  sources_.settings.output.reset();
}

const std::vector<std::string>& RaceLoader::boat_columns() {
  // A function-local static is built once, thread-safely; the order is datetime_log, the engine
  // inputs, then magnetic heading.
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> c{kDatetimeLog};
    for (const char* name : kEngineInputs) c.emplace_back(name);
    c.emplace_back(kMagneticHeading);
    return c;
  }();
  return columns;
}

bool RaceLoader::exists(const std::string& race) const {
  if (!is_race_name(race)) return false;
  std::error_code ec;
  // Either folder is enough: a race with only positions still exists.
  return (!sources_.boat_data_dir.empty() && fs::is_directory(fs::path(sources_.boat_data_dir) / race, ec)) ||
         (!sources_.pos_data_dir.empty() && fs::is_directory(fs::path(sources_.pos_data_dir) / race, ec));
}

std::optional<RaceAnalysis> RaceLoader::open(const std::string& race, std::string& error, LoadTimings* timings) const {
  const auto started = std::chrono::steady_clock::now();
  if (!is_race_name(race) || !exists(race)) {
    error = "no race named '" + race + "'";
    return std::nullopt;
  }
  if (!sources_.store) {
    error = "no boat data store";
    return std::nullopt;
  }
  // Only folders holding a table are read: the store reports an empty or missing folder on the
  // console, which a race without positions is not worth.
  auto read = [&](const std::string& dir, const std::vector<std::string>& columns) -> std::optional<RecordTable> {
    const fs::path folder = fs::path(dir) / race;
    std::error_code ec;
    // A missing folder or one without tables yields an empty table, not a failure. Such a race
    // opens with has_positions or has_boat_data false; nullopt comes only from a failed store
    // read.
    if (dir.empty() || !fs::is_directory(folder, ec) || !has_parquet_file(folder)) return RecordTable{};
    ColumnSelection selection;
    selection.columns = columns;
    selection.text_times = {kDatetimeLog};
    auto rows = sources_.store->load_sourced_rows(folder.string(), selection);
    if (!rows) return std::nullopt;
    return std::move(rows->table);
  };
  std::optional<RecordTable> boat = read(sources_.boat_data_dir, boat_columns());
  if (!boat) {
    error = "cannot read the instrument data of race '" + race + "'";
    return std::nullopt;
  }
  if (timings) timings->read = seconds_since(started);
  // The positions are read while the engine runs through the instrument rows: the two share
  // nothing until the track takes its percentages, and a long race halves its waiting.
  auto positions = std::async(std::launch::async, [&]() -> std::optional<RaceTrack> {
    auto table = read(sources_.pos_data_dir, {kDatetimeLog, "latitude", "longitude"});
    if (!table) return std::nullopt;
    return read_track(*table);
  });
  const auto engine_started = std::chrono::steady_clock::now();
  RaceAnalysis a;
  a.race = race;
  a.series = engine_series(*boat);
  // Freeing the instrument table before waiting for positions lowers peak memory for long races.
  boat.reset();
  if (timings) timings->engine = seconds_since(engine_started);
  std::optional<RaceTrack> track = positions.get();
  if (!track) {
    error = "cannot read the positions of race '" + race + "'";
    return std::nullopt;
  }
  a.track = std::move(*track);
  finish(a, timings);
  return a;
}

RaceAnalysis RaceLoader::analyse(const std::string& race, const RecordTable& boat_rows, const RecordTable& positions,
                                 LoadTimings* timings) const {
  const auto started = std::chrono::steady_clock::now();
  RaceAnalysis a;
  a.race = race;
  a.track = read_track(positions);
  a.series = engine_series(boat_rows);
  if (timings) timings->engine = seconds_since(started);
  finish(a, timings);
  return a;
}

RaceSeries RaceLoader::engine_series(const RecordTable& boat_rows) const {
  RaceSeries s;

  std::vector<std::int64_t> times;
  std::vector<std::uint8_t> valid;
  read_times(boat_rows, times, valid);
  const std::vector<std::uint32_t> order = time_order(times, valid);
  {
    // Swapping with an empty vector releases the flags' memory; only times and order are needed
    // from here.
    std::vector<std::uint8_t>().swap(valid);
  }

  std::vector<NumberColumn> inputs;
  inputs.reserve(kEngineInputs.size());
  for (const char* name : kEngineInputs) inputs.emplace_back(boat_rows.column(name));
  const NumberColumn magnetic(boat_rows.column(kMagneticHeading));

  const std::vector<HistoryEntry> history =
      sources_.sail_history ? history_entries(sources_.sail_history()) : std::vector<HistoryEntry>{};
  // One polar for the whole race: a rebuild while it is read must not change targets halfway.
  const auto polar = sources_.polar ? sources_.polar() : nullptr;
  std::string configuration = kDefaultConfiguration;
  performance::PerformanceEngine::PolarSource polar_source;
  if (polar) polar_source = [polar] { return polar; };
  // The engine reads configuration through this reference, so assigning it in the loop changes the
  // configuration the engine sees on its next update.
  performance::PerformanceEngine engine(sources_.settings, polar_source, [&configuration] { return configuration; });

  const std::size_t n = order.size();
  s.time.resize(n);
  // Latitude and Longitude stay NaN here; finish() fills them from the track.
  for (auto& column : s.values) column.assign(n, kUnknown);

  // A record per set of columns present, built once: the engine reads records by column name,
  // and rebuilding names for a million rows would cost more than the engine itself.
  std::unordered_map<std::uint32_t, Record> shapes;
  std::array<double, kEngineInputs.size()> cell{};
  std::size_t next_entry = 0;
  double last_magnetic = kUnknown;
  std::int64_t last_magnetic_at = 0;

  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t row = order[k];
    const std::int64_t t = times[row];
    s.time[k] = t;
    // Every history entry started at or before t applies in turn, so the latest wins. Rows before
    // the first entry use the default configuration.
    while (next_entry < history.size() && history[next_entry].start <= t) {
      configuration = history[next_entry].sails;
      ++next_entry;
    }

    // Bit c is set when input c has a value; with awa and aws only, mask is 3.
    std::uint32_t mask = 0;
    for (std::size_t c = 0; c < inputs.size(); ++c)
      if (inputs[c].get(row, cell[c])) mask |= 1u << c;
    // One Record per set of present inputs, holding those columns in kEngineInputs order with
    // placeholder values. Later rows of the same mask overwrite the values in place.
    auto [it, added] = shapes.try_emplace(mask);
    Record& record = it->second;
    if (added) {
      for (std::size_t c = 0; c < inputs.size(); ++c)
        if (mask & (1u << c)) record.push_back(kEngineInputs[c], Value(0.0));
    }
    {
      // field walks the record's entries in the same order as the set bits. This requires the
      // record to hold exactly those fields, which the erase below restores.
      std::size_t field = 0;
      for (std::size_t c = 0; c < inputs.size(); ++c) {
        if (!(mask & (1u << c))) continue;
        (record.begin() + static_cast<std::ptrdiff_t>(field))->second = Value(cell[c]);
        ++field;
      }
    }
    engine.update(record, Timestamp{t});
    // A computed true wind is handed back as columns of the apparent-wind record: the next row of
    // this shape must not carry them.
    const auto expected = static_cast<std::size_t>(std::popcount(mask));
    // The engine may append true wind fields. Removing them while the record is larger than
    // popcount(mask) returns it to its first shape; with mask 3 it goes back to 2 fields.
    if (record.size() > expected) {
      for (const char* extra : {"twa", "tws", "twd"})
        if (record.size() > expected) record.erase(extra);
    }

    // Magnetic heading is not fed to the engine; it is kept here only as a fallback for the
    // Heading channel.
    double h = 0;
    if (magnetic.get(row, h)) {
      last_magnetic = h;
      last_magnetic_at = t;
    }

    const performance::PerformanceState& st = engine.state();
    auto put = [&](Channel c, double v) { s[c][k] = v; };
    put(Channel::BoatSpeed, value_or_unknown(st.boat_speed));
    put(Channel::Twa, value_or_unknown(st.twa));
    put(Channel::Tws, value_or_unknown(st.tws));
    put(Channel::Twd, value_or_unknown(st.twd));
    // True heading wins. Otherwise the last magnetic heading is used if at most kMaxHoldUs old;
    // else Heading stays NaN.
    if (st.heading_true) {
      put(Channel::Heading, *st.heading_true);
    } else if (known(last_magnetic) && t - last_magnetic_at <= kMaxHoldUs) {
      put(Channel::Heading, last_magnetic);
    }
    put(Channel::Sog, value_or_unknown(st.sog));
    put(Channel::Cog, value_or_unknown(st.cog));
    put(Channel::Vmg, value_or_unknown(st.vmg));
    put(Channel::TargetSpeed, value_or_unknown(st.target_speed));
    put(Channel::PercentTargetSpeed, value_or_unknown(st.percent_target_speed));
    put(Channel::TargetTwa, value_or_unknown(st.target_twa));
    put(Channel::TargetVmg, value_or_unknown(st.target_vmg));
    put(Channel::PercentTargetVmg, value_or_unknown(st.percent_target_vmg));
    put(Channel::Awa, value_or_unknown(st.awa));
    put(Channel::Aws, value_or_unknown(st.aws));
    put(Channel::Heel, value_or_unknown(st.heel));

  }
  return s;
}

void RaceLoader::finish(RaceAnalysis& a, LoadTimings* timings) const {
  auto started = std::chrono::steady_clock::now();
  RaceSeries& s = a.series;
  const RaceTrack& tr = a.track;
  // The position in force at each row (at most kMaxHoldUs old), and the percent in force at each
  // position.
  std::size_t position = 0;
  // Both time columns ascend, so position only moves forward and the walk is linear. position is
  // the last fix at or before t.
  for (std::size_t k = 0; k < s.size() && !tr.empty(); ++k) {
    const std::int64_t t = s.time[k];
    while (position + 1 < tr.size() && tr.time[position + 1] <= t) ++position;
    // position starts at 0, which can lie after t; rows before the first fix, or more than
    // kMaxHoldUs after a fix, keep NaN.
    if (tr.time[position] <= t && t - tr.time[position] <= kMaxHoldUs) {
      s[Channel::Latitude][k] = tr.latitude[position];
      s[Channel::Longitude][k] = tr.longitude[position];
    }
  }
  // Each position takes the percent in force at its time, or NaN when the row before is older than
  // kMaxHoldUs.
  a.track.percent_target_speed.resize(a.track.size(), kUnknown);
  for (std::size_t i = 0; i < a.track.size(); ++i)
    a.track.percent_target_speed[i] = s.value_at(Channel::PercentTargetSpeed, a.track.time[i], kMaxHoldUs);

  a.has_boat_data = !s.empty();
  a.has_positions = !a.track.empty();
  a.has_wind = s.has_values(Channel::Twa);
  a.has_targets = s.has_values(Channel::TargetSpeed);
  // Wind is reported missing only with boat data, and targets only with wind, so an absent input
  // is not also reported as each missing result.
  if (!a.has_boat_data) a.messages.emplace_back(kNoBoatDataMessage);
  if (!a.has_positions) a.messages.emplace_back(kNoPositionsMessage);
  if (a.has_boat_data && !a.has_wind) a.messages.emplace_back(kNoWindMessage);
  if (a.has_wind && !a.has_targets) a.messages.emplace_back(kNoTargetsMessage);

  // Runs after positions are put on rows; the maneuvers timing covers all of finish().
  a.maneuvers = find_maneuvers(s);
  a.legs = find_legs(s);
  if (timings) timings->maneuvers = seconds_since(started);
}

}  // namespace skv::analysis
