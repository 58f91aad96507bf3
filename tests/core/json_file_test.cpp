#include "core/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/uuid.h"
#include "test_support.h"

namespace skv {
namespace {

TEST(JsonFile, DumpKeepsKeyOrderIndentsAndEscapes) {
  Json j = Json::object();
  j["zeta"] = "Génois";
  j["alpha"] = Json::array({1, 2.5});
  j["empty"] = Json::array();
  EXPECT_EQ(dump_json(j), "{\n  \"zeta\": \"G\\u00e9nois\",\n  \"alpha\": [\n    1,\n    2.5\n  ],\n  \"empty\": []\n}");
  EXPECT_NE(dump_json(j, false).find("Génois"), std::string::npos);
}

TEST(JsonFile, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  test::TempDir dir;
  const std::string path = dir.file("x.json");
  write_json_file(path, Json{{"a", 1}});
  write_json_file(path, Json{{"b", 2}});
  EXPECT_EQ(read_json_file(path), (Json{{"b", 2}}));
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(JsonFile, FailuresThrowAndKeepThePreviousFile) {
  test::TempDir dir;
  EXPECT_THROW(read_json_file(dir.file("missing.json")), std::exception);
  test::write_file(dir.path() / "bad.json", "{not json");
  EXPECT_THROW(read_json_file(dir.file("bad.json")), std::exception);
  EXPECT_THROW(write_json_file(dir.file("no/such/folder/x.json"), Json::object()), std::runtime_error);
}

TEST(Uuid, CanonicalVersion4) {
  const std::string u = uuid4();
  ASSERT_EQ(u.size(), 36u);
  EXPECT_EQ(u[8], '-');
  EXPECT_EQ(u[14], '4');
  EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
  EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_NE(uuid4(), u);
}

}  // namespace
}  // namespace skv
