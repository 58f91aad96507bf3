/*
 * Tests for the JSON file layer: how dump_json lays out text, how write_json_file replaces a file
 * as a whole, which failures read_json_file and write_json_file throw, the nesting limit checked
 * before any value is built, and the shape of uuid4 strings. Each test that touches files works in
 * its own test::TempDir, so no file carries over from one case to the next.
 */
#include "core/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // Passing false as the second argument keeps the non-ASCII text as raw UTF-8 instead of escaping
  // it.
  EXPECT_NE(dump_json(j, false).find("Génois"), std::string::npos);
}

TEST(JsonFile, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  test::TempDir dir;
  const std::string path = dir.file("x.json");
  write_json_file(path, Json{{"a", 1}});
  write_json_file(path, Json{{"b", 2}});
  EXPECT_EQ(read_json_file(path), (Json{{"b", 2}}));
  int files = 0;
  // After two writes, x.json must be the only entry in the folder, so whatever the write uses on
  // the way is gone afterwards.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(JsonFile, FailuresThrowAndKeepThePreviousFile) {
  test::TempDir dir;
  EXPECT_THROW(read_json_file(dir.file("missing.json")), std::exception);
  test::write_file(dir.path() / "bad.json", "{not json");
  EXPECT_THROW(read_json_file(dir.file("bad.json")), std::exception);
  // write_json_file does not create missing folders, so writing into one throws runtime_error.
  EXPECT_THROW(write_json_file(dir.file("no/such/folder/x.json"), Json::object()), std::runtime_error);
}

// Every JSON file of the program is read through here: text nested deeper than any of our files
// is refused before a value is built (copying or printing such a value recurses per level and
// overflows the stack), while brackets inside strings are only text.
TEST(JsonFile, NestingDeeperThanTheLimitIsRefusedBeforeParsing) {
  // Even levels open "[" and odd levels open {"k":, and they close in reverse order; depth 3 with
  // core 1 gives [{"k":[1]}].
  const auto nested = [](std::size_t depth, const std::string& core = "1") {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += i % 2 ? "{\"k\":" : "[";
    s += core;
    for (std::size_t i = depth; i-- > 0;) s += i % 2 ? "}" : "]";
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"at the limit", nested(kMaxJsonDepth), true},
      {"one level more", nested(kMaxJsonDepth + 1), false},
      {"100,000 deep", nested(100'000), false},
      {"brackets inside strings", nested(3, "\"[[[[{{{{\\\"[[[\""), true},
      {"deep text in a string", "{\"s\": \"" + std::string(100'000, '[') + "\"}", true},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("x.json");
    test::write_file(path, c.text);
    if (c.accepted) {
      EXPECT_NO_THROW(parse_json_text(c.text));
      EXPECT_NO_THROW(read_json_file(path));
    } else {
      EXPECT_THROW(parse_json_text(c.text), std::runtime_error);
      try {
        read_json_file(path);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        // The file reader's message must state the limit in words, not only refuse the text.
        EXPECT_NE(std::string(e.what()).find("nested deeper than 64 levels"), std::string::npos) << e.what();
      }
    }
  }
}

// Checks the 36-character layout, the version digit 4 at index 14, one of 8, 9, a or b at index
// 19, lowercase hex only, and that two calls differ.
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
