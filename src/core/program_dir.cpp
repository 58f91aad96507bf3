/*
 * Finds the running program's folder through the /proc/self/exe link, falling back to the current
 * directory, and builds the default configuration path beneath it.
 */
#include "core/program_dir.h"

#include <filesystem>

namespace skv {

std::string program_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

std::string default_config_path() {
  return (std::filesystem::path(program_dir()) / "data" / "config.json").string();
}

}  // namespace skv
