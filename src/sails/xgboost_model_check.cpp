/*
 * Checks a parsed XGBoost JSON model by hand before the library's loader sees it. check reads the
 * learner parameters, the gbtree header and tree_info, then hands each tree to check_tree.
 * check_tree checks each per-node array's length and values, then walks the tree from its root. A
 * failure throws the file-local Refusal with a message naming where it arose. check_model_json
 * returns that message, or the text of a JSON library exception raised by an unexpected shape.
 * check_model_text puts a nesting-depth limit and parsing in front.
 */
#include "sails/xgboost_model_check.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace skv::xgb {

namespace {

// Bounds far above any model the predictor trains (a few features, 100 small trees) that keep a
// hostile file from making the walk below allocate without limit.
constexpr std::int64_t kMaxFeatures = 1'000'000;
constexpr std::int64_t kMaxNodesPerTree = 1 << 24;

// Kept apart from std::exception so check_model_json can tell a reasoned refusal from a JSON
// library error.
struct Refusal {
  std::string why;
};

[[noreturn]] void refuse(std::string why) { throw Refusal{std::move(why)}; }

const Json& member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object()) refuse(where + " is not an object");
  const auto it = object.find(key);
  if (it == object.end()) refuse(where + " has no \"" + key + "\"");
  return *it;
}

// XGBoost writes its counts as decimal texts ("4").
std::int64_t count_param(const Json& object, const char* key, const std::string& where, std::int64_t max) {
  // Only a JSON string of decimal digits passes: "4" and "04" give 4, while "", "-1", "4.0" and
  // the number 4 are refused.
  const Json& v = member(object, key, where);
  if (!v.is_string()) refuse(where + "." + key + " is not a count");
  const std::string& text = v.get_ref<const std::string&>();
  // At most ten digits keep n below 10^10, so the accumulation cannot overflow int64 before the
  // comparison with max.
  if (text.empty() || text.size() > 10) refuse(where + "." + key + " is not a count");
  std::int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') refuse(where + "." + key + " is not a count");
    n = n * 10 + (c - '0');
  }
  if (n > max) refuse(where + "." + key + " is too large (" + text + ")");
  return n;
}

// Returns the values for the node checks. The array must hold exactly one integer per node.
std::vector<std::int64_t> integer_array(const Json& tree, const char* key, std::size_t n, const std::string& where) {
  const Json& a = member(tree, key, where);
  if (!a.is_array() || a.size() != n)
    refuse(where + "." + key + " must hold " + std::to_string(n) + " entries, one per node");
  std::vector<std::int64_t> out;
  out.reserve(n);
  for (const Json& v : a) {
    if (!v.is_number_integer()) refuse(where + "." + key + " holds a value that is not an integer");
    // Values above INT64_MAX arrive as unsigned; this refuses them before get<std::int64_t> would
    // change their value.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      refuse(where + "." + key + " holds a value out of range");
    out.push_back(v.get<std::int64_t>());
  }
  return out;
}

// Checks type and length only; the values are not kept.
void number_array(const Json& tree, const char* key, std::size_t n, const std::string& where) {
  const Json& a = member(tree, key, where);
  if (!a.is_array() || a.size() != n)
    refuse(where + "." + key + " must hold " + std::to_string(n) + " entries, one per node");
  for (const Json& v : a)
    if (!v.is_number()) refuse(where + "." + key + " holds a value that is not a number");
}

// A missing key passes; a present one must be an empty array.
void empty_array(const Json& tree, const char* key, const std::string& where) {
  const auto it = tree.find(key);
  if (it == tree.end()) return;
  if (!it->is_array() || !it->empty()) refuse(where + "." + key + " is not empty: categorical splits are not used");
}

