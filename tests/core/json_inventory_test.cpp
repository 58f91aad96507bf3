#include "core/json_inventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

struct Item {
  std::string id;
  std::int64_t n = 0;
};

// A minimal record type: {"id": text, "n": whole number}; anything else is a bad object.
struct Fixture {
  test::TempDir root;
  std::string path = root.file("inv/items.json");
  std::vector<std::string> load_errors, save_errors;

  JsonInventoryHooks<Item> hooks() {
    JsonInventoryHooks<Item> h;
    h.from_json = [](const Json& o) {
      if (!o.contains("id") || !o["id"].is_string() || !o.contains("n") || !o["n"].is_number_integer())
        throw std::runtime_error("bad item " + dump_json(o, true, -1));
      return std::make_unique<Item>(Item{o["id"].get<std::string>(), o["n"].get<std::int64_t>()});
    };
    h.to_json = [](const Item& i) { return Json{{"id", i.id}, {"n", i.n}}; };
    h.id_of = [](const Item& i) { return i.id; };
    h.on_load_error = [this](const std::string& e) { load_errors.push_back(e); };
    h.on_save_error = [this](const std::string& e) { save_errors.push_back(e); };
    return h;
  }
};

std::vector<std::string> ids(const JsonInventory<Item>& inv) {
  std::vector<std::string> out;
  for (const Item* i : inv.all()) out.push_back(i->id + "=" + std::to_string(i->n));
  return out;
}

std::unique_ptr<Item> item(std::string id, std::int64_t n) { return std::make_unique<Item>(Item{std::move(id), n}); }

TEST(JsonInventory, PutReplacesInPlaceAndRemovalKeepsOrderAndLookups) {
  Fixture f;
  JsonInventory<Item> inv(f.path, f.hooks());
  inv.put(item("a", 1));
  inv.put(item("b", 2));
  inv.put(item("c", 3));
  Item* replaced = inv.put(item("a", 10));
  EXPECT_EQ(inv.get("a"), replaced);
  EXPECT_EQ(ids(inv), (std::vector<std::string>{"a=10", "b=2", "c=3"}));
  EXPECT_FALSE(inv.remove("zzz"));
  EXPECT_TRUE(inv.remove("b"));
  // The index follows the shift: later records are still found under their id.
  ASSERT_NE(inv.get("c"), nullptr);
  EXPECT_EQ(inv.get("c")->n, 3);
  EXPECT_EQ(inv.get("b"), nullptr);
  inv.put(item("d", 4));
  EXPECT_EQ(ids(inv), (std::vector<std::string>{"a=10", "c=3", "d=4"}));
  EXPECT_EQ(inv.filter([](const Item& i) { return i.n > 3; }).size(), 2u);
}

TEST(JsonInventory, SaveThenLoadKeepsOrderAndLoadAddsToWhatIsThere) {
  Fixture f;
  fs::create_directories(fs::path(f.path).parent_path());
  JsonInventory<Item> inv(f.path, f.hooks());
  EXPECT_TRUE(inv.load());  // no file yet: an empty inventory
  EXPECT_EQ(inv.size(), 0u);
  inv.put(item("z", 1));
  inv.put(item("a", 2));
  ASSERT_TRUE(inv.save());
  EXPECT_EQ(read_json_file(f.path), Json::parse(R"([{"id":"z","n":1},{"id":"a","n":2}])"));

  JsonInventory<Item> again(f.path, f.hooks());
  again.put(item("a", 99));
  again.put(item("m", 5));
  ASSERT_TRUE(again.load());  // not cleared: "a" is replaced in place, "z" joins at the end
  EXPECT_EQ(ids(again), (std::vector<std::string>{"a=2", "m=5", "z=1"}));
  EXPECT_TRUE(f.load_errors.empty());
}

