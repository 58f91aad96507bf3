#pragma once
// The optional "polar" section of config.json: how the builder treats gaps in the recordings and
// thin cells, and from how few samples a cell is shown as weak.
//
//   "polar": {"max_gap_s": 10, "min_samples": 1, "weak_samples": 10}
//
// Every key is optional. A value of the wrong kind or out of range is not used (its default is,
// and the console says so), so a typing error never builds a polar on settings nobody chose.

#include <cstdint>
#include <string>

#include "core/json_file.h"

namespace skv::polar {

struct PolarSettings {
  // A missing value is never filled from known values further than this many seconds away
  // (0: the gaps are filled whatever the time, as the builder always did).
  double max_gap_s = 10.0;
  // Cells built from fewer samples are left out of the polar (1: every cell stays).
  std::int64_t min_samples = 1;
  // Cells of fewer samples are shown as weak (grey in the Sailect table, hollow points on the
  // diagram). Cells without a count (imported) are never weak.
  std::int64_t weak_samples = 10;

  // Whether a cell of this many samples is weak.
  bool weak(std::int64_t samples) const { return samples < weak_samples; }
};

// The settings of a configuration document (the whole config.json).
PolarSettings polar_settings_from(const Json& config);
// The settings of a configuration file; the defaults when it cannot be read.
PolarSettings read_polar_settings(const std::string& config_file);

}  // namespace skv::polar
