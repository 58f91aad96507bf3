/*
 * Tests the maneuver-time predictor end to end. Synthetic maneuver tables with known per-sail
 * costs are written as Parquet, the predictor trains a regressor on them and saves it as a JSON
 * document, and a fresh predictor reads that document back on construction. PredictorEnv registers
 * the four kSails in an inventory in list order, so feature columns and sail indices line up with
 * the synthetic data. Other tests cover the seeded split and metrics, the feature row built from
 * two sail sets, failed trainings that keep the earlier model, and model files refused on load
 * because they are foreign, structurally broken, deeply nested or oversized.
 */
#include "sails/ai_maneuver_predictor_impl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <iostream>
#include <random>

#include "core/console.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails_test_support.h"
#include "storage/parquet_io.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// remove_cost and install_cost are the seconds a sail adds when taken down and when hoisted.
struct SynthSail {
  const char* name;
  double remove_cost, install_cost;
};
// List order matters. Index 3 (Code-0) is the sail dropped from old rows, and the expected feature
// names follow this order.
const std::vector<SynthSail> kSails{{"Main", 40, 60}, {"Genoa 1", 25, 35}, {"Spi A2", 30, 45}, {"Code-0", 20, 30}};

// Recorded maneuvers between random sail sets: 20 s plus a cost per sail taken down or hoisted,
// plus up to 3 s of noise. Optionally some older rows recorded before "Code-0" existed (nulls).
RecordTable synthetic_maneuvers(std::size_t rows, std::size_t rows_without_code0 = 0, std::uint32_t seed = 7) {
  // The fixed seed makes every call with the same arguments produce the same table, which the
  // reproducibility checks rely on.
  std::mt19937 rng(seed);
  RecordTable t;
  for (std::size_t r = 0; r < rows + rows_without_code0; ++r) {
    // Rows missing Code-0 come first, indices 0 to rows_without_code0 - 1, followed by the
    // complete rows.
    const bool old = r < rows_without_code0;
    Record row;
    // Start times are in microseconds from a fixed base, one hour (3,600,000,000 µs) apart.
    const std::int64_t start = 1'750'000'000'000'000 + static_cast<std::int64_t>(r) * 3'600'000'000;
    // The base of 20 s plus noise of 0 to 2.999 s in millisecond steps.
    double duration = 20.0 + static_cast<double>(rng() % 3000) / 1000.0;
    std::vector<std::pair<bool, bool>> flags;
    for (const auto& s : kSails) {
      // A sail counts as removed only when it is up before and down after, and as installed only
      // the other way round. A sail up in both sets costs nothing. For example, Main up then down
      // adds 40 s.
      const bool before = rng() % 2, after = rng() % 2;
      flags.emplace_back(before && !after, after && !before);
      if (before && !after) duration += s.remove_cost;
      if (after && !before) duration += s.install_cost;
    }
    row.push_back("maneuver_start_time", Timestamp{start});
    // The duration is converted to microseconds, so 62.5 s puts the end time 62,500,000 after the
    // start.
    row.push_back("maneuver_end_time", Timestamp{start + static_cast<std::int64_t>(duration * 1e6)});
    row.push_back("maneuver_duration_seconds", duration);
    for (std::size_t i = 0; i < kSails.size(); ++i) {
      // Old rows omit both Code-0 columns, so once they are appended next to complete rows those
      // cells are null.
      if (old && i == 3) continue;
      // Column names come from sail_safe_name, so "Genoa 1" gives remove_genoa_1 and
      // install_genoa_1.
      const std::string safe = sail_safe_name(kSails[i].name);
      row.push_back("remove_" + safe, flags[i].first);
      row.push_back("install_" + safe, flags[i].second);
    }
    t.append_row(row);
  }
  return t;
}

struct PredictorEnv : test::SailEnv {
  // This default initializer can read paths because the SailEnv base is built before any member.
  std::string data_file = paths.get_maneuver_data_file_path();
  JsonSailInventoryImpl inventory{paths};
  std::vector<std::string> ids;
  PredictorEnv() {
    // ids follows kSails order, so sails({0, 3}) means Main and Code-0.
    for (const auto& s : kSails) ids.push_back(inventory.add_sail(std::make_unique<SailImpl>(s.name, "foc")));
  }
  void write(const RecordTable& t) {
    std::string error;
    // A fatal assertion in this void helper ends only the helper. The calling test still sees the
    // failure.
    ASSERT_TRUE(write_parquet(t, data_file, &error)) << error;
  }
  std::vector<SailInterface*> sails(std::initializer_list<int> which) {
    std::vector<SailInterface*> out;
    for (int i : which) out.push_back(inventory.get_sail(ids[static_cast<std::size_t>(i)]));
    return out;
  }
};

