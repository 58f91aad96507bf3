#pragma once
// A decoded record as one line of JSON: an object whose keys are the record's columns in order.
// Integers and finite reals are JSON numbers (reals in shortest round-trip form), texts are
// strings, null is null; a non-finite real, which JSON cannot hold, is written as null.

#include <string>

#include "core/record.h"
#include "core/record_sink.h"

namespace skv::cli {

// Appends the object (no line end) to out.
void append_json_object(const Record& record, std::string& out);
// Appends text as a JSON string literal; the text must be valid UTF-8.
void append_json_string(std::string_view text, std::string& out);

// The same object written column by column as a decoder hands them over: "{" at construction,
// "}" at finish(). Writes exactly what append_json_object writes for the equivalent Record.
class JsonObjectWriter : public RecordSink {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  void null(std::string_view name) override;
  void integer(std::string_view name, std::int64_t v) override;
  void real(std::string_view name, double v) override;
  void text(std::string_view name, std::string_view v) override;
  void finish() { out_.push_back('}'); }

 private:
  void key(std::string_view name);
  std::string& out_;
  bool first_ = true;
};

}  // namespace skv::cli