void check_tree(const Json& tree, std::size_t index, std::int64_t num_feature) {
  const std::string where = "tree " + std::to_string(index);
  if (!tree.is_object()) refuse(where + " is not an object");
  const Json& id = member(tree, "id", where);
  // Trees must appear in id order: the tree at position 3 must carry id 3.
  if (!id.is_number_integer() || id.get<std::int64_t>() != static_cast<std::int64_t>(index))
    refuse(where + " has the id of another tree");
  const Json& param = member(tree, "tree_param", where);
  const std::string pw = where + ".tree_param";
  // Bounded before any per-node vector is sized from it, so a huge count cannot force a huge
  // allocation.
  const std::int64_t nodes = count_param(param, "num_nodes", pw, kMaxNodesPerTree);
  if (nodes < 1) refuse(where + " has no node");
  if (count_param(param, "num_deleted", pw, kMaxNodesPerTree) != 0) refuse(where + " has deleted nodes");
  if (count_param(param, "num_feature", pw, kMaxFeatures) != num_feature)
    refuse(where + " is for another number of features");
  // Only the text "0" passes. A numeric 0 compares unequal to it and is refused; the same holds
  // for the parameter checks in check.
  if (const auto it = param.find("size_leaf_vector"); it != param.end() && *it != "0")
    refuse(where + " has vector leaves");

  const std::size_t n = static_cast<std::size_t>(nodes);
  const auto left = integer_array(tree, "left_children", n, where);
  const auto right = integer_array(tree, "right_children", n, where);
  const auto parents = integer_array(tree, "parents", n, where);
  const auto split_indices = integer_array(tree, "split_indices", n, where);
  const auto default_left = integer_array(tree, "default_left", n, where);
  const auto split_type = integer_array(tree, "split_type", n, where);
  for (const char* key : {"split_conditions", "base_weights", "loss_changes", "sum_hessian"})
    number_array(tree, key, n, where);
  for (const char* key : {"categories", "categories_nodes", "categories_segments", "categories_sizes"})
    empty_array(tree, key, where);

  for (std::size_t i = 0; i < n; ++i) {
    const std::string node = where + " node " + std::to_string(i);
    // A node is a leaf only when both children are -1. A node with one -1 and one index fails the
    // range check, since -1 is below 1.
    const bool leaf = left[i] == -1 && right[i] == -1;
    if (!leaf) {
      // The root is nobody's child, and a node cannot be both children.
      if (left[i] < 1 || left[i] >= nodes || right[i] < 1 || right[i] >= nodes) refuse(node + " has a child outside the tree");
      if (left[i] == right[i]) refuse(node + " has one node as both children");
    }
    // Checked on every node, leaves included: each split index must lie in 0..num_feature-1.
    if (split_indices[i] < 0 || split_indices[i] >= num_feature) refuse(node + " splits on a feature the model lacks");
    if (default_left[i] != 0 && default_left[i] != 1) refuse(node + " has a default direction that is not 0 or 1");
    if (split_type[i] != 0) refuse(node + " is not a numerical split");
  }
  // From the root every node must be reached exactly once: a node reached twice is shared or
  // closes a cycle, one never reached is not part of the tree.
  if (parents[0] >= 0 && parents[0] < nodes) refuse(where + " root has a parent");
  // Explicit-stack walk from node 0. Each inner node's two children must be new and must name it
  // as parent. For 0→{1,2} and 1→{3,4}, count ends at 5, matching num_nodes 5.
  std::vector<bool> reached(n, false);
  std::vector<std::size_t> pending{0};
  reached[0] = true;
  std::size_t count = 1;
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    // The range checks above make left == -1 mean a leaf, so only inner nodes expand.
    if (left[i] == -1) continue;
    for (const std::int64_t c : {left[i], right[i]}) {
      // The cast keeps the value: an inner node's children were confirmed to lie in 1..nodes-1.
      const auto child = static_cast<std::size_t>(c);
      if (reached[child]) refuse(where + " node " + std::to_string(child) + " is reached twice (a cycle or a shared node)");
      if (parents[child] != static_cast<std::int64_t>(i))
        refuse(where + " node " + std::to_string(child) + " names another parent");
      reached[child] = true;
      ++count;
      pending.push_back(child);
    }
  }
  // A node reached twice or naming the wrong parent fails inside the loop; only nodes the root
  // never reaches are caught here.
  if (count != n) refuse(where + " has nodes that the root does not reach");
}