TEST(ManeuverSplitAndMetrics, SeededSplitAndFigures) {
  // Each expected size is 30% of n rounded up. For example, 11 rows give 3.3, so 4, and 1 row
  // still gives 1.
  for (auto [n, want] : std::vector<std::pair<std::size_t, std::size_t>>{{5, 2}, {7, 3}, {10, 3}, {11, 4}, {100, 30}, {1, 1}})
    EXPECT_EQ(test_part_size(n), want) << n;
  // Identical seeds must give identical splits. The sorted union of test and train must be exactly
  // 0 to 49, with no index lost or repeated.
  const TrainTestSplit a = seeded_train_test_split(50, 15, 101), b = seeded_train_test_split(50, 15, 101);
  EXPECT_EQ(a.test, b.test);
  EXPECT_EQ(a.train, b.train);
  EXPECT_EQ(a.test.size(), 15u);
  std::vector<std::size_t> all = a.test;
  all.insert(all.end(), a.train.begin(), a.train.end());
  std::sort(all.begin(), all.end());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
  EXPECT_NE(seeded_train_test_split(50, 15, 102).test, a.test);

  // |1-2| + |2-2| + |3-1| = 3, and 3 divided by 3 rows gives 1.
  EXPECT_DOUBLE_EQ(mean_absolute_error({1, 2, 3}, {2, 2, 1}), 1.0);
  EXPECT_DOUBLE_EQ(r2_score({1, 2, 3}, {1, 2, 3}), 1.0);
  // Predicting the mean 2 leaves a residual sum of squares of 2 against a total of 2, so R² = 0.
  // Reversing the values gives 8 against 2, so R² = 1 - 4 = -3.
  EXPECT_DOUBLE_EQ(r2_score({1, 2, 3}, {2, 2, 2}), 0.0);
  EXPECT_DOUBLE_EQ(r2_score({1, 2, 3}, {3, 2, 1}), -3.0);
  // With constant truth, a perfect prediction scores 1 and any miss scores 0.
  EXPECT_DOUBLE_EQ(r2_score({4, 4}, {4, 4}), 1.0);  // constant truth: no division by zero
  EXPECT_DOUBLE_EQ(r2_score({4, 4}, {3, 4}), 0.0);
}

