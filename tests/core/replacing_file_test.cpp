#include "core/replacing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

std::size_t temporaries(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(".tmp_", 0) == 0;
  return n;
}

TEST(ReplacingFile, TargetChangesOnlyOnCommitAndNoTemporaryStays) {
  test::TempDir dir;
  const std::string target = dir.file("t.json");
  test::write_file(target, "old");
  {
    ReplacingFile f(target, ".json");
    EXPECT_EQ(fs::path(f.path()).parent_path(), dir.path());
    EXPECT_EQ(fs::path(f.path()).extension(), ".json");
    f.write_all("abandoned");
    EXPECT_EQ(test::read_file(target), "old");
  }  // not committed: the temporary file goes, the target stays
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_EQ(temporaries(dir.path()), 0u);
  {
    ReplacingFile f(target);
    test::write_file(f.path(), "written by another writer");  // e.g. a library given the path
    f.commit();
  }
  EXPECT_EQ(test::read_file(target), "written by another writer");
  EXPECT_EQ(temporaries(dir.path()), 0u);
}

TEST(ReplacingFile, FailuresThrowWithTheCauseAndLeaveTheTargetWhole) {
  test::TempDir dir;
  // No folder for the temporary file.
  ReplacingFile nowhere(dir.path() / "missing" / "t.json");
  try {
    nowhere.write_all("x");
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("cannot create"), std::string::npos) << e.what();
  }
  // Nothing written: commit has nothing to put in place.
  ReplacingFile unwritten(dir.file("u.json"));
  EXPECT_THROW(unwritten.commit(), std::system_error);
  EXPECT_FALSE(fs::exists(dir.file("u.json")));
  // A folder with files in it where the file should go: the rename is refused.
  fs::create_directories(dir.path() / "busy");
  test::write_file(dir.path() / "busy" / "inside", "kept");
  {
    ReplacingFile over_folder(dir.path() / "busy");
    over_folder.write_all("x");
    EXPECT_THROW(over_folder.commit(), std::system_error);
  }
  EXPECT_EQ(test::read_file(dir.path() / "busy" / "inside"), "kept");
  EXPECT_EQ(temporaries(dir.path()), 0u);
}

}  // namespace
}  // namespace skv
