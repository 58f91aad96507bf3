#include "sails/ai_maneuver_predictor_impl.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/json_file.h"
#include "core/logging_setup.h"
#include "core/record.h"
#include "sails/sail_impl.h"
#include "sails/xgboost_handles.h"
#include "sails/xgboost_model_check.h"
#include "storage/parquet_io.h"

namespace skv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoggerName = "utils.implementations.ai_maneuver_predictor_impl";
constexpr const char* kFormatTag = "skelvane.maneuver_time_model";
constexpr int kFormatVersion = 1;
// A trained model (100 trees of depth 6 at most) weighs 90 to 400 KB whatever the number of
// sails and maneuvers; 16 MB leaves a margin of forty while a file of hundreds of megabytes,
// which would take half a minute and gigabytes to read at every start, is refused unread.
constexpr std::uintmax_t kMaxModelFileBytes = 16u * 1024u * 1024u;

constexpr std::size_t kMinimumRows = 5;
constexpr std::uint64_t kSplitSeed = 101;
constexpr int kBoostingRounds = 100;
constexpr const char* kRegressorSeed = "42";
// A maneuver table has tens to hundreds of rows: one thread trains it in well under a second,
// while a thread pool spinning on a busy two-core laptop made the same training 30 times slower.
// The thread count is a run-time setting only; it does not change the trained model.
constexpr const char* kThreads = "1";

constexpr const char* kNotFound =
    "Maneuver data file not found. Please record maneuvers before training the model.";
constexpr const char* kTooFewRows =
    "Not enough data to train the AI. You need at least five maneuver recordings, then try again.";
constexpr const char* kSplitEmpty = "Not enough data to train the AI. Add more maneuver examples and try again.";
constexpr const char* kUnusable = "Unable to train the model with the current data. Please check your data and try again.";
constexpr const char* kGeneric = "An error occurred while training the model. Please try again later.";
constexpr const char* kTrained = "Model trained and saved successfully!";
constexpr const char* kNoModel = "Error: Model not loaded. Please train the model first.";

const std::set<std::string> kNonFeatureColumns{"maneuver_start_time", "maneuver_end_time", "maneuver_duration_seconds"};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool is_flag_feature(const std::string& name) { return contains(name, "remove_") || contains(name, "install_"); }

// voiles_total: the flags of the row summed, a column holding both texts counting twice.
double sail_total(const std::vector<std::string>& names, const std::vector<float>& row) {
  double removed = 0.0, installed = 0.0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (contains(names[i], "remove_")) removed += row[i];
    if (contains(names[i], "install_")) installed += row[i];
  }
  return removed + installed;
}

// Data the regressor cannot use: reported with the fixed "unable to train" message.
struct UnusableData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string trace(const char* where, const std::string& error) {
  return std::string("AIManeuverPredictorImpl::") + where + ": " + error;
}

std::string format_names(const std::vector<std::string>& names) {
  std::string s = "[";
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", '" : "'") + names[i] + "'";
  return s + "]";
}

}  // namespace

// --------------------------------------------------------------------------------------------
// XGBoost log routing

namespace xgb {
void route_log_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    XGBRegisterLogCallback([](const char* msg) { get_logger(kLoggerName)->info("XGBoost: {}", msg ? msg : ""); });
  });
}
}  // namespace xgb

// --------------------------------------------------------------------------------------------
// Split and metrics

TrainTestSplit seeded_train_test_split(std::size_t n, std::size_t n_test, std::uint64_t seed) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // mt19937_64's output sequence is fixed by the C++ standard (distributions are not), and the
  // draw below is unbiased rejection sampling, so a seed gives the same split everywhere.
  std::mt19937_64 rng(seed);
  for (std::size_t i = n; i > 1; --i) {
    const std::uint64_t bound = i;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
    std::uint64_t r;
    do r = rng();
    while (r >= limit);
    std::swap(order[i - 1], order[static_cast<std::size_t>(r % bound)]);
  }
  n_test = std::min(n_test, n);
  TrainTestSplit s;
  s.test.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n_test));
  s.train.assign(order.begin() + static_cast<std::ptrdiff_t>(n_test), order.end());
  return s;
}

