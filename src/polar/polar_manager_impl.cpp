/*
 * Builds the polar table from the recorded sailing data and saves it through the polar store, or
 * else directly as a Parquet file. Reads, plots, target speeds and exports all go through
 * read_polar. It returns the cached snapshot while the primary file's identity is unchanged;
 * otherwise it reads the store first and then the Parquet file. Each write (a build, an Excel or a
 * text import) clears the cache afterwards, so the next read parses the new file. Most failures
 * end as a console line and an empty, zero or false result.
 */
#include "polar/polar_manager_impl.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/console.h"
#include "core/json_file.h"
#include "core/logging_setup.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_excel_exchange.h"
#include "polar/polar_queries.h"
#include "polar/polar_table.h"
#include "polar/polar_text_exchange.h"
#include "storage/parquet_io.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using namespace skv::polar;

// The table name given to the store on both save and load.
constexpr const char* kPolarTable = "polar_data";
// A twa/tws text is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxPolarTextBytes = 16u << 20;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

PolarManagerImpl::PolarManagerImpl(const PathManagerInterface& path_manager,
                                   std::shared_ptr<BoatDataStorageInterface> boat_data_storage,
                                   std::shared_ptr<BoatDataStorageInterface> polar_data_storage,
                                   std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager)
    : boat_data_storage_(std::move(boat_data_storage)),
      polar_data_storage_(std::move(polar_data_storage)),
      sail_config_manager_(std::move(sail_config_manager)),
      logger_(get_logger("src.utils.implementations.polar_manager_impl")) {
  // If the path manager throws, every path becomes empty. A read without a store then reports the
  // polar file as not found.
  try {
    data_dir_ = path_manager.get_data_dir();
    parquet_dir_ = path_manager.get_parquet_dir();
    polar_export_dir_ = path_manager.get_polar_dir();
    boat_data_dir_ = path_manager.get_boat_data_dir();
    polar_file_path_ = path_manager.get_polar_data_file_path();
  } catch (const std::exception& e) {
    logger_->error("Error initializing PolarManagerImpl: {}", e.what());
    data_dir_.clear();
    parquet_dir_.clear();
    polar_export_dir_.clear();
    boat_data_dir_.clear();
    polar_file_path_.clear();
  }
}

namespace {

// The fallback for a failed load: the four columns with their types but no rows, so callers still
// find the columns they look up.
RecordTable empty_sailing_table() {
  RecordTable empty;
  empty.add_column(Column::from_doubles("twa", {}));
  empty.add_column(Column::from_doubles("tws", {}));
  empty.add_column(Column::from_doubles("boat_speed", {}));
  empty.add_column(Column::from_texts("source_file", {}));
  return empty;
}

}  // namespace

RecordTable PolarManagerImpl::read_sailing_data() {
  if (boat_data_storage_) {
    try {
      auto data = boat_data_storage_->load_all_data_from_directory(boat_data_dir_);
      // An empty result is treated like a failure: a warning and the fallback table.
      if (data && !data->empty()) return std::move(*data);
    } catch (const std::exception& e) {
      logger_->error("Error loading sailing data from storage: {}", e.what());
    }
  }
  logger_->warn("Fail reading boat data. Polar empty.");
  return empty_sailing_table();
}

// Gives the earliest and latest recorded time. It is nullopt without a store, on a load error,
// without the column, or when no value can be read.
std::optional<std::pair<Timestamp, Timestamp>> PolarManagerImpl::get_recorded_time_range() {
  if (!boat_data_storage_) return std::nullopt;
  std::optional<SourcedRows> data;
  try {
    // One column, as times: a long history costs eight bytes a row here, not every column as text.
    ColumnSelection selection;
    selection.columns = {"datetime_log"};
    selection.text_times = {"datetime_log"};
    data = boat_data_storage_->load_sourced_rows(boat_data_dir_, selection);
  } catch (const std::exception& e) {
    logger_->error("Error loading sailing data from storage: {}", e.what());
    return std::nullopt;
  }
  if (!data) return std::nullopt;
  const Column* times = data->table.column("datetime_log");
  if (!times) return std::nullopt;
  std::optional<std::pair<Timestamp, Timestamp>> range;
  const auto take = [&range](Timestamp t) {
    if (!range) {
      range.emplace(t, t);
    } else {
      range->first = std::min(range->first, t);
      range->second = std::max(range->second, t);
    }
  };
  // Nulls, unparseable texts and columns of any other kind add nothing.
  for (std::size_t i = 0; i < times->size(); ++i) {
    if (times->is_null(i)) continue;
    if (times->kind() == ValueKind::Timestamp) {
      take(Timestamp{times->ints()[i]});
    } else if (times->kind() == ValueKind::Text) {
      // A store that could not convert hands the texts back: read them here.
      if (const auto t = parse_iso8601(times->texts()[i])) take(*t);
    }
  }
  return range;
}

