/*
 * Formats the one-line failure report and writes flushed lines. ServiceLines moves captured
 * console lines into a kept history on each take(), so last_problem() can search both the taken
 * lines and those still in the capture, newest first.
 */
#include "cli/cli_output.h"

namespace skv::cli {

int fail(std::string_view command, std::string_view reason) {
  std::string line = "skelvane-cli ";
  line += command;
  line += ": ";
  // One line whatever the reason holds.
  for (const char c : reason) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  write_line(stderr, line);
  return kExitFailure;
}

void write_line(std::FILE* to, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

std::vector<std::string> ServiceLines::take() {
  std::vector<std::string> lines = capture_.lines();
  capture_.clear();
  seen_.insert(seen_.end(), lines.begin(), lines.end());
  return lines;
}

void ServiceLines::relay(std::FILE* to) {
  for (const std::string& line : take()) write_line(to, line);
}

std::string ServiceLines::last_problem() const {
  // A copy, so this const method leaves seen_ untouched.
  std::vector<std::string> all = seen_;
  for (auto& l : capture_.lines()) all.push_back(std::move(l));
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    for (std::string_view word : {"Error: ", "Warning: ", "Error ", "Warning ", "❌ ", "⚠️ "}) {
      if (it->rfind(word, 0) == 0) {
        // Only prefixes ending in ": " are stripped: "Error: disk full" gives "disk full", while
        // "Error 5" or "❌ lost" come back whole.
        const bool colon = word.size() > 1 && word[word.size() - 2] == ':';
        return colon ? it->substr(word.size()) : *it;
      }
    }
  }
  return {};
}

}  // namespace skv::cli
