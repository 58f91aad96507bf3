#pragma once
// Learns from the recorded maneuvers how long a sail change takes and predicts the duration of a
// planned one. GUI thread only (training runs synchronously in the button's handler).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/path_manager_interface.h"
#include "sails/sail_interface.h"
#include "sails/sail_inventory_interface.h"

namespace skv {

struct ManeuverTrainingResult {
  bool success = false;
  std::string message;
  // Empty until success; then "mae" (seconds) and "r2", measured on the test part.
  std::map<std::string, double> metrics;
  // Diagnostic text, only after an unexpected failure.
  std::optional<std::string> traceback;
};

struct ManeuverPredictionResult {
  struct Details {
    std::vector<SailInterface*> current_sails;
    std::vector<SailInterface*> target_sails;
    std::vector<SailInterface*> sails_to_install;  // empty until success
    std::vector<SailInterface*> sails_to_remove;   // empty until success
  };
  bool success = false;
  std::string message;  // empty on success
  std::optional<double> prediction;  // seconds
  Details details;
  // Diagnostic text, only after a failure in the prediction itself.
  std::optional<std::string> traceback;
};

class AIManeuverPredictorInterface {
 public:
  virtual ~AIManeuverPredictorInterface() = default;
  // Trains on the maneuver data file named by paths.get_maneuver_data_file_path().
  virtual ManeuverTrainingResult train_model(const PathManagerInterface& paths) = 0;
  virtual ManeuverPredictionResult predict_maneuver_time(const std::vector<SailInterface*>& current_sails,
                                                         const std::vector<SailInterface*>& target_sails,
                                                         const SailInventoryInterface& inventory) = 0;
  virtual std::string get_model_path() const = 0;
  // mae and r2 of the model in memory, else of the model file; nothing without a model.
  virtual std::optional<std::map<std::string, double>> get_model_metrics() = 0;
};

}  // namespace skv