SourcedRows PolarManagerImpl::read_build_rows() {
  // What read_sailing_data reads, narrowed to the five recorded columns the build needs, with the
  // times parsed and the status compared as they are read: a history of a million rows then
  // takes a fraction of the memory of the whole table with its texts.
  if (boat_data_storage_) {
    try {
      ColumnSelection selection;
      selection.columns = {"datetime_log", "twa", "tws", "boat_speed", "maneuver_status"};
      selection.text_times = {"datetime_log"};
      // The status is compared with "inactive" while the rows load, instead of keeping the text
      // column.
      selection.text_matches = {{"maneuver_status", "inactive"}};
      auto data = boat_data_storage_->load_sourced_rows(boat_data_dir_, selection);
      if (data && !data->table.empty()) return std::move(*data);
    } catch (const std::exception& e) {
      logger_->error("Error loading sailing data from storage: {}", e.what());
    }
  }
  logger_->warn("Fail reading boat data. Polar empty.");
  return SourcedRows{empty_sailing_table(), {}, false};
}

RecordTable PolarManagerImpl::create_polar_data(const RecordTable* df, const std::optional<std::string>& file_path,
                                                bool save, const Value& start_datetime, const Value& end_datetime) {
  // Reset first, so that an early return does not leave the timings of an earlier build.
  last_timings_ = {};
  auto t0 = std::chrono::steady_clock::now();
  std::optional<SourcedRows> loaded;
  // Without a table from the caller, the rows are loaded here. read_build_rows catches its own
  // load errors, and this try handles anything else it throws.
  if (!df) {
    try {
      loaded = read_build_rows();
    } catch (const std::exception& e) {
      console::print(std::string("Error: ") + e.what());
      return empty_polar_table();
    }
    // df then points into loaded, which lives until this function returns.
    df = &loaded->table;
  }
  last_timings_.read = seconds_since(t0);

  BuildInput in;
  in.data = df;
  if (loaded) {
    // The runs, the converted flag and the loaded table as disposable go in only when the rows
    // were loaded here. A caller's table is passed as data alone.
    if (!loaded->runs.empty()) in.shape.runs = &loaded->runs;
    in.shape.inactive_flags = loaded->converted;
    in.shape.disposable = &loaded->table;
  }
  in.start_datetime = start_datetime;
  in.end_datetime = end_datetime;
  in.logger = logger_;
  in.timings = &last_timings_;
  // The sail history is loaded only if the build asks for it, and is nullopt without a sail
  // configuration manager.
  in.load_sail_history = [this]() -> std::optional<RecordTable> {
    if (!sail_config_manager_) return std::nullopt;
    return sail_config_manager_->load_sail_state_from_parquet();
  };
  RecordTable table = build_polar_table(in);
  // An empty result or save == false returns without writing and leaves the cache as it was.
  if (table.empty() || !save) return table;

  t0 = std::chrono::steady_clock::now();
  try {
    // target decides the directory to create and the file of a direct Parquet write. With a store,
    // the store picks the file, and the message names the default path.
    const std::string target = file_path.value_or(polar_file_path_);
    const fs::path parent = fs::path(target).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    if (polar_data_storage_) {
      // The store prints its own reason; the build's line follows it, so that a caller watching
      // for the build's failure (the command-line tool) sees it whichever way the file is written.
      if (!polar_data_storage_->save_data(table, kPolarTable, "overwrite"))
        console::print("Error saving polar data: the polar store could not write " + polar_file_path_);
    } else {
      std::string error;
      if (!write_parquet(table, target, &error)) console::print("Error saving polar data: " + error);
    }
  } catch (const std::exception& e) {
    console::print(std::string("Error saving polar data: ") + e.what());
  }
  // Cleared even when the write failed, so the next read examines the file again.
  cache_.clear();
  last_timings_.write = seconds_since(t0);
  return table;
}

