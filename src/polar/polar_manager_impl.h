#pragma once
// The polar manager over the path manager's polar file, the recorded races of the boat data store
// and the sail-state history of the sail configuration manager.
//
// Threads: builds, imports and exports run on the GUI thread (or one worker at a time); queries
// may come from any thread: the parsed polar is shared behind a mutex and never changed once read.
// The collaborators are shared with the main window; the manager only uses them.

#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>

#include "config/path_manager_interface.h"
#include "polar/polar_builder.h"
#include "polar/polar_file_cache.h"
#include "polar/polar_manager_interface.h"
#include "sails/sail_configuration_manager_interface.h"
#include "storage/boat_data_storage_interface.h"

namespace skv {

class PolarManagerImpl : public PolarManagerInterface {
 public:
  // Resolves the data, Parquet, polar export and boat data folders and the polar file once. A
  // failure is logged as "Error initializing PolarManagerImpl: %s" and leaves them empty.
  explicit PolarManagerImpl(const PathManagerInterface& path_manager,
                            std::shared_ptr<BoatDataStorageInterface> boat_data_storage = nullptr,
                            std::shared_ptr<BoatDataStorageInterface> polar_data_storage = nullptr,
                            std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager = nullptr);

  RecordTable read_sailing_data() override;
  std::optional<std::pair<Timestamp, Timestamp>> get_recorded_time_range() override;
  RecordTable create_polar_data(const RecordTable* df = nullptr, const std::optional<std::string>& file_path = std::nullopt,
                                bool save = true, const Value& start_datetime = Value(),
                                const Value& end_datetime = Value()) override;
  RecordTable read_polar_data(const std::optional<std::string>& file_path = std::nullopt) override;
  std::vector<std::string> get_sail_configurations(const std::optional<std::string>& file_path = std::nullopt) override;
  std::vector<double> get_tws_bins(const std::optional<std::string>& file_path = std::nullopt) override;
  polar::PolarFigure create_polar_plot_figure(const polar::SailSelection& sail_configuration = {},
                                              const std::optional<std::string>& file_path = std::nullopt,
                                              const std::optional<std::vector<double>>& tws_filters = std::nullopt,
                                              const std::map<std::string, std::string>* sail_color_map = nullptr) override;
  bool export_polar_to_excel(const std::vector<std::string>& sail_configurations,
                             const std::optional<std::string>& file_path = std::nullopt,
                             bool only_polar_sheet = false) override;
  bool import_polar_from_excel(const std::string& file_path,
                               const std::vector<std::pair<std::string, std::string>>& sheet_to_sail_mapping,
                               bool replace_existing = true) override;
  RecordTable get_max_bsp_by_tws_twa(const std::optional<std::string>& file_path = std::nullopt) override;
  double calculate_target_speed(double twa, double tws, const std::string& sail_configuration = "default") override;
  std::shared_ptr<const polar::PolarSnapshot> current_polar() override;
  bool export_polar_to_text(const std::string& sail_configuration, const std::string& file_path,
                                    char separator = ';') override;
  bool import_polar_from_text(const std::string& file_path, const std::string& sail_configuration,
                              bool replace_existing = true) override;
  std::string last_import_skipped() const override { return last_import_skipped_; }

  // calculate_target_speed for callers that must tell a speed from "nothing found": nothing when
  // the polar could not be read (polar_read false; the reason is on the console) or holds no
  // cell for the configuration near the wind given.
  std::optional<double> find_target_speed(double twa, double tws, const std::string& sail_configuration,
                                          bool& polar_read) override;

  const std::string& polar_file_path() const { return polar_file_path_; }
  const std::string& polar_export_dir() const { return polar_export_dir_; }
  // Where the last create_polar_data spent its time.
  polar::BuildTimings last_build_timings() const { return last_timings_; }

 private:
  // The recorded rows a build reads (read_sailing_data's, fewer columns, times parsed).
  SourcedRows read_build_rows();
  enum class ReadStatus { Ok, NotFound, Empty, MissingColumns, Failed };
  struct PolarRead {
    std::shared_ptr<const polar::PolarSnapshot> snapshot;  // set when Ok
    ReadStatus status = ReadStatus::Failed;
    std::vector<std::string> missing;  // MissingColumns
  };
  // The file a read starts with: the store's when there is one (a store of another kind cannot be
  // cached: cacheable false), else file_path or the default polar file.
  std::string primary_polar_path(const std::optional<std::string>& file_path, bool& cacheable) const;
  // The polar as read_polar_data defines it, from the cache when the file is unchanged.
  PolarRead read_polar(const std::optional<std::string>& file_path);
  PolarRead read_polar_uncached(const std::optional<std::string>& file_path, const std::string& cached_path,
                                const std::optional<polar::FileIdentity>& identity);
  // Replaces the polar file with the table (through the polar store when there is one).
  bool store_polar(const RecordTable& table, std::string* error);

  std::string data_dir_;
  std::string parquet_dir_;
  std::string polar_export_dir_;
  std::string boat_data_dir_;
  std::string polar_file_path_;
  std::shared_ptr<BoatDataStorageInterface> boat_data_storage_;
  std::shared_ptr<BoatDataStorageInterface> polar_data_storage_;
  std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager_;
  std::shared_ptr<spdlog::logger> logger_;
  polar::PolarFileCache cache_;
  polar::BuildTimings last_timings_;
  std::string last_import_skipped_;
};

}  // namespace skv
