#pragma once
// The long-lived services of the program as their interfaces: what the composition root
// (AppServices) hands to the tabs and the command-line tools. Any member may be null where the
// program was built without it (a headless polar command, a test); a holder says so when it
// needs the missing one.
//
// Plain data; copied freely. The services keep their own thread rules.

#include <memory>
#include <string>

namespace skv {

class PathManagerInterface;
class BoatDataStorageInterface;
class PolarManagerInterface;
class SailInventoryInterface;
class SailConfigurationManagerInterface;
class AIManeuverPredictorInterface;
class BallastInventoryInterface;
class AISInventoryInterface;
class RaceCleanup;
class RecordingSessionFactory;

struct ServiceSet {
  std::shared_ptr<PathManagerInterface> paths;
  std::shared_ptr<BoatDataStorageInterface> boat_data_storage;
  std::shared_ptr<PolarManagerInterface> polar_manager;
  std::shared_ptr<SailInventoryInterface> sail_inventory;
  std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager;
  std::shared_ptr<AIManeuverPredictorInterface> predictor;
  std::string predictor_error;  // why there is no predictor
  std::shared_ptr<BallastInventoryInterface> ballast_inventory;
  std::shared_ptr<AISInventoryInterface> ais_inventory;
  std::shared_ptr<RaceCleanup> race_cleanup;
  std::shared_ptr<RecordingSessionFactory> recording;
};

}  // namespace skv
