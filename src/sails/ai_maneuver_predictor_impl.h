#pragma once
// The maneuver-time predictor: gradient-boosted trees (XGBoost) that never predict a shorter
// time when one more sail is taken down or hoisted.
//
// Model file: data/models/maneuver_prediction_model.pkl. Despite its historical name it is not a
// pickle and nothing in it is ever executed: it is a JSON document
//   {"format": "skelvane.maneuver_time_model", "format_version": 1,
//    "feature_names": [...], "metrics": {"mae": m, "r2": r},
//    "regressor": {"library": "xgboost", "encoding": "xgboost-json", "model": "<XGBoost JSON>"}}
// read with a plain JSON parser and handed to XGBoost's own model loader. Anything else in the
// file (a pickle, random bytes, another document) is rejected as "no model".
//
// GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sails/ai_maneuver_predictor_interface.h"

namespace skv {

namespace xgb {
class Booster;
}

class AIManeuverPredictorImpl : public AIManeuverPredictorInterface {
 public:
  // Resolves the model folder and file, tries to load the file (silently leaving no model on any
  // failure) and creates the folder when missing.
  explicit AIManeuverPredictorImpl(const PathManagerInterface& paths);
  ~AIManeuverPredictorImpl() override;

  ManeuverTrainingResult train_model(const PathManagerInterface& paths) override;
  ManeuverPredictionResult predict_maneuver_time(const std::vector<SailInterface*>& current_sails,
                                                 const std::vector<SailInterface*>& target_sails,
                                                 const SailInventoryInterface& inventory) override;
  std::string get_model_path() const override { return model_path_; }
  std::optional<std::map<std::string, double>> get_model_metrics() override;

  // Why the model file was refused at the last attempt to load it; empty when it loaded or
  // when there is no file.
  const std::string& model_load_error() const { return load_error_; }

  // The model in memory, for inspection: feature names in order, and XGBoost's JSON model text.
  bool has_model() const { return model_ != nullptr; }
  std::vector<std::string> feature_names() const;
  std::string model_json() const;
  // The regressor's prediction for one row of features in feature_names() order. Throws
  // std::runtime_error without a model or with a row of the wrong length.
  double predict_feature_row(const std::vector<double>& features) const;

  struct ModelData;

 private:
  bool load_model();

  std::string model_dir_;
  std::string model_path_;
  std::unique_ptr<ModelData> model_;
  std::string load_error_;
};

// The deterministic seeded split: a permutation of 0..n-1 from a 64-bit Mersenne Twister seeded
// with seed (unbiased Fisher-Yates); its first n_test indices are the test part, the rest the
// training part.
struct TrainTestSplit {
  std::vector<std::size_t> train;
  std::vector<std::size_t> test;
};
TrainTestSplit seeded_train_test_split(std::size_t n, std::size_t n_test, std::uint64_t seed);
// 30 % of n rounded up, in exact integer arithmetic (5 rows give 2).
inline std::size_t test_part_size(std::size_t n) { return (3 * n + 9) / 10; }

// Mean absolute error and coefficient of determination. R² of a constant truth is 1.0 for a
// perfect prediction and 0.0 otherwise (instead of a division by zero).
double mean_absolute_error(const std::vector<double>& truth, const std::vector<double>& predicted);
double r2_score(const std::vector<double>& truth, const std::vector<double>& predicted);

}  // namespace skv