// A bad record costs only itself: the records around it load, and the report names it by its
// position and name. A file that cannot be read at all loads nothing. Either way the file is
// marked, to be copied aside before the first save.
TEST(JsonInventory, BadRecordsAreSkippedAloneAndNamedWhileAnUnreadableFileLoadsNothing) {
  struct Case {
    const char* text;
    std::vector<std::string> loaded;
    std::vector<std::string> problems;  // part of each reported text, in order
  } cases[] = {
      {"{\"id\": \"a\"}", {}, {"does not hold a JSON array but object"}},
      {"[{\"id\": ", {}, {"parse error"}},
      {R"([{"id": "a", "n": 1}, 7, {"id": "c", "n": 3}])", {"a=1", "c=3"}, {"record 2 of 3: it is not a JSON object but 7; skipped"}},
      {R"([{"id": "a", "n": 1}, {"id": "b"}, {"id": "c", "n": 3}])", {"a=1", "c=3"}, {"record 2 of 3 (id \"b\"): bad item"}},
      {R"([{"id": "a", "name": "Aft\ntank"}, {"id": "b", "n": 2}, {"vessel_name": "Ghost"}])",
       {"b=2"},
       {"record 1 of 3 (\"Aft\\ntank\"): bad item", "record 3 of 3 (\"Ghost\"): bad item"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fixture f;
    test::write_file(f.path, c.text);
    JsonInventory<Item> inv(f.path, f.hooks());
    EXPECT_FALSE(inv.load());
    EXPECT_EQ(ids(inv), c.loaded);
    ASSERT_EQ(f.load_errors.size(), c.problems.size());
    ASSERT_EQ(inv.load_problems().size(), c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_NE(f.load_errors[i].find(c.problems[i]), std::string::npos) << f.load_errors[i];
      EXPECT_EQ(inv.load_problems()[i], f.load_errors[i]);
    }
    EXPECT_TRUE(inv.has_unreadable_file());
    EXPECT_EQ(test::read_file(f.path), c.text);  // loading never writes
  }
}

TEST(JsonInventory, RejectedDocumentIsReportedByTheHookAndCopiedAsideOnceOnSave) {
  Fixture f;
  test::write_file(f.path, R"({"other": []})");
  auto hooks = f.hooks();
  int rejected = 0;
  hooks.entries_of = [&](Json& doc) -> Json* {
    if (!doc.contains("items")) {
      ++rejected;
      return nullptr;
    }
    return &doc["items"];
  };
  hooks.document_of = [](Json entries) { return Json{{"items", std::move(entries)}}; };
  JsonInventory<Item> inv(f.path, hooks);
  EXPECT_FALSE(inv.load());
  EXPECT_EQ(rejected, 1);
  EXPECT_TRUE(f.load_errors.empty());  // the hook reported it itself
  inv.put(item("a", 1));
  {
    console::Capture quiet;
    ASSERT_TRUE(inv.save());
    ASSERT_TRUE(inv.save());
  }
  const auto copies = test::kept_copies(f.path);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::read_file(copies[0]), R"({"other": []})");
  EXPECT_EQ(read_json_file(f.path), Json::parse(R"({"items": [{"id": "a", "n": 1}]})"));
  EXPECT_FALSE(inv.has_unreadable_file());
}

TEST(JsonInventory, SaveFailuresLeaveThePreviousFileWhole) {
  Fixture f;
  JsonInventory<Item> inv(f.path, f.hooks());
  inv.put(item("a", 1));
  // No folder, and the inventory may not create it.
  EXPECT_FALSE(inv.save());
  ASSERT_EQ(f.save_errors.size(), 1u);
  EXPECT_NE(f.save_errors[0].find("No such directory"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.path));

  // It may: the folder appears.
  auto creating = f.hooks();
  creating.create_directory_on_save = true;
  JsonInventory<Item> inv2(f.path, creating);
  inv2.put(item("a", 1));
  ASSERT_TRUE(inv2.save());
  const std::string before = test::read_file(f.path);

  // A record that cannot be written: nothing of the new state reaches the file.
  auto failing = f.hooks();
  failing.to_json = [](const Item& i) -> Json {
    if (i.id == "bad") throw std::runtime_error("cannot write bad");
    return Json{{"id", i.id}, {"n", i.n}};
  };
  JsonInventory<Item> inv3(f.path, failing);
  inv3.put(item("a", 2));
  inv3.put(item("bad", 3));
  EXPECT_FALSE(inv3.save());
  EXPECT_EQ(f.save_errors.back(), "cannot write bad");
  EXPECT_EQ(test::read_file(f.path), before);
}

TEST(KeepCopyOfUnreadableFile, NothingForAMissingFileAndDistinctNamesWithinOneSecond) {
  test::TempDir dir;
  console::Capture cap;
  EXPECT_EQ(keep_copy_of_unreadable_file(dir.file("none.json")), "");
  test::write_file(dir.file("x.json"), "one");
  const std::string first = keep_copy_of_unreadable_file(dir.file("x.json"));
  const std::string second = keep_copy_of_unreadable_file(dir.file("x.json"));
  EXPECT_NE(first, second);
  EXPECT_EQ(test::read_file(first), "one");
  EXPECT_EQ(test::read_file(second), "one");
  EXPECT_EQ(test::kept_copies(dir.file("x.json")).size(), 2u);
  EXPECT_TRUE(cap.contains("Kept a copy of the unreadable file: " + first));
}

}  // namespace
}  // namespace skv
