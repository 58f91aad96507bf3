/*
 * Runs the two model commands over the maneuver predictor: one trains the model and prints its
 * outcome and metrics, the other prints the metrics of the saved model. Both build a
 * PathManagerImpl from the configuration, turning a thrown exception into a command failure.
 * ServiceLines collects the lines the services print and relays them after the predictor call: to
 * standard output for training, and to standard error for metrics, where standard output carries
 * only the CSV.
 */
#include <map>
#include <memory>
#include <string>

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "config/path_manager_impl.h"
#include "core/value.h"
#include "sails/ai_maneuver_predictor_impl.h"

namespace skv::cli {

namespace {

// Rows come in the fixed order mae, then r2, and only for metrics present; any other key in the
// map is ignored.
void print_metrics(const std::map<std::string, double>& metrics) {
  write_line(stdout, "metric,value");
  for (const char* name : {"mae", "r2"}) {
    const auto it = metrics.find(name);
    if (it != metrics.end()) write_line(stdout, std::string(name) + "," + format_real(it->second));
  }
}

}  // namespace

int run_model_train(const GlobalArgs& g) {
  constexpr const char* kCommand = "model train";
  ServiceLines lines;
  std::unique_ptr<PathManagerImpl> paths;
  try {
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  AIManeuverPredictorImpl predictor(*paths);
  const ManeuverTrainingResult r = predictor.train_model(*paths);
  lines.relay(stdout);
  if (!r.success) {
    // A traceback, when the training gives one, is printed before the failure message.
    if (r.traceback) write_line(stdout, *r.traceback);
    return fail(kCommand, r.message);
  }
  write_line(stdout, r.message);
  print_metrics(r.metrics);
  write_line(stdout, "Model file: " + predictor.get_model_path());
  return kExitOk;
}

int run_model_metrics(const GlobalArgs& g) {
  constexpr const char* kCommand = "model metrics";
  ServiceLines lines;  // standard output is the metrics'
  std::unique_ptr<PathManagerImpl> paths;
  try {
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  AIManeuverPredictorImpl predictor(*paths);
  const auto metrics = predictor.get_model_metrics();
  lines.relay(stderr);
  // A non-empty load error means a model file exists but was refused, which is reported apart from
  // having no model at all.
  if (!metrics) {
    if (!predictor.model_load_error().empty())
      return fail(kCommand, "the model file " + predictor.get_model_path() +
                                " was refused: " + predictor.model_load_error() + " (train the model again)");
    return fail(kCommand, "no trained model in " + predictor.get_model_path() + " (train one first)");
  }
  print_metrics(*metrics);
  return kExitOk;
}

}  // namespace skv::cli
