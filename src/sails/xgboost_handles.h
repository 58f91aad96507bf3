/*
 * Owns XGBoost C API handles and frees them on destruction, turning each non-zero return code into
 * an xgb::Error that carries the library's last message. A DMatrix is built from row-major floats
 * and may be given labels. A Booster is created empty, to receive load_json, or over a training
 * matrix, then stepped with update. It serves predict, JSON save and num_features. Copying is
 * deleted and no move is declared, so both types stay where they are built.
 */
#pragma once
// RAII owners of XGBoost's C handles. Every failing call throws xgb::Error with XGBoost's own
// explanation, so callers never see a bare return code.

#include <xgboost/c_api.h>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace skv::xgb {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// XGBGetLastError may return null; the message then falls back to a fixed text.
inline void check(int rc, const char* what) {
  if (rc != 0) {
    const char* last = XGBGetLastError();
    throw Error(std::string(what) + ": " + (last ? last : "unknown XGBoost error"));
  }
}

// Routes XGBoost's own messages to the predictor's logger instead of standard output.
void route_log_messages();

// A dense matrix of float features (row-major), with optional labels.
class DMatrix {
 public:
  // values must hold rows × cols floats: rows 2 and cols 3 reads 6. NaN is passed as the
  // missing-value marker, so NaN cells count as absent features.
  DMatrix(const std::vector<float>& values, std::size_t rows, std::size_t cols) {
    check(XGDMatrixCreateFromMat(values.data(), static_cast<bst_ulong>(rows), static_cast<bst_ulong>(cols),
                                 std::numeric_limits<float>::quiet_NaN(), &h_),
          "XGDMatrixCreateFromMat");
  }
  ~DMatrix() {
    if (h_) XGDMatrixFree(h_);
  }
  DMatrix(const DMatrix&) = delete;
  DMatrix& operator=(const DMatrix&) = delete;
  // One label per row: labels.size() is expected to equal the matrix's row count.
  void set_labels(const std::vector<float>& labels) {
    check(XGDMatrixSetFloatInfo(h_, "label", labels.data(), static_cast<bst_ulong>(labels.size())),
          "XGDMatrixSetFloatInfo");
  }
  DMatrixHandle get() const { return h_; }

 private:
  DMatrixHandle h_ = nullptr;
};

class Booster {
 public:
  // Built over no matrix, for use as the target of load_json.
  Booster() { check(XGBoosterCreate(nullptr, 0, &h_), "XGBoosterCreate"); }
  explicit Booster(const DMatrix& train) {
    DMatrixHandle m[1] = {train.get()};
    check(XGBoosterCreate(m, 1, &h_), "XGBoosterCreate");
  }
  ~Booster() {
    if (h_) XGBoosterFree(h_);
  }
  Booster(const Booster&) = delete;
  Booster& operator=(const Booster&) = delete;

  void set_param(const char* name, const std::string& value) {
    check(XGBoosterSetParam(h_, name, value.c_str()), "XGBoosterSetParam");
  }
  void update(int iteration, const DMatrix& train) {
    check(XGBoosterUpdateOneIter(h_, iteration, train.get()), "XGBoosterUpdateOneIter");
  }
  std::vector<double> predict(const DMatrix& data) const {
    const bst_ulong* shape = nullptr;
    bst_ulong dim = 0;
    const float* out = nullptr;
    check(XGBoosterPredictFromDMatrix(
              h_, data.get(), R"({"type": 0, "training": false, "iteration_begin": 0, "iteration_end": 0, "strict_shape": false})",
              &shape, &dim, &out),
          "XGBoosterPredictFromDMatrix");
    // The number of predictions is the product of the returned shape, so shape {5} gives 5. The
    // output buffer belongs to XGBoost and is copied into the vector before any later call can
    // reuse it.
    bst_ulong n = 1;
    for (bst_ulong i = 0; i < dim; ++i) n *= shape[i];
    return std::vector<double>(out, out + n);
  }
  // XGBoost's JSON model format.
  std::string save_json() const {
    bst_ulong len = 0;
    const char* buf = nullptr;
    check(XGBoosterSaveModelToBuffer(h_, R"({"format": "json"})", &len, &buf), "XGBoosterSaveModelToBuffer");
    // Copied for the same reason: buf stays owned by the booster.
    return std::string(buf, len);
  }
  void load_json(const std::string& text) {
    check(XGBoosterLoadModelFromBuffer(h_, text.data(), static_cast<bst_ulong>(text.size())),
          "XGBoosterLoadModelFromBuffer");
  }
  std::size_t num_features() const {
    bst_ulong n = 0;
    check(XGBoosterGetNumFeature(h_, &n), "XGBoosterGetNumFeature");
    return static_cast<std::size_t>(n);
  }

 private:
  BoosterHandle h_ = nullptr;
};

}  // namespace skv::xgb
