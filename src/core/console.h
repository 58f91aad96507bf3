#pragma once
// The plain diagnostic lines many services write to standard output. One helper so that every
// line is written whole (lines from listener threads never interleave) and tests can capture them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skv::console {

// Writes the line and a newline to standard output, flushed. Thread-safe.
void print(std::string_view line);

// While alive, lines go to this capture instead of standard output (all threads).
// Captures nest: the innermost one receives the lines.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<std::string> lines() const;
  // True when some captured line contains the text.
  bool contains(std::string_view text) const;
  void clear();

 private:
  friend void print(std::string_view);
  void add(std::string_view line);
  Capture* previous_ = nullptr;
  mutable std::vector<std::string> lines_;
};

}  // namespace skv::console
