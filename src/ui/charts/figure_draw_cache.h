#pragma once
// What a canvas keeps from one paint to the next so that a figure need not be drawn whole each
// time (a layer that a filter change leaves alone, a reused pixel buffer). The canvas owns it and
// hands it to whatever content it shows; a content that finds a cache of another kind replaces it.

namespace skv::charts {

class FigureDrawCache {
 public:
  virtual ~FigureDrawCache() = default;
};

}  // namespace skv::charts