double mean_absolute_error(const std::vector<double>& truth, const std::vector<double>& predicted) {
  if (truth.empty() || truth.size() != predicted.size()) throw std::invalid_argument("mean_absolute_error: sizes differ or are zero");
  double sum = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i) sum += std::fabs(truth[i] - predicted[i]);
  return sum / static_cast<double>(truth.size());
}

double r2_score(const std::vector<double>& truth, const std::vector<double>& predicted) {
  if (truth.empty() || truth.size() != predicted.size()) throw std::invalid_argument("r2_score: sizes differ or are zero");
  double mean = 0.0;
  for (double v : truth) mean += v;
  mean /= static_cast<double>(truth.size());
  double ss_res = 0.0, ss_tot = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    ss_res += (truth[i] - predicted[i]) * (truth[i] - predicted[i]);
    ss_tot += (truth[i] - mean) * (truth[i] - mean);
  }
  if (ss_tot == 0.0) return ss_res == 0.0 ? 1.0 : 0.0;
  return 1.0 - ss_res / ss_tot;
}

// --------------------------------------------------------------------------------------------
// Model data

struct AIManeuverPredictorImpl::ModelData {
  std::unique_ptr<xgb::Booster> booster;
  std::string model_json;  // XGBoost's JSON model text, as stored in the file
  std::vector<std::string> feature_names;
  double mae = 0.0;
  double r2 = 0.0;

  std::map<std::string, double> metrics() const { return {{"mae", mae}, {"r2", r2}}; }

  Json to_document() const {
    Json doc = Json::object();
    doc["format"] = kFormatTag;
    doc["format_version"] = kFormatVersion;
    doc["feature_names"] = feature_names;
    doc["metrics"] = Json{{"mae", mae}, {"r2", r2}};
    doc["regressor"] = Json{{"library", "xgboost"}, {"encoding", "xgboost-json"}, {"model", model_json}};
    return doc;
  }