void check(const Json& model) {
  const Json& learner = member(model, "learner", "the model");
  const Json& param = member(learner, "learner_model_param", "learner");
  // Every tree's num_feature must equal this value, and every split index must be below it.
  const std::int64_t num_feature = count_param(param, "num_feature", "learner_model_param", kMaxFeatures);
  if (num_feature < 1) refuse("the model has no feature");
  // num_class passes only when absent or the text "0"; num_target only when absent or "1".
  if (const auto it = param.find("num_class"); it != param.end() && *it != "0") refuse("the model is a classifier");
  if (const auto it = param.find("num_target"); it != param.end() && *it != "1") refuse("the model has several targets");
  for (const char* key : {"feature_names", "feature_types"}) {
    const auto it = learner.find(key);
    if (it == learner.end()) continue;
    // Each of these lists may be absent, empty, or exactly one text per feature.
    if (!it->is_array() || (!it->empty() && it->size() != static_cast<std::size_t>(num_feature)))
      refuse(std::string("learner.") + key + " does not match the number of features");
    for (const Json& v : *it)
      if (!v.is_string()) refuse(std::string("learner.") + key + " holds a value that is not a text");
  }

  const Json& booster = member(learner, "gradient_booster", "learner");
  const Json& name = member(booster, "name", "gradient_booster");
  if (name != "gbtree") refuse("the booster is not gbtree");
  const Json& body = member(booster, "model", "gradient_booster");
  const Json& trees = member(body, "trees", "gradient_booster.model");
  if (!trees.is_array()) refuse("the trees are not a list");
  const Json& gparam = member(body, "gbtree_model_param", "gradient_booster.model");
  // num_trees is capped at INT32_MAX and must equal the number of trees actually listed.
  if (count_param(gparam, "num_trees", "gbtree_model_param", INT32_MAX) != static_cast<std::int64_t>(trees.size()))
    refuse("gbtree_model_param.num_trees does not match the trees");
  // Only the count 1 passes, whether written "1" or "01".
  if (count_param(gparam, "num_parallel_tree", "gbtree_model_param", INT32_MAX) != 1)
    refuse("the model grows several trees per round");
  if (const auto it = gparam.find("size_leaf_vector"); it != gparam.end() && *it != "0")
    refuse("the model has vector leaves");
  const Json& info = member(body, "tree_info", "gradient_booster.model");
  if (!info.is_array() || info.size() != trees.size()) refuse("tree_info does not match the trees");
  // tree_info needs one entry per tree, and each must be the integer 0.
  for (const Json& group : info)
    if (!group.is_number_integer() || group.get<std::int64_t>() != 0) refuse("tree_info names an output the model lacks");

  // Header refusals come first; the trees are checked in order, and the first bad one stops the
  // check.
  for (std::size_t t = 0; t < trees.size(); ++t) check_tree(trees[t], t, num_feature);
}

}  // namespace

std::string check_model_json(const Json& model) {
  try {
    // An empty result means accepted; every refusal message names its place, so none is empty.
    check(model);
    return {};
  } catch (const Refusal& r) {
    return r.why;
  } catch (const std::exception& e) {  // a JSON type error on an unexpected shape
    return std::string("malformed model: ") + e.what();
  }
}

std::string check_model_text(const std::string& text) {
  // Measured on the raw text, so an input nested too deeply is refused without building it.
  if (json_nesting_depth(text) > kMaxJsonDepth)
    return "the model is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  // With no callback and exceptions off, a parse error yields a discarded value instead of
  // throwing.
  const Json model = Json::parse(text, nullptr, false);
  if (model.is_discarded()) return "the model is not JSON";
  return check_model_json(model);
}

}  // namespace skv::xgb
