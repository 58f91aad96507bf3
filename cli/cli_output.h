#pragma once
// How the commands report: results and the services' console lines on standard output, and on
// failure one line on standard error ("skelvane-cli <command>: <reason>") with exit code 1.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"

namespace skv::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Writes "skelvane-cli <command>: <reason>" on standard error and returns kExitFailure.
int fail(std::string_view command, std::string_view reason);

// Writes a line (and a line end) to the stream, flushed.
void write_line(std::FILE* to, std::string_view line);

// Holds the console lines the services print during a call, so that a command can keep its
// standard output for data and still show them (or quote the failing one).
class ServiceLines {
 public:
  ServiceLines() = default;
  ServiceLines(const ServiceLines&) = delete;
  ServiceLines& operator=(const ServiceLines&) = delete;

  // The lines printed since the last take(), removed from the capture.
  std::vector<std::string> take();
  // Writes the lines printed since the last take() to the stream.
  void relay(std::FILE* to);
  // The last line printed so far that reports a problem (starts with "Error", "Warning", "❌" or
  // "⚠️"), without that word's colon; empty when there is none.
  std::string last_problem() const;

 private:
  console::Capture capture_;
  std::vector<std::string> seen_;  // lines already taken, for last_problem()
};

}  // namespace skv::cli
