#pragma once
// A decoded record as one line of JSON: an object whose keys are the record's columns in order.
// Integers and finite reals are JSON numbers (reals in shortest round-trip form, a whole number
// with ".0", as format_real writes them), texts are strings (control characters, '"', '\\' and
// DEL escaped, everything else as it is), null is null; a non-finite real, which JSON cannot
// hold, is written as null.

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/record_sink.h"

namespace skv::cli {

// A growing block of output written through raw pointers: a line is a few dozen small pieces,
// and one capacity check per piece keeps that cheap.
class OutputBlock {
 public:
  // Room for at least n more bytes; write them at the returned pointer, then commit.
  char* room(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(std::string_view s) { commit(copy(room(s.size()), s)); }
  void truncate(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_.get(); }

  static char* copy(char* p, std::string_view s);

 private:
  void grow(std::size_t n);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, cap_ = 0;
};

// The object written column by column as a decoder hands them over: "{" at construction, "}" at
// finish(). Texts must be valid UTF-8.
class JsonObjectWriter : public RecordSink {
 public:
  explicit JsonObjectWriter(OutputBlock& out) : out_(out) { out_.append("{"); }
  void null(std::string_view name) override;
  void integer(std::string_view name, std::int64_t v) override;
  void real(std::string_view name, double v) override;
  void text(std::string_view name, std::string_view v) override;
  void finish() { out_.append("}"); }

 private:
  // Room for the key and a value of up to value_max bytes; returns where the value goes.
  char* key(std::string_view name, std::size_t value_max);
  OutputBlock& out_;
  bool first_ = true;
};

}  // namespace skv::cli
