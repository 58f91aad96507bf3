#pragma once
// A decoded message's columns, in order, handed one by one to a consumer that writes them out
// directly (the command-line decoder's JSON lines) instead of building a Record first. The
// decoders feed a sink from the same code that builds their Record, so both hold the same
// columns in the same order.
//
// Names are the decoders' column names (static strings); views are valid during the call only.

#include <cstdint>
#include <string_view>

namespace skv {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void null(std::string_view name) = 0;
  virtual void integer(std::string_view name, std::int64_t v) = 0;
  virtual void real(std::string_view name, double v) = 0;
  virtual void text(std::string_view name, std::string_view v) = 0;
};

}  // namespace skv
