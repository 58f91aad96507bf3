#pragma once
// Small helpers shared by the tests: a scratch folder removed at the end, file reading.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/uuid.h"

namespace skv::test {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("skv_test_" + skv::random_hex(12))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A data folder in the default layout: <root>/data/config.json holding the given text.
inline std::string make_config(const TempDir& root, const std::string& json = "{}") {
  const auto path = root.path() / "data" / "config.json";
  write_file(path, json);
  return path.string();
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