TEST(ManeuverPredictor, TrainsOnSyntheticManeuversMonotoneAndReproducible) {
  PredictorEnv env;
  // The printed figures speak of 80 complete rows with 24 in the test part, so the 6 rows missing
  // Code-0 are left out of training.
  env.write(synthetic_maneuvers(80, 6));
  AIManeuverPredictorImpl p(env.paths);
  EXPECT_FALSE(p.has_model());
  // The constructor creates the models folder before any training.
  EXPECT_TRUE(fs::is_directory(fs::path(env.paths.get_data_dir()) / "models"));

  const ManeuverTrainingResult r = p.train_model(env.paths);
  ASSERT_TRUE(r.success) << r.message << " " << r.traceback.value_or("");
  EXPECT_EQ(r.message, "Model trained and saved successfully!");
  EXPECT_FALSE(r.traceback.has_value());
  // Exactly two metrics are expected: mae and r2.
  ASSERT_EQ(r.metrics.size(), 2u);
  const double mae = r.metrics.at("mae"), r2 = r.metrics.at("r2");
  std::cout << "[ figures  ] 80 complete rows (24 test): MAE " << mae << " s, R2 " << r2 << "\n";
  RecordProperty("mae", std::to_string(mae));
  RecordProperty("r2", std::to_string(r2));
  EXPECT_LT(mae, 15.0);
  EXPECT_GT(r2, 0.8);

  const std::vector<std::string> names{"remove_main",   "install_main",   "remove_genoa_1", "install_genoa_1",
                                       "remove_spi_a2", "install_spi_a2", "remove_code_0",  "install_code_0",
                                       "voiles_total"};
  EXPECT_EQ(p.feature_names(), names);
  // The file keeps a .pkl name, but its content is read as JSON.
  EXPECT_EQ(p.get_model_path(), (fs::path(env.paths.get_data_dir()) / "models" / "maneuver_prediction_model.pkl").string());
  const Json doc = read_json_file(p.get_model_path());
  EXPECT_EQ(doc["format"], "skelvane.maneuver_time_model");
  EXPECT_EQ(doc["feature_names"], Json(names));
  EXPECT_EQ(doc["metrics"]["mae"], mae);
  // The trained regressor is stored as a JSON string inside the document, and accept checks that
  // this string parses.
  EXPECT_TRUE(Json::accept(doc["regressor"]["model"].get<std::string>()));

  // Non-decreasing in every flag, the other features (voiles_total included) held fixed.
  int checked = 0;
  // The 256 masks cover every combination of the 8 flags, each tried with three totals. Raising
  // each zero flag gives 8 × 128 = 1024 checks per total, so 3072 in all.
  for (unsigned mask = 0; mask < 256; ++mask) {
    for (double total : {0.0, 2.0, 4.0}) {
      std::vector<double> row(9);
      for (int f = 0; f < 8; ++f) row[static_cast<std::size_t>(f)] = (mask >> f) & 1u;
      row[8] = total;
      const double base = p.predict_feature_row(row);
      for (int f = 0; f < 8; ++f) {
        if ((mask >> f) & 1u) continue;
        std::vector<double> up = row;
        up[static_cast<std::size_t>(f)] = 1.0;
        ASSERT_GE(p.predict_feature_row(up), base) << "flag " << names[static_cast<std::size_t>(f)] << " mask " << mask;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 3 * 1024);

  // Same data, same seeds: the same model, in memory and on disk.
  const std::string model_before = p.model_json();
  const std::string file_before = test::read_file(p.get_model_path());
  const ManeuverTrainingResult again = p.train_model(env.paths);
  ASSERT_TRUE(again.success);
  EXPECT_EQ(again.metrics, r.metrics);
  EXPECT_EQ(p.model_json(), model_before);
  EXPECT_EQ(test::read_file(p.get_model_path()), file_before);

  // A fresh predictor reads the document back and predicts the same.
  AIManeuverPredictorImpl reloaded(env.paths);
  ASSERT_TRUE(reloaded.has_model());
  EXPECT_EQ(reloaded.get_model_metrics(), r.metrics);
  // This row sets remove_main and install_genoa_1, with voiles_total 2.
  std::vector<double> some{1, 0, 0, 1, 0, 0, 0, 0, 2};
  EXPECT_EQ(reloaded.predict_feature_row(some), p.predict_feature_row(some));
}

TEST(ManeuverPredictor, PredictionBuildsTheFeatureRowFromTheSailSets) {
  PredictorEnv env;
  env.write(synthetic_maneuvers(40));
  AIManeuverPredictorImpl p(env.paths);
  ASSERT_TRUE(p.train_model(env.paths).success);

  // Swap the genoa (1) for the code 0 (3), with the main (0) staying up.
  const ManeuverPredictionResult r = p.predict_maneuver_time(env.sails({0, 1}), env.sails({0, 3}), env.inventory);
  ASSERT_TRUE(r.success) << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_FALSE(r.traceback.has_value());
  EXPECT_EQ(*r.prediction, p.predict_feature_row({0, 0, 1, 0, 0, 0, 0, 1, 2}));
  // The synthetic cost of this swap is 20 s base plus 25 s plus 30 s, so a trained model should
  // stay well above 40 s.
  EXPECT_GT(*r.prediction, 40.0);
  ASSERT_EQ(r.details.sails_to_install.size(), 1u);
  EXPECT_EQ(r.details.sails_to_install[0]->name(), "Code-0");
  ASSERT_EQ(r.details.sails_to_remove.size(), 1u);
  EXPECT_EQ(r.details.sails_to_remove[0]->name(), "Genoa 1");
  // current_sails keeps both sails of the first set, including Main, which stays up.
  EXPECT_EQ(r.details.current_sails.size(), 2u);

  const ManeuverPredictionResult same = p.predict_maneuver_time(env.sails({2}), env.sails({2}), env.inventory);
  ASSERT_TRUE(same.success);
  EXPECT_EQ(*same.prediction, p.predict_feature_row(std::vector<double>(9, 0.0)));
  EXPECT_TRUE(same.details.sails_to_install.empty());

  // A sail the model has never seen: the feature names no longer match.
  env.inventory.add_sail(std::make_unique<SailImpl>("Storm jib", "tourmentin"));
  const ManeuverPredictionResult bad = p.predict_maneuver_time(env.sails({0}), env.sails({1}), env.inventory);
  EXPECT_FALSE(bad.success);
  // rfind with a starting position of 0 checks the "Error: " prefix.
  EXPECT_EQ(bad.message.rfind("Error: ", 0), 0u);
  EXPECT_NE(bad.message.find("feature_names mismatch"), std::string::npos);
  EXPECT_TRUE(bad.traceback.has_value());
  EXPECT_FALSE(bad.prediction.has_value());
  EXPECT_TRUE(bad.details.sails_to_install.empty());
}

TEST(ManeuverPredictor, TrainingFailuresKeepTheEarlierModel) {
  PredictorEnv env;
  env.write(synthetic_maneuvers(30));
  AIManeuverPredictorImpl p(env.paths);
  const ManeuverTrainingResult first = p.train_model(env.paths);
  ASSERT_TRUE(first.success);
  const std::string model_file = test::read_file(p.get_model_path());

  // remove_weird holds text, so it is a feature column that is not numeric.
  RecordTable text_feature = synthetic_maneuvers(10);
  text_feature.add_column(Column::from_texts("remove_weird", std::vector<std::string>(10, "yes")));

  // In each case, training must fail with the exact message and no metrics. A traceback appears
  // only for the unexpected failures. The model file and the metrics in memory must stay those of
  // the first training.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string message;
    bool traceback;
  } cases[] = {
      {"no file", [&] { fs::remove(env.data_file); },
       "Maneuver data file not found. Please record maneuvers before training the model.", false},
      {"four rows", [&] { env.write(synthetic_maneuvers(4)); },
       "Not enough data to train the AI. You need at least five maneuver recordings, then try again.", false},
      {"four complete rows of nine", [&] { env.write(synthetic_maneuvers(4, 5)); },
       "Not enough data to train the AI. You need at least five maneuver recordings, then try again.", false},
      {"text feature", [&] { env.write(text_feature); },
       "Unable to train the model with the current data. Please check your data and try again.", false},
      {"unreadable file", [&] { test::write_file(env.data_file, "not parquet at all"); },
       "An error occurred while training the model. Please try again later.", true},
  };
  // The cases run in order on one predictor, and each one replaces the data file.
  for (const auto& c : cases) {
    c.make();
    const ManeuverTrainingResult r = p.train_model(env.paths);
    EXPECT_FALSE(r.success) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_TRUE(r.metrics.empty()) << c.name;
    EXPECT_EQ(r.traceback.has_value(), c.traceback) << c.name;
    EXPECT_EQ(test::read_file(p.get_model_path()), model_file) << c.name;
    EXPECT_EQ(p.get_model_metrics(), first.metrics) << c.name;
  }

  // A model file that cannot be replaced (a folder stands in its place): the training fails and
  // the earlier model stays in memory.
  env.write(synthetic_maneuvers(30, 0, 99));
  fs::remove(p.get_model_path());
  fs::create_directories(fs::path(p.get_model_path()) / "x");
  const ManeuverTrainingResult unwritable = p.train_model(env.paths);
  EXPECT_FALSE(unwritable.success);
  EXPECT_EQ(unwritable.message, "An error occurred while training the model. Please try again later.");
  EXPECT_TRUE(unwritable.traceback.has_value());
  EXPECT_EQ(p.get_model_metrics(), first.metrics);
}

TEST(ManeuverPredictor, NoModelOrAForeignModelFileIsNeverLoaded) {
  PredictorEnv env;
  env.write(synthetic_maneuvers(20));
  const std::string model_path = (fs::path(env.paths.get_data_dir()) / "models" / "maneuver_prediction_model.pkl").string();
  std::string trained_doc;
  {
    AIManeuverPredictorImpl p(env.paths);
    ASSERT_TRUE(p.train_model(env.paths).success);
    trained_doc = test::read_file(model_path);
  }
  Json tampered = Json::parse(trained_doc);
  // The tampered document keeps its structure, but its regressor string is not a usable model.
  tampered["regressor"]["model"] = "{\"learner\": 5}";
  Json wrong_count = Json::parse(trained_doc);
  // One extra name makes the count of feature names differ from the model's.
  wrong_count["feature_names"].push_back("extra");

  // The seeded generator makes the random bytes the same on every run.
  std::mt19937 rng(3);
  std::string random_bytes(4096, '\0');
  for (char& ch : random_bytes) ch = static_cast<char>(rng() & 0xff);
  const std::pair<const char*, std::string> cases[] = {
      {"missing", ""},
      {"random bytes", random_bytes},
      {"python pickle", std::string("\x80\x04\x95\x10\x00\x00\x00\x00\x00\x00\x00\x8c\x05posix\x94\x8c\x06system\x94\x93\x94.", 31)},
      {"other JSON", R"({"model": "x"})"},
      {"tampered regressor", dump_json(tampered)},
      {"feature count mismatch", dump_json(wrong_count)},
  };
  for (const auto& [name, content] : cases) {
    fs::remove(model_path);
    // For the "missing" case, the model path is left absent.
    if (std::string(name) != "missing") test::write_file(model_path, content);
    AIManeuverPredictorImpl p(env.paths);
    EXPECT_FALSE(p.has_model()) << name;
    EXPECT_FALSE(p.get_model_metrics().has_value()) << name;
    const ManeuverPredictionResult r = p.predict_maneuver_time(env.sails({0}), env.sails({1}), env.inventory);
    EXPECT_FALSE(r.success) << name;
    EXPECT_EQ(r.message, "Error: Model not loaded. Please train the model first.") << name;
    EXPECT_FALSE(r.traceback.has_value()) << name;
    // Even when no model is loaded, the result still lists the target sails.
    EXPECT_EQ(r.details.target_sails.size(), 1u) << name;
  }
}

// A model whose tree arrays lead outside the tree, back into it, or to a feature the model lacks
// crashes or hangs XGBoost's prediction: it is refused before XGBoost sees it, with the reason
// kept for the metrics command.
TEST(ManeuverPredictor, TreesThatLeaveTheirArraysAreRefusedBeforeXGBoost) {
  PredictorEnv env;
  env.write(synthetic_maneuvers(20));
  const std::string model_path = (fs::path(env.paths.get_data_dir()) / "models" / "maneuver_prediction_model.pkl").string();
  {
    AIManeuverPredictorImpl p(env.paths);
    ASSERT_TRUE(p.train_model(env.paths).success);
  }
  const Json trained = Json::parse(test::read_file(model_path));
  // The embedded regressor string is parsed so its trees can be edited directly.
  const Json inner = Json::parse(trained["regressor"]["model"].get<std::string>());
  // The first tree that splits at its root; its root's children are nodes 1 and 2 in XGBoost's order.
  std::size_t split_tree = 0;
  const Json& trees = inner["learner"]["gradient_booster"]["model"]["trees"];
  while (split_tree < trees.size() && trees[split_tree]["left_children"][0] == -1) ++split_tree;
  ASSERT_LT(split_tree, trees.size());

  using Edit = std::function<void(Json& tree, Json& model)>;
  // Each case edits the chosen tree, or for "tree count" the whole model, and gives text that the
  // load error must contain.
  const std::vector<std::tuple<const char*, Edit, const char*>> cases = {
      {"children far outside", [](Json& t, Json&) { t["left_children"][0] = 1000000; }, "child outside the tree"},
      {"negative child", [](Json& t, Json&) { t["right_children"][0] = -7; }, "child outside the tree"},
      {"child is the root", [](Json& t, Json&) { t["left_children"][0] = 0; }, "child outside the tree"},
      {"node its own child (cycle)",
       [](Json& t, Json&) {
         // Node 1 becomes its own left child, and node 2 is now reached from both the root and
         // node 1.
         t["left_children"][1] = 1;
         t["right_children"][1] = 2;
       },
       "reached twice"},
      {"one node as both children", [](Json& t, Json&) { t["right_children"][0] = t["left_children"][0]; }, "both children"},
      {"split on a missing feature", [](Json& t, Json&) { t["split_indices"][0] = 4096; }, "feature the model lacks"},
      {"short array", [](Json& t, Json&) { t["split_conditions"].erase(t["split_conditions"].size() - 1); }, "one per node"},
      {"node count above the arrays", [](Json& t, Json&) { t["tree_param"]["num_nodes"] = "100000"; }, "one per node"},
      {"wrong parent", [](Json& t, Json&) { t["parents"][1] = 2; }, "names another parent"},
      {"tree count", [](Json&, Json& m) { m["learner"]["gradient_booster"]["model"]["gbtree_model_param"]["num_trees"] = "7"; },
       "num_trees"},
  };
  for (const auto& [name, edit, reason] : cases) {
    // A fresh copy per case stops edits from piling up across cases.
    Json model = inner;
    edit(model["learner"]["gradient_booster"]["model"]["trees"][split_tree], model);
    Json doc = trained;
    // The edited model is put back into the document as a string, as training stores it.
    doc["regressor"]["model"] = model.dump();
    test::write_file(model_path, dump_json(doc));
    AIManeuverPredictorImpl p(env.paths);
    EXPECT_FALSE(p.has_model()) << name;
    EXPECT_NE(p.model_load_error().find(reason), std::string::npos) << name << ": " << p.model_load_error();
    const ManeuverPredictionResult r = p.predict_maneuver_time(env.sails({0}), env.sails({1}), env.inventory);
    EXPECT_EQ(r.message, "Error: Model not loaded. Please train the model first.") << name;
    EXPECT_FALSE(p.get_model_metrics().has_value()) << name;
  }
  // The untouched model passes the same checks.
  test::write_file(model_path, dump_json(trained));
  AIManeuverPredictorImpl p(env.paths);
  EXPECT_TRUE(p.has_model()) << p.model_load_error();
  EXPECT_TRUE(p.predict_maneuver_time(env.sails({0}), env.sails({1}), env.inventory).success);
}

}  // namespace
}  // namespace skv

