#pragma once
// A data folder with its path manager for the sail tests.

#include <filesystem>
#include <string>

#include "config/path_manager_impl.h"
#include "test_support.h"

namespace skv::test {

struct SailEnv {
  TempDir root;
  std::string cfg = make_config(root);
  PathManagerImpl paths{cfg};
  std::string inventory_file = paths.get_sail_inventory_file_path();
};

inline std::string sails_fixture(const std::string& name) {
  return read_file(std::filesystem::path(SKV_TEST_DATA_DIR) / "sails" / name);
}

// Files beside path whose names start with "<file name>.unreadable-".
inline std::vector<std::filesystem::path> kept_copies(const std::string& path) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path p(path);
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path()))
    if (e.path().filename().string().rfind(p.filename().string() + ".unreadable-", 0) == 0) out.push_back(e.path());
  return out;
}

}  // namespace skv::test