  // Reads only plain data: a JSON document checked field by field, then XGBoost's own model
  // loader on the embedded model text. Throws on anything unexpected.
  static std::unique_ptr<ModelData> from_document(const Json& doc) {
    if (!doc.is_object() || doc.value("format", Json()) != kFormatTag)
      throw std::runtime_error("not a maneuver-time model document");
    if (doc.value("format_version", Json()) != kFormatVersion) throw std::runtime_error("unsupported model format version");
    auto m = std::make_unique<ModelData>();
    const Json& names = doc.at("feature_names");
    if (!names.is_array() || names.empty()) throw std::runtime_error("feature_names must be a non-empty array");
    for (const Json& n : names) {
      if (!n.is_string()) throw std::runtime_error("feature_names must hold strings");
      m->feature_names.push_back(n.get<std::string>());
    }
    const Json& metrics = doc.at("metrics");
    if (!metrics.is_object() || !metrics.at("mae").is_number() || !metrics.at("r2").is_number())
      throw std::runtime_error("metrics must hold mae and r2");
    m->mae = metrics.at("mae").get<double>();
    m->r2 = metrics.at("r2").get<double>();
    const Json& reg = doc.at("regressor");
    if (!reg.is_object() || reg.value("library", Json()) != "xgboost" || reg.value("encoding", Json()) != "xgboost-json" ||
        !reg.at("model").is_string())
      throw std::runtime_error("the regressor is not an XGBoost JSON model");
    m->model_json = reg.at("model").get<std::string>();
    // XGBoost's loader is handed JSON only, and only trees that stay inside their arrays: it
    // trusts the indices it reads.
    // Nesting first: XGBoost's own JSON reader recurses once per level, as does a copy of the
    // parsed text, and a model nested thousands deep would overflow the stack at every start.
    if (json_nesting_depth(m->model_json) > kMaxJsonDepth)
      throw std::runtime_error("the embedded model is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    if (!Json::accept(m->model_json)) throw std::runtime_error("the embedded model is not JSON");
    if (const std::string why = xgb::check_model_text(m->model_json); !why.empty())
      throw std::runtime_error("the embedded model is unsafe to load: " + why);
    m->booster = std::make_unique<xgb::Booster>();
    m->booster->set_param("nthread", kThreads);
    m->booster->load_json(m->model_json);
    if (m->booster->num_features() != m->feature_names.size())
      throw std::runtime_error("the regressor's feature count does not match feature_names");
    return m;
  }
};

// --------------------------------------------------------------------------------------------

AIManeuverPredictorImpl::AIManeuverPredictorImpl(const PathManagerInterface& paths)
    : model_dir_(paths.get_models_dir()), model_path_(paths.get_model_file_path()) {
  xgb::route_log_messages();
  load_model();
  std::error_code ec;
  fs::create_directories(model_dir_, ec);
}

AIManeuverPredictorImpl::~AIManeuverPredictorImpl() = default;

bool AIManeuverPredictorImpl::load_model() {
  load_error_.clear();
  try {
    std::error_code ec;
    if (!fs::is_regular_file(model_path_, ec)) return false;  // no model: not a refusal
    const auto size = fs::file_size(model_path_, ec);
    if (ec) throw std::runtime_error("cannot read its size: " + ec.message());
    if (size > kMaxModelFileBytes) {
      throw std::runtime_error("the file is too large for a model (" + std::to_string(size) +
                               " bytes; a model weighs well under " +
                               std::to_string(kMaxModelFileBytes / (1024u * 1024u)) + " MB)");
    }
    model_ = ModelData::from_document(read_json_file(model_path_));
    return true;
  } catch (const std::exception& e) {
    // The file exists but cannot serve: logged as a warning (a prediction only reports "not
    // loaded"), and kept for model_load_error(). Not on the console: every use retries the load,
    // and the command line says why once, in its own error.
    get_logger(kLoggerName)->warn("Model file {} not loaded: {}", model_path_, e.what());
    load_error_ = e.what();
    model_.reset();
    return false;
  }
}

std::optional<std::map<std::string, double>> AIManeuverPredictorImpl::get_model_metrics() {
  if (!model_ && !load_model()) return std::nullopt;
  return model_->metrics();
}

std::vector<std::string> AIManeuverPredictorImpl::feature_names() const {
  return model_ ? model_->feature_names : std::vector<std::string>{};
}

std::string AIManeuverPredictorImpl::model_json() const { return model_ ? model_->model_json : std::string(); }

double AIManeuverPredictorImpl::predict_feature_row(const std::vector<double>& features) const {
  if (!model_) throw std::runtime_error("no model loaded");
  if (features.size() != model_->feature_names.size())
    throw std::runtime_error("expected " + std::to_string(model_->feature_names.size()) + " features, got " +
                             std::to_string(features.size()));
  const std::vector<float> row(features.begin(), features.end());
  xgb::DMatrix one(row, 1, row.size());
  const std::vector<double> out = model_->booster->predict(one);
  if (out.size() != 1) throw std::runtime_error("the regressor returned no prediction");
  return out[0];
}

// --------------------------------------------------------------------------------------------
// Training steps

namespace {

// The maneuver data as recorded; nothing when no maneuver was ever recorded. Throws when the
// file is there but cannot be read.
std::optional<RecordTable> read_maneuver_data(const std::string& data_file) {
  std::error_code ec;
  if (!fs::exists(data_file, ec)) return std::nullopt;
  std::string read_error;
  std::optional<RecordTable> table = read_parquet(data_file, &read_error);
  if (!table) throw std::runtime_error("cannot read " + data_file + ": " + read_error);
  return table;
}

// Rows with a missing value anywhere (a sail that did not exist yet, or was renamed since) are
// left out.
RecordTable complete_rows(const RecordTable& table) {
  std::vector<std::size_t> complete;
  for (std::size_t r = 0; r < table.num_rows(); ++r) {
    bool ok = true;
    for (const Column& c : table.columns())
      if (c.is_null(r)) {
        ok = false;
        break;
      }
    if (ok) complete.push_back(r);
  }
  return table.take(complete);
}

// What the regressor learns from: per maneuver the flag columns in stored order and
// voiles_total, and the duration in seconds.
struct TrainingData {
  std::vector<std::string> names;  // feature names, voiles_total last
  std::vector<float> x;            // row-major, names.size() values per row
  std::vector<double> y;

