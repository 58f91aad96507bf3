/*
 * Replays a raw log into a race's tables through the same decoder wrappers a live connection uses.
 * import_log first runs every check that can refuse (race name, a counting pass of scan, content,
 * race lock, tables already present), so a refusal comes before any store is created. It then
 * reads the log a second time, turns each dated "$" or "!" entry into an ISO-stamped line and
 * hands it to the NMEA or AIS wrapper, whose parquet stores are closed before the counters are
 * summarized. The RaceLock taken along the way is held until import_log returns.
 */
#include "recording/raw_log_import.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/raw_log_reader.h"
#include "recording/race_lock.h"
#include "recording/recording_wrappers.h"
#include "acquisition/utf8_text.h"
#include "ais/ais_parser_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_interface.h"
#include "performance/performance_engine.h"
#include "performance/performance_settings.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/write_behind_appender.h"

namespace skv {
namespace fs = std::filesystem;

namespace {

// Base names of the tables whose files existing_tables looks for; the AIS one gets the race prefix
// before target_table picks the file.
constexpr const char* kNmeaTable = "nmea_data_parsed";
constexpr const char* kAisTable = "ais_data_parsed";

// False when the suffix is longer than the text, so the compare never starts before index 0; the
// match is case-sensitive.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

RawLogImporter::RawLogImporter(const PathManagerInterface& paths, std::function<void(const std::string&)> console)
    : paths_(paths), console_(std::move(console)) {}

// Removes at most one of each suffix, ".txt" first: "/logs/Regatta_ais.txt" gives "Regatta_ais",
// then "Regatta"; "Regatta.txt" and "Regatta_ais" also give "Regatta".
std::string RawLogImporter::race_name_from_log(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (ends_with(name, ".txt")) name.resize(name.size() - 4);
  if (ends_with(name, "_ais")) name.resize(name.size() - 4);
  return name;
}

bool RawLogImporter::scan(const std::string& path, RawLogScan& out, std::string& error) {
  // Reset first, so a failed scan leaves all counts at zero.
  out = RawLogScan{};
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    error = "no such file: " + path;
    return false;
  }
  if (fs::is_directory(path, ec)) {
    error = path + " is a folder, not a log file";
    return false;
  }
  RawLogReader reader(path);
  if (!reader.is_open()) {
    error = "cannot read " + path + ": " + reader.open_error();
    return false;
  }
  while (auto e = reader.next()) {
    ++out.entries;
    // An entry starting with neither "$" nor "!" is counted only in entries.
    if (!e->message.empty() && e->message[0] == '$') ++out.nmea;
    if (!e->message.empty() && e->message[0] == '!') ++out.ais;
    if (!e->time) ++out.undated;
  }
  out.blocks = reader.blocks();
  out.skipped_lines = reader.skipped_lines();
  return true;
}

// Builds every file an import of this scan could write to, then keeps only those on disk, in that
// order, so the refusal names a boat table before an AIS one.
std::vector<std::string> RawLogImporter::existing_tables(const std::string& race_id, const RawLogScan& scan) const {
  std::vector<std::string> files;
  if (scan.nmea > 0) {
    // The parsed NMEA table is looked for under both the boat and the position data folders.
    for (const std::string& dir : {paths_.get_boat_data_dir(), paths_.get_pos_data_dir()})
      files.push_back((fs::path(dir) / race_id / (std::string(kNmeaTable) + ".parquet")).string());
  }
  if (scan.ais > 0) {
    // One message type of each kind the AIS store files separately: position, metadata, other.
    for (const std::int64_t type : {1, 5, 21}) {
      const std::string table = ParquetAISBoatDataStorageImpl::target_table(type, race_id + "/" + kAisTable);
      files.push_back((fs::path(paths_.get_ais_data_dir()) / (table + ".parquet")).string());
    }
  }
  std::vector<std::string> existing;
  std::error_code ec;
  for (const std::string& f : files) {
    // A table with rows set aside beside it counts as existing even when the table file itself is
    // gone.
    for (const std::string& candidate : {f, WriteBehindAppender::aside_path(f)})
      if (fs::exists(candidate, ec)) existing.push_back(candidate);
  }
  return existing;
}

// Every refusal goes through refuse, which sets the error and returns the partly filled result
// (race_id and scan, when already known).
RawLogImportResult RawLogImporter::import_log(const RawLogImportOptions& options) {
  RawLogImportResult result;
  auto refuse = [&](std::string reason) {
    result.error = std::move(reason);
    return result;
  };

  // The race name becomes folder names: it must not be able to point elsewhere.
  const std::string typed = options.race_name.empty() ? race_name_from_log(options.log_path) : options.race_name;
  // The trimmed name names the tables; the untyped-trimmed form is still checked below, since
  // typed_race_name_problem checks both forms.
  const std::string race = trim_blanks(typed);
  if (race.empty()) {
    return refuse(options.race_name.empty() ? "cannot tell the race from the file name " + options.log_path +
                                                  "; give the race name"
                                            : "the race name is blank");
  }
  if (const auto problem = typed_race_name_problem(typed)) {
    return refuse("invalid race name \"" + printable_race_name(typed) + "\": " + *problem);
  }
  result.race_id = race;

  std::string error;
  if (!scan(options.log_path, result.scan, error)) return refuse(error);
  const RawLogScan& s = result.scan;
  // Zero entries: a file of size 0 (read without error) is called empty; any other file holds text
  // with no entry lines.
  if (s.entries == 0) {
    std::error_code size_ec;
    if (fs::file_size(options.log_path, size_ec) == 0 && !size_ec)
      return refuse(options.log_path + " is empty: the input holds no log entries");
    return refuse(options.log_path + " is not a raw log: it holds no \"HH:MM:SS - \" entries");
  }
  if (s.nmea == 0 && s.ais == 0) {
    return refuse(options.log_path + " is neither an NMEA nor an AIS log: no entry starts with \"$\" or \"!\"");
  }
  // With only some entries undated the import goes on and skips them one by one (skipped_undated).
  if (s.undated == s.entries) {
    return refuse(options.log_path + " has no \"" + RawLogReader::kHeaderPrefix +
                  "\" line with a readable date, so its entries cannot be dated");
  }
  // Another recorder's read-merge-write cycles on the same tables would overwrite these rows.
  RaceLock::Attempt lock = RaceLock::acquire(paths_.get_boat_data_dir(), race);
  // The Attempt stays in scope until return, so the race stays locked through every write below.
  // When the lock cannot be tried at all, the import only warns and goes on unguarded.
  if (lock.busy) {
    return refuse("race \"" + race + "\" is being recorded by another program (pid " +
                  std::to_string(lock.holder_pid) + "). Nothing was started.");
  }
  if (!lock.lock && console_) {
    console_("⚠️ Race \"" + race + "\" cannot be locked against other recorders: " + lock.error);
  }
  // Checked only after the lock is held, so no other recorder can create the tables between this
  // check and the writes.
  if (!options.append) {
    const std::vector<std::string> existing = existing_tables(race, s);
    if (!existing.empty()) {
      result.tables_exist = true;
      return refuse("race " + race + " already has " + existing.front() + "; importing again would duplicate its rows");
    }
  }

  try {
    // Every decoded record is stored, whatever the process-wide data-saving switch says (a
    // recording in this process keeps its own rule).
    auto boat_store = std::make_shared<ParquetBoatDataStorageImpl>(paths_);
    auto ais_store = std::make_shared<ParquetAISBoatDataStorageImpl>(paths_);

    RaceId race_id;
    race_id.set_name(race);
    RecordingCounters nmea_counters, ais_counters;
    // The wrappers echo every message; only what goes wrong is worth passing on here.
    std::function<void(const std::string&)> failures;
    if (console_) {
      failures = [this](const std::string& line) {
        // A prefix test (rfind at position 0): lines starting with "📡 " are dropped and every
        // other line is passed on.
        if (line.rfind("📡 ", 0) != 0) console_(line);
      };
    }
    // A packed entry is decoded as the live connection did (its first sentence); the hint about
    // the receiver's setting means nothing here.
    // The live recording's engine: an apparent-wind log stores the true wind computed from it,
    // the same rows the live recording of the log stores (targets need no polar here).
    performance::PerformanceEngine engine(performance::PerformanceSettings::from_config(paths_.config()), {}, {});
    // No logger here, so the raw log is not written again; SavingRule::Always stores every decoded
    // record. Only the NMEA chain gets the engine.
    WrapperContext nmea_context{failures, nullptr, ChainStores{boat_store.get(), nullptr, SavingRule::Always},
                                &race_id, &nmea_counters, nullptr, false};
    nmea_context.engine = &engine;
    CustomNMEAParser nmea(std::make_shared<NMEA1083ParserImpl>(), std::move(nmea_context), nullptr, nullptr);
    CustomAISParser ais(std::make_shared<AISParserImpl>(),
                        WrapperContext{failures, nullptr, ChainStores{nullptr, ais_store.get(), SavingRule::Always},
                                       &race_id, &ais_counters, nullptr, false});

    // Second pass over the file; the first (scan) only counted.
    RawLogReader reader(options.log_path);
    if (!reader.is_open()) return refuse("cannot read " + options.log_path + ": " + reader.open_error());
    std::string text;
    while (auto e = reader.next()) {
      // As the receiver hands a datagram to its route: by its first character.
      const bool is_nmea = !e->message.empty() && e->message[0] == '$';
      const bool is_ais = !e->message.empty() && e->message[0] == '!';
      // Entries of neither stream are skipped without being counted here.
      if (!is_nmea && !is_ais) continue;
      // Undated entries of either stream are counted here, not in the summary.
      if (!e->time) {
        ++result.skipped_undated;
        continue;
      }
      // Both decoders take datetime_log from an ISO date-time before " - ".
      text = format_iso(*e->time);
      text += " - ";
      // Bytes that are not UTF-8 are dropped from the message rather than dropping the whole
      // entry.
      if (acquisition::is_valid_utf8(e->message)) {
        text += e->message;
      } else {
        text += acquisition::utf8_drop_invalid(e->message);
      }
      if (is_nmea) nmea.handle(text);
      else ais.handle(text);
    }
    // Closing writes out the queued rows, so the counters summarized next include every stored
    // row.
    boat_store->close();
    ais_store->close();

    result.summary = summarize(nmea_counters, ais_counters);
  } catch (const std::exception& e) {
    return refuse(std::string("import failed: ") + e.what());
  }
  // Checked after the stores are closed: the import fails, with the count, when any decoded record
  // was refused.
  if (result.summary.refused > 0) {
    return refuse(std::to_string(result.summary.refused) + " decoded records of " + options.log_path +
                  " were refused by the store");
  }
  result.success = true;
  return result;
}

}  // namespace skv
