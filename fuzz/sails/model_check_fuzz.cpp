// Arbitrary bytes as the XGBoost model embedded in a maneuver-time model file. A model the check
// accepts is handed to XGBoost, exactly as the predictor does, and must load and predict a row
// without crashing, reading outside its arrays or looping: that is what the check promises.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/json_file.h"
#include "sails/xgboost_handles.h"
#include "sails/xgboost_model_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!skv::xgb::check_model_text(text).empty()) return 0;
  static const bool quiet = [] {
    XGBRegisterLogCallback([](const char*) {});
    return true;
  }();
  (void)quiet;
  try {
    skv::xgb::Booster booster;
    booster.set_param("nthread", "1");
    booster.load_json(text);
    const std::size_t features = booster.num_features();
    if (features == 0 || features > 4096) return 0;
    for (const float fill : {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
      const std::vector<float> row(features, fill);
      skv::xgb::DMatrix one(row, 1, features);
      (void)booster.predict(one);
    }
  } catch (const skv::xgb::Error&) {
    // XGBoost's own refusals (an unknown objective, a bad base score) are fine.
  }
  return 0;
}