  std::size_t rows() const { return y.size(); }
  std::size_t width() const { return names.size(); }
};

// Throws UnusableData for a feature or target the regressor cannot take (text, not finite).
TrainingData training_data(const RecordTable& data) {
  const std::size_t n = data.num_rows();
  const Column* target = data.column("maneuver_duration_seconds");
  if (target == nullptr) throw std::runtime_error("the maneuver data have no column 'maneuver_duration_seconds'");

  TrainingData d;
  std::vector<const Column*> feature_cols;
  for (const Column& c : data.columns()) {
    if (kNonFeatureColumns.count(c.name())) continue;
    if (c.kind() != ValueKind::Bool && c.kind() != ValueKind::Int && c.kind() != ValueKind::Double)
      throw UnusableData("feature column '" + c.name() + "' is not numeric (" + value_kind_name(c.kind()) + ")");
    feature_cols.push_back(&c);
    d.names.push_back(c.name());
  }
  const std::vector<std::string> flag_names = d.names;
  d.names.push_back("voiles_total");
  const std::size_t k = d.names.size();

  d.x.resize(n * k);
  d.y.resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    std::vector<float> row(k - 1);
    for (std::size_t j = 0; j + 1 < k; ++j) {
      double v = 0.0;
      feature_cols[j]->get_double(r, v);
      if (!std::isfinite(v)) throw UnusableData("feature '" + d.names[j] + "' holds a value that is not finite");
      row[j] = static_cast<float>(v);
    }
    for (std::size_t j = 0; j + 1 < k; ++j) d.x[r * k + j] = row[j];
    d.x[r * k + k - 1] = static_cast<float>(sail_total(flag_names, row));
    if (!target->get_double(r, d.y[r]))
      throw UnusableData(std::string("the target column is not numeric (") + value_kind_name(target->kind()) + ")");
    if (!std::isfinite(d.y[r])) throw UnusableData("the target holds a value that is not finite");
  }
  return d;
}

// XGBoost's monotone constraints: one more sail taken down or hoisted never shortens the
// predicted time; the other features are free.
std::string monotone_constraints(const std::vector<std::string>& names) {
  std::string constraints = "(";
  for (std::size_t j = 0; j < names.size(); ++j)
    constraints += std::string(j ? "," : "") + (is_flag_feature(names[j]) ? "1" : "0");
  return constraints + ")";
}

// The rows of one part of the split, as XGBoost takes them.
struct TrainingPart {
  std::vector<float> x;
  std::vector<float> labels;
  std::vector<double> truth;
  std::size_t rows = 0;
};

TrainingPart take_part(const TrainingData& d, const std::vector<std::size_t>& rows) {
  const std::size_t k = d.width();
  TrainingPart part;
  part.rows = rows.size();
  for (std::size_t r : rows) {
    part.x.insert(part.x.end(), d.x.begin() + static_cast<std::ptrdiff_t>(r * k),
                  d.x.begin() + static_cast<std::ptrdiff_t>((r + 1) * k));
    part.labels.push_back(static_cast<float>(d.y[r]));
    part.truth.push_back(d.y[r]);
  }
  return part;
}

// Trains on the training part and scores on the test part. What XGBoost refuses is the data's
// fault (a degenerate table), reported as unusable data.
std::unique_ptr<AIManeuverPredictorImpl::ModelData> fit_and_score(const TrainingData& d, const TrainTestSplit& split) {
  const TrainingPart train_part = take_part(d, split.train);
  const TrainingPart test_part = take_part(d, split.test);
  auto model = std::make_unique<AIManeuverPredictorImpl::ModelData>();
  std::vector<double> predicted;
  try {
    xgb::DMatrix train(train_part.x, train_part.rows, d.width());
    train.set_labels(train_part.labels);
    model->booster = std::make_unique<xgb::Booster>(train);
    model->booster->set_param("nthread", kThreads);
    model->booster->set_param("objective", "reg:squarederror");
    model->booster->set_param("seed", kRegressorSeed);
    model->booster->set_param("monotone_constraints", monotone_constraints(d.names));
    for (int i = 0; i < kBoostingRounds; ++i) model->booster->update(i, train);
    xgb::DMatrix test(test_part.x, test_part.rows, d.width());
    predicted = model->booster->predict(test);
    model->model_json = model->booster->save_json();
  } catch (const xgb::Error& e) {
    throw UnusableData(e.what());
  }
  model->feature_names = d.names;
  model->mae = mean_absolute_error(test_part.truth, predicted);
  model->r2 = r2_score(test_part.truth, predicted);
  return model;
}

}  // namespace

