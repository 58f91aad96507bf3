#include "services/app_services.h"

#include <filesystem>
#include <system_error>

#include "acquisition/rmc_position.h"
#include "ais/json_ais_inventory_impl.h"
#include "ballast/json_ballast_inventory_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_impl.h"
#include "core/logging_setup.h"
#include "polar/parquet_polar_data_storage_impl.h"
#include "polar/polar_manager_impl.h"
#include "recording/live_channel.h"
#include "sails/ai_maneuver_predictor_impl.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "services/race_cleanup.h"
#include "services/recording_session_factory.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "traffic/traffic_tracker.h"

namespace skv {
namespace {
bool file_has_content(const std::string& path) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  return regular && std::filesystem::file_size(path, ec) > 0 && !ec;
}
}  // namespace

AppServices::AppServices(const std::string& config_file_path, Options options) : config_file_path_(config_file_path) {
  auto paths = std::make_shared<PathManagerImpl>(config_file_path);
  ServiceSet& s = services_;
  s.paths = paths;
  data_dir_ = paths->get_data_dir();
  // Read on a thread of its own, started first so that it overlaps the rest: only the AIS Manager
  // lists it, and it may be large.
  if (options.tab_services)
    s.ais_inventory = std::make_shared<JsonAISInventoryImpl>(*paths, JsonAISInventoryImpl::Load::InBackground);
  // Creating the stores replays the journals a crash left in every race (boat and position data
  // with the boat store, AIS data with a store made for that alone).
  auto boat_store = std::make_shared<ParquetBoatDataStorageImpl>(*paths);
  s.boat_data_storage = boat_store;
  ParquetAISBoatDataStorageImpl(*paths).close();
  auto polar_store = std::make_shared<ParquetPolarDataStorageImpl>(*paths);
  std::shared_ptr<SailConfigurationManagerImpl> sail_config_manager;
  if (options.sails == SailServices::Always ||
      (options.sails == SailServices::WhenHistoryExists && file_has_content(paths->get_sail_state_file_path()))) {
    auto inventory = std::make_shared<JsonSailInventoryImpl>(*paths);
    sail_config_manager = std::make_shared<SailConfigurationManagerImpl>(inventory, *paths);
    s.sail_inventory = inventory;
    s.sail_config_manager = sail_config_manager;
  }
  s.polar_manager = std::make_shared<PolarManagerImpl>(*paths, boat_store, polar_store, sail_config_manager);
  if (options.tab_services) {
    s.ballast_inventory = std::make_shared<JsonBallastInventoryImpl>(*paths);
    try {
      s.predictor = std::make_shared<AIManeuverPredictorImpl>(*paths);
    } catch (const std::exception& e) {
      // The Sail Manager tab says why when the crew asks for a prediction.
      s.predictor_error = e.what();
      get_logger("services.app_services")->error("Cannot open the maneuver-time predictor: {}", e.what());
    }
    s.race_cleanup = std::make_shared<RaceCleanup>(paths, get_logger("ui.implementations.race_cleanup_ui_impl"));
  }
  s.recording = std::make_shared<RecordingSessionFactory>(
      paths, s.sail_config_manager, options.live ? std::move(options.live) : std::make_shared<LiveChannel>(),
      s.polar_manager);
  if (options.tab_services) {
    auto tracker = std::make_shared<traffic::TrafficTracker>(traffic::TrafficSettings::from_config(paths->config()));
    s.traffic = tracker;
    // Listener threads: the tracker takes each record under its own lock, in microseconds.
    traffic_feed_ = s.recording->live()->subscribe([tracker](const LiveRecord& r) {
      if (r.stream == LiveStream::Ais) tracker->on_ais(r.record);
      else tracker->on_nmea(with_rmc_position(r.record, r.sentence));
    });
  }
}

PathManagerInterface& AppServices::path_manager() const { return *services_.paths; }

// The polar manager reads through the stores and the path manager: it goes first; the path
// manager, which everything else reads, goes last.
AppServices::~AppServices() {
  traffic_feed_.reset();
  ServiceSet& s = services_;
  s.traffic.reset();
  s.recording.reset();
  s.race_cleanup.reset();
  s.predictor.reset();
  s.ais_inventory.reset();
  s.ballast_inventory.reset();
  s.polar_manager.reset();
  s.sail_config_manager.reset();
  s.sail_inventory.reset();
  s.boat_data_storage.reset();
  s.paths.reset();
}

}  // namespace skv
