/*
 * Serialises console output and lets tests catch it: print takes one process-wide mutex and writes
 * the line either to stdout or to the current Capture. Each Capture makes itself the target when
 * it is built and puts back the one it replaced when it is destroyed, so captures nest as a stack.
 */
#include "core/console.h"

#include <cstdio>
#include <mutex>

namespace skv::console {
namespace {
std::mutex& console_mutex() {
  static std::mutex m;
  return m;
}
Capture* g_capture = nullptr;  // guarded by console_mutex()
}  // namespace

void print(std::string_view line) {
  std::lock_guard lock(console_mutex());
  if (g_capture) {
    g_capture->add(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Capture::Capture() {
  std::lock_guard lock(console_mutex());
  previous_ = g_capture;
  g_capture = this;
}

Capture::~Capture() {
  std::lock_guard lock(console_mutex());
  g_capture = previous_;
}

// There is no lock here because print calls this while it already holds the console mutex.
void Capture::add(std::string_view line) { lines_.emplace_back(line); }

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(console_mutex());
  return lines_;
}

bool Capture::contains(std::string_view text) const {
  std::lock_guard lock(console_mutex());
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void Capture::clear() {
  std::lock_guard lock(console_mutex());
  lines_.clear();
}

}  // namespace skv::console
