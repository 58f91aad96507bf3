#pragma once
// A data folder with its path manager for the sail tests.

#include <filesystem>
#include <string>

#include "config/path_manager_impl.h"
#include "test_support.h"
#include "test_data_dir.h"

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

}  // namespace skv::test