// Picks the file whose identity keys the cache. Without a store it is file_path or the default.
// With a Parquet store it is that store's file, whatever file_path says. Any other store makes
// reads uncacheable and gives an empty path.
std::string PolarManagerImpl::primary_polar_path(const std::optional<std::string>& file_path, bool& cacheable) const {
  cacheable = true;
  if (!polar_data_storage_) return file_path.value_or(polar_file_path_);
  if (const auto* parquet = dynamic_cast<const ParquetPolarDataStorageImpl*>(polar_data_storage_.get()))
    return parquet->file_path();
  cacheable = false;
  return {};
}

PolarManagerImpl::PolarRead PolarManagerImpl::read_polar(const std::optional<std::string>& file_path) {
  bool cacheable = true;
  const std::string primary = primary_polar_path(file_path, cacheable);
  std::optional<FileIdentity> identity;
  // A missing file gives no identity, so the read goes uncached and nothing is stored.
  if (cacheable && !primary.empty()) {
    identity = file_identity(primary);
    if (identity) {
      if (auto snapshot = cache_.find(primary, *identity)) return {std::move(snapshot), ReadStatus::Ok, {}};
    }
  }
  // An empty cached_path keeps keep() from storing anything.
  return read_polar_uncached(file_path, cacheable ? primary : std::string(), identity);
}

PolarManagerImpl::PolarRead PolarManagerImpl::read_polar_uncached(const std::optional<std::string>& file_path,
                                                                  const std::string& cached_path,
                                                                  const std::optional<FileIdentity>& identity) {
  auto keep = [&](const std::string& from, RecordTable table) {
    // Without an identity the snapshot holds an all-default one and is never stored in the cache.
    auto snapshot = std::make_shared<const PolarSnapshot>(from, identity.value_or(FileIdentity{}), std::move(table));
    // The identity was taken before the read: should the file change meanwhile, the next query
    // sees another identity and reads again.
    if (identity && !cached_path.empty() && from == cached_path) cache_.store(snapshot);
    return PolarRead{snapshot, ReadStatus::Ok, {}};
  };
  try {
    if (polar_data_storage_) {
      try {
        auto table = polar_data_storage_->load_data(kPolarTable);
        // The store's table is used only when it has rows and every required column. Otherwise the
        // read falls through to the Parquet file.
        if (table && !table->empty() && missing_polar_columns(*table).empty()) return keep(cached_path, std::move(*table));
      } catch (const std::exception& e) {
        console::print(std::string("Error loading polar data from storage: ") + e.what());
      }
    }
    const std::string path = file_path.value_or(polar_file_path_);
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
      console::print("Warning: Polar data file not found: " + path);
      return {nullptr, ReadStatus::NotFound, {}};
    }
    std::string error;
    auto table = read_parquet(path, &error);
    if (!table) {
      console::print("Error reading parquet file: " + error);
      return {nullptr, ReadStatus::Failed, {}};
    }
    if (table->empty()) {
      console::print("Warning: Polar data file is empty: " + path);
      return {nullptr, ReadStatus::Empty, {}};
    }
    if (auto missing = missing_polar_columns(*table); !missing.empty()) {
      console::print("Warning: Missing required columns in polar data: " + join(missing, ", "));
      return {nullptr, ReadStatus::MissingColumns, std::move(missing)};
    }
    // With a store, this fallback file read is keyed by an empty path and so never cached. Without
    // one it is cached when path equals the primary path.
    return keep(polar_data_storage_ ? std::string() : path, std::move(*table));
  } catch (const std::exception& e) {
    console::print(std::string("Error in read_polar_data: ") + e.what());
    return {nullptr, ReadStatus::Failed, {}};
  }
}

RecordTable PolarManagerImpl::read_polar_data(const std::optional<std::string>& file_path) {
  const auto r = read_polar(file_path);
  // Any status other than Ok gives the empty polar table, with its columns.
  return r.status == ReadStatus::Ok ? r.snapshot->table() : empty_polar_table();
}

std::vector<std::string> PolarManagerImpl::get_sail_configurations(const std::optional<std::string>& file_path) {
  std::vector<std::string> out;
  const auto r = read_polar(file_path);
  if (r.status == ReadStatus::Ok) {
    const Column& c = *r.snapshot->table().column(kSailConfiguration);
    std::set<std::string> seen;
    // Configurations come in first-seen order with duplicates dropped. If none is found, the
    // default configuration is the only entry.
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c.is_null(i)) continue;
      std::string name = c.kind() == ValueKind::Text ? c.texts()[i] : c.get(i).to_string();
      if (seen.insert(name).second) out.push_back(std::move(name));
    }
  }
  if (out.empty()) out.emplace_back(kDefaultConfiguration);
  return out;
}