namespace skv {
namespace {

// Hostile model files: nested so deep that copying the JSON overflows the stack, or far larger
// than any model the program trains. Each is refused with its reason, at every start.
TEST(ManeuverPredictor, DeeplyNestedOrOversizedModelFilesAreRefused) {
  PredictorEnv env;
  env.write(synthetic_maneuvers(20));
  const std::string model_path = (fs::path(env.paths.get_data_dir()) / "models" / "maneuver_prediction_model.pkl").string();
  {
    AIManeuverPredictorImpl p(env.paths);
    ASSERT_TRUE(p.train_model(env.paths).success);
  }
  const Json trained = Json::parse(test::read_file(model_path));
  constexpr std::size_t kDeep = 100'000;
  // 100,000 opening brackets followed by as many closing ones make one valid, extremely deep
  // array.
  const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');

  Json inner = Json::parse(trained["regressor"]["model"].get<std::string>());
  // An empty attributes object gives a single text marker where the deep array can be spliced in
  // as raw text, without building the nesting as a Json value.
  inner["learner"]["attributes"] = Json::object();
  std::string inner_text = inner.dump();
  const std::string marker = "\"attributes\":{}";
  ASSERT_NE(inner_text.find(marker), std::string::npos);
  inner_text.replace(inner_text.find(marker), marker.size(), "\"attributes\":{\"x\":" + deep + "}");
  Json nested_model = trained;
  nested_model["regressor"]["model"] = inner_text;

  std::string nested_document = dump_json(trained);
  // The deep array is inserted just before the outer document's final brace, as a new "extra"
  // member.
  nested_document.insert(nested_document.rfind('}'), ", \"extra\": " + deep);

  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"embedded model nested 100,000 deep", dump_json(nested_model), "nested deeper than 64 levels"},
      {"document nested 100,000 deep", nested_document, "nested deeper than 64 levels"},
  };
  for (const auto& [name, content, reason] : cases) {
    test::write_file(model_path, content);
    console::Capture cap;
    AIManeuverPredictorImpl p(env.paths);
    EXPECT_FALSE(p.has_model()) << name;
    EXPECT_NE(p.model_load_error().find(reason), std::string::npos) << name << ": " << p.model_load_error();
  }

  // Far above a real model (see kMaxModelFileBytes): refused by its size, without being read.
  test::write_file(model_path, dump_json(trained));
  // resize_file pads with zero bytes up to 40 MiB. Only the size-based reason is checked here.
  fs::resize_file(model_path, 40u * 1024u * 1024u);
  {
    console::Capture cap;
    AIManeuverPredictorImpl p(env.paths);
    EXPECT_FALSE(p.has_model());
    EXPECT_NE(p.model_load_error().find("too large"), std::string::npos) << p.model_load_error();
  }
}

}  // namespace
}  // namespace skv
