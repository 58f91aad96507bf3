#pragma once
// Checks an XGBoost JSON model before XGBoost's own loader sees it. The loader trusts the tree
// arrays it reads: a child index outside the tree, a split on a feature the model does not have,
// or children that lead back up the tree make prediction read outside its arrays or walk forever.
// A model file may come from anywhere (copied between laptops, restored from a backup), so every
// tree is walked here first, and only the shape the predictor itself trains is accepted: one
// regression output, gbtree, numerical splits, no deleted nodes.

#include <string>

#include "core/json_file.h"

namespace skv::xgb {

// Empty when the model is acceptable; otherwise why not, naming the tree and node.
std::string check_model_json(const Json& model);

// The same on the model's text; also refuses text that is not JSON.
std::string check_model_text(const std::string& text);

}  // namespace skv::xgb