std::vector<double> PolarManagerImpl::get_tws_bins(const std::optional<std::string>& file_path) {
  try {
    const auto r = read_polar(file_path);
    if (r.status != ReadStatus::Ok) {
      // Printed for every status other than Ok, whatever the cause.
      console::print("No TWS_bin column found in polar data or data is empty");
      return {};
    }
    const Column& c = *r.snapshot->table().column(kTwsBin);
    std::set<double> bins;
    for (std::size_t i = 0; i < c.size(); ++i) {
      double v = 0;
      // NaNs are dropped and -0.0 becomes 0; the set gives ascending, distinct bins.
      if (c.get_double(i, v) && !std::isnan(v)) bins.insert(v + 0.0);
    }
    return {bins.begin(), bins.end()};
  } catch (const std::exception& e) {
    console::print(std::string("Error in get_tws_bins: ") + e.what());
    return {};
  }
}

PolarFigure PolarManagerImpl::create_polar_plot_figure(const SailSelection& sail_configuration,
                                                       const std::optional<std::string>& file_path,
                                                       const std::optional<std::vector<double>>& tws_filters,
                                                       const std::map<std::string, std::string>* sail_color_map) {
  try {
    const auto r = read_polar(file_path);
    PolarFigure fig;
    switch (r.status) {
      // The pivot is built at the first plot of a snapshot and reused by later plots of the same
      // file.
      case ReadStatus::Ok: return r.snapshot->figure_pivot().figure(sail_configuration, tws_filters, sail_color_map);
      case ReadStatus::NotFound: fig.title = "Polar Diagram - No Data File Available"; break;
      case ReadStatus::MissingColumns: fig.title = "Polar Diagram - Missing Columns: " + join(r.missing, ", "); break;
      case ReadStatus::Empty:
      case ReadStatus::Failed: fig.title = "Polar Diagram - No Data Available"; break;
    }
    return fig;
  } catch (const std::exception& e) {
    PolarFigure fig;
    fig.title = std::string("Polar Diagram - Error: ") + e.what();
    return fig;
  }
}

bool PolarManagerImpl::export_polar_to_excel(const std::vector<std::string>& sail_configurations,
                                             const std::optional<std::string>& file_path, bool only_polar_sheet) {
  // Export always reads the default polar. If nothing is readable, the empty polar table goes to
  // export_polar_workbook, which decides what to do.
  const auto r = read_polar(std::nullopt);
  const RecordTable polar = r.status == ReadStatus::Ok ? r.snapshot->table() : empty_polar_table();
  return export_polar_workbook(polar, sail_configurations, file_path, polar_export_dir_, only_polar_sheet);
}

bool PolarManagerImpl::store_polar(const RecordTable& table, std::string* error) {
  bool ok = false;
  if (polar_data_storage_) {
    ok = polar_data_storage_->save_data(table, kPolarTable, "overwrite");
    if (!ok && error) *error = "the polar store could not write " + polar_file_path_;
  } else {
    std::error_code ec;
    const fs::path parent = fs::path(polar_file_path_).parent_path();
    // A failure to create the directory is ignored here; write_parquet then reports its own error.
    if (!parent.empty()) fs::create_directories(parent, ec);
    ok = write_parquet(table, polar_file_path_, error);
  }
  cache_.clear();
  return ok;
}

bool PolarManagerImpl::import_polar_from_excel(const std::string& file_path,
                                               const std::vector<std::pair<std::string, std::string>>& sheet_to_sail_mapping,
                                               bool replace_existing) {
  // Cleared first, so that a failed import leaves no summary from an earlier one.
  last_import_skipped_.clear();
  try {
    SkippedCells skipped;
    auto merged = import_polar_workbook(file_path, sheet_to_sail_mapping, replace_existing,
                                        [this] { return read_polar_data(); }, &skipped);
    if (!merged) return false;
    std::string error;
    if (!store_polar(*merged, &error)) {
      console::print("Error saving imported polar data: " + error);
      return false;
    }
    console::print("Successfully imported polar data from Excel.");
    // The summary is kept for callers only after a successful store.
    last_import_skipped_ = skipped.describe();
    if (!last_import_skipped_.empty()) console::print("In all, " + last_import_skipped_ + ".");
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error importing polar data: ") + e.what());
    return false;
  }
}