ManeuverTrainingResult AIManeuverPredictorImpl::train_model(const PathManagerInterface& paths) {
  ManeuverTrainingResult result;
  const auto log = get_logger(kLoggerName);
  try {
    const std::optional<RecordTable> recorded = read_maneuver_data(paths.get_maneuver_data_file_path());
    if (!recorded) {
      result.message = kNotFound;
      return result;
    }
    const RecordTable data = complete_rows(*recorded);
    if (data.num_rows() < kMinimumRows) {
      result.message = kTooFewRows;
      return result;
    }
    const TrainingData training = training_data(data);
    const TrainTestSplit split = seeded_train_test_split(training.rows(), test_part_size(training.rows()), kSplitSeed);
    if (split.train.empty() || split.test.empty()) {
      result.message = kSplitEmpty;
      return result;
    }
    std::unique_ptr<ModelData> model = fit_and_score(training, split);

    // Written through a temporary file; the model in memory is replaced only once the file is
    // whole, so a failed save leaves the earlier model both in memory and on disk.
    fs::create_directories(model_dir_);
    write_file_atomic(model_path_, dump_json(model->to_document()));
    result.metrics = model->metrics();
    model_ = std::move(model);
    result.success = true;
    result.message = kTrained;
    log->info("Maneuver model trained on {} rows ({} test): MAE {:.3f} s, R2 {:.3f}", training.rows(),
              split.test.size(), result.metrics["mae"], result.metrics["r2"]);
    return result;
  } catch (const UnusableData& e) {
    log->warn("Maneuver model not trained: {}", e.what());
    result = {};
    result.message = kUnusable;
    return result;
  } catch (const std::exception& e) {
    log->error("Maneuver model training failed: {}", e.what());
    result = {};
    result.message = kGeneric;
    result.traceback = trace("train_model", e.what());
    return result;
  }
}

ManeuverPredictionResult AIManeuverPredictorImpl::predict_maneuver_time(const std::vector<SailInterface*>& current_sails,
                                                                        const std::vector<SailInterface*>& target_sails,
                                                                        const SailInventoryInterface& inventory) {
  ManeuverPredictionResult result;
  result.details.current_sails = current_sails;
  result.details.target_sails = target_sails;
  if (!model_ && !load_model()) {
    result.message = kNoModel;
    return result;
  }
  try {
    std::set<std::string> current_ids, target_ids;
    for (const SailInterface* s : current_sails)
      if (s) current_ids.insert(s->id());
    for (const SailInterface* s : target_sails)
      if (s) target_ids.insert(s->id());
    std::set<std::string> to_install, to_remove;
    for (const std::string& id : target_ids)
      if (!current_ids.count(id)) to_install.insert(id);
    for (const std::string& id : current_ids)
      if (!target_ids.count(id)) to_remove.insert(id);

    Record row;
    for (const SailInterface* s : inventory.get_all_sails()) {
      const std::string safe = sail_safe_name(s->name());
      row.set("remove_" + safe, to_remove.count(s->id()) ? 1.0 : 0.0);
      row.set("install_" + safe, to_install.count(s->id()) ? 1.0 : 0.0);
    }
    std::vector<std::string> names = row.column_names();
    std::vector<float> values;
    for (const auto& [name, v] : row) values.push_back(static_cast<float>(v.as_double()));
    values.push_back(static_cast<float>(sail_total(names, values)));
    names.push_back("voiles_total");

    if (names != model_->feature_names)
      throw std::runtime_error("feature_names mismatch: the model expects " + format_names(model_->feature_names) +
                               " but the inventory gives " + format_names(names) +
                               "; train the model again after changing the sails");

    xgb::DMatrix one(values, 1, names.size());
    const std::vector<double> predicted = model_->booster->predict(one);
    if (predicted.size() != 1) throw std::runtime_error("the regressor returned no prediction");

    result.success = true;
    result.prediction = predicted[0];
    for (const std::string& id : to_install)
      if (SailInterface* s = inventory.get_sail(id)) result.details.sails_to_install.push_back(s);
    for (const std::string& id : to_remove)
      if (SailInterface* s = inventory.get_sail(id)) result.details.sails_to_remove.push_back(s);
    return result;
  } catch (const std::exception& e) {
    result.success = false;
    result.prediction.reset();
    result.details.sails_to_install.clear();
    result.details.sails_to_remove.clear();
    result.message = std::string("Error: ") + e.what();
    result.traceback = trace("predict_maneuver_time", e.what());
    return result;
  }
}

}  // namespace skv