RecordTable PolarManagerImpl::get_max_bsp_by_tws_twa(const std::optional<std::string>& file_path) {
  try {
    const auto r = read_polar(file_path);
    if (r.status != ReadStatus::Ok) {
      console::print("Polar data is empty or missing required columns");
      return empty_polar_table();
    }
    return max_bsp_table(r.snapshot->table());
  } catch (const std::exception& e) {
    console::print(std::string("Error in get_max_bsp_by_tws_twa: ") + e.what());
    return empty_polar_table();
  }
}

double PolarManagerImpl::calculate_target_speed(double twa, double tws, const std::string& sail_configuration) {
  try {
    const auto r = read_polar(std::nullopt);
    // 0.0 stands both for no polar and for an error. find_target_speed tells these apart with
    // polar_read and nullopt.
    if (r.status != ReadStatus::Ok) return 0.0;
    return r.snapshot->index().target_speed(twa, tws, sail_configuration);
  } catch (const std::exception&) {
    return 0.0;
  }
}

std::shared_ptr<const polar::PolarSnapshot> PolarManagerImpl::current_polar() {
  try {
    // Asked about once a second while the boat sails: a boat without a polar yet must not fill
    // the console with "file not found" lines.
    bool cacheable = true;
    const std::string primary = primary_polar_path(std::nullopt, cacheable);
    std::error_code ec;
    // When no file exists at the primary or the default path, this returns null without reading or
    // printing. An uncacheable store skips the check and always reads.
    if (cacheable && !fs::exists(primary, ec) && !fs::exists(polar_file_path_, ec)) return nullptr;
    const auto r = read_polar(std::nullopt);
    return r.status == ReadStatus::Ok ? r.snapshot : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<double> PolarManagerImpl::find_target_speed(double twa, double tws, const std::string& sail_configuration,
                                                          bool& polar_read) {
  polar_read = false;
  try {
    const auto r = read_polar(std::nullopt);
    if (r.status != ReadStatus::Ok) return std::nullopt;
    // Set once a polar is available, even if the index then finds no speed.
    polar_read = true;
    return r.snapshot->index().find_target_speed(twa, tws, sail_configuration);
  } catch (const std::exception& e) {
    console::print(std::string("Error in calculate_target_speed: ") + e.what());
    return std::nullopt;
  }
}

bool PolarManagerImpl::export_polar_to_text(const std::string& sail_configuration, const std::string& file_path,
                                            char separator) {
  try {
    const auto r = read_polar(std::nullopt);
    if (r.status != ReadStatus::Ok) {
      console::print("Error: No polar data available");
      return false;
    }
    const std::string text = format_polar_text(r.snapshot->table(), sail_configuration, separator);
    // An empty text means the configuration has no rows in the polar.
    if (text.empty()) {
      console::print("Error: Sail configuration '" + sail_configuration + "' not found in polar data");
      return false;
    }
    const fs::path parent = fs::path(file_path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    write_file_atomic(file_path, text);
    console::print("Successfully exported polar data to " + file_path);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error exporting polar to text: ") + e.what());
    return false;
  }
}

bool PolarManagerImpl::import_polar_from_text(const std::string& file_path, const std::string& sail_configuration,
                                              bool replace_existing) {
  last_import_skipped_.clear();
  try {
    std::error_code ec;
    if (!fs::is_regular_file(file_path, ec)) {
      console::print("Error: Polar text file not found: " + file_path);
      return false;
    }
    // The size is checked before reading. An oversized file throws, and the catch below prints it
    // as an import error.
    if (fs::file_size(file_path) > kMaxPolarTextBytes) throw std::runtime_error("the file is too large for a polar table");
    std::ifstream in(file_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Reaching the end of the file is expected; any other stream failure throws.
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + file_path);
    SkippedCells skipped;
    const RecordTable rows = parse_polar_text(ss.str(), sail_configuration, &skipped);
    if (rows.empty()) {
      console::print("Error: No valid data to import." +
                     (skipped.total() > 0 ? " " + skipped.describe() + "." : std::string()));
      return false;
    }
    // The new rows are joined to the current polar (the empty table when none is readable)
    // according to replace_existing.
    const RecordTable merged = merge_imported_rows(read_polar_data(), rows, replace_existing);
    std::string error;
    if (!store_polar(merged, &error)) {
      console::print("Error saving imported polar data: " + error);
      return false;
    }
    console::print("Successfully imported polar data from " + file_path + ".");
    last_import_skipped_ = skipped.describe();
    if (!last_import_skipped_.empty()) console::print("Warning: " + last_import_skipped_ + ".");
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error importing polar text: ") + e.what());
    return false;
  }
}

}  // namespace skv
