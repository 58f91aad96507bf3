/*
 * Tests the JSON-file AIS inventory on a fresh config in a temporary directory. Each test opens an
 * inventory on the path manager, acts through the inventory interface, and checks both the objects
 * returned and the ais_inventory.json file in the JSON directory. The tests cover the file's
 * object layout and key order, reading an older bare array, how adding stamps and replaces
 * records, MMSI lookup by exact Json value, ASCII escaping on disk, removal that leaves the file
 * untouched when the id is unknown, and loading on a background thread.
 */
#include "ais/json_ais_inventory_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/local_time.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

class JsonAISInventory : public ::testing::Test {
 protected:
  // Members are built in declaration order. root comes before paths, so the temporary directory
  // exists before the path manager is configured from it.
  JsonAISInventory() : paths(test::make_config(root)) {}

  // Each call builds a new inventory on the same paths, so a second open() reads back only what
  // the first wrote to disk.
  std::unique_ptr<JsonAISInventoryImpl> open() { return std::make_unique<JsonAISInventoryImpl>(paths); }
  fs::path file() const { return fs::path(paths.get_json_dir()) / "ais_inventory.json"; }
  Json on_disk() const { return read_json_file(file().string()); }

  test::TempDir root;
  console::Capture capture;  // the path manager's and the inventory's console lines
  PathManagerImpl paths;
};

// An add date is text of exactly 19 characters that parse_iso8601 accepts, the YYYY-MM-DD HH:MM:SS
// form with a space.
bool is_add_date(const Json& v) {
  return v.is_string() && v.get<std::string>().size() == 19 && parse_iso8601(v.get<std::string>()).has_value();
}

TEST_F(JsonAISInventory, FirstAddWritesTheObjectForm) {
  auto inv = open();
  EXPECT_TRUE(inv->get_all_ais().empty());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(inv->load_inventory());

  const std::string id = inv->add_ais(std::make_unique<AISImpl>("244000001", "Zeta"));
  // The first add creates the file that did not exist before, and the generated id must be 36
  // characters long.
  EXPECT_EQ(id.size(), 36u);
  const Json doc = on_disk();
  ASSERT_TRUE(doc.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  // The key order is compared, not just the set of keys, so the writer must keep add_date before
  // ais_entries.
  EXPECT_EQ(keys, (std::vector<std::string>{"add_date", "ais_entries"}));
  EXPECT_TRUE(is_add_date(doc["add_date"]));
  ASSERT_EQ(doc["ais_entries"].size(), 1u);
  const Json& entry = doc["ais_entries"][0];
  keys.clear();
  for (const auto& [k, v] : entry.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "mmsi", "vessel_name", "metadata"}));
  EXPECT_EQ(entry["id"], id);
  EXPECT_EQ(entry["mmsi"], "244000001");
  EXPECT_TRUE(is_add_date(entry["metadata"]["add_date"]));
}

TEST_F(JsonAISInventory, OlderBareArrayIsReadAndRewrittenAsObject) {
  test::write_file(file(), R"([
    {"id": "one", "mmsi": "244000001", "vessel_name": "Zeta", "metadata": {"add_date": "2025-09-15 18:41:43", "x": 1}},
    {"id": "two", "mmsi": 244000002, "vessel_name": "Alpha"}
  ])");
  auto inv = open();
  const auto all = inv->get_all_ais();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->id(), "one");
  EXPECT_EQ(all[0]->metadata()["x"], 1);
  // A record read without metadata gets an empty object, and save writes that empty object back
  // out.
  EXPECT_EQ(all[1]->metadata(), Json::object());
  // The MMSI stored as a number stays a number: a text does not find it.
  EXPECT_EQ(all[1]->mmsi(), Json(244000002));
  // Lookup compares the stored Json value including its type, so the string form misses an MMSI
  // stored as a number.
  EXPECT_EQ(inv->get_ais_by_mmsi("244000002"), nullptr);
  EXPECT_EQ(inv->get_ais_by_mmsi(Json(244000002)), all[1]);

  ASSERT_TRUE(inv->save_inventory());
  const Json doc = on_disk();
  EXPECT_TRUE(doc.contains("add_date"));
  EXPECT_EQ(doc["ais_entries"][1]["metadata"], Json::object());
  EXPECT_EQ(doc["ais_entries"][1]["mmsi"], Json(244000002));
  EXPECT_EQ(doc["ais_entries"][0]["metadata"]["add_date"], "2025-09-15 18:41:43");
}

TEST_F(JsonAISInventory, AddStampsEditKeepsReAddReplacesInPlace) {
  auto inv = open();
  const std::string a = inv->add_ais(std::make_unique<AISImpl>("1", "First", "id-a"));
  const std::string b = inv->add_ais(std::make_unique<AISImpl>("2", "Second", "id-b"));
  AISInterface* rec = inv->get_ais(a);
  ASSERT_NE(rec, nullptr);
  // metadata() returns a reference into the stored record, so this edit lives in the inventory and
  // save writes the old date as set.
  rec->metadata()["add_date"] = "2000-01-01 00:00:00";
  rec->set_vessel_name("First renamed");
  ASSERT_TRUE(inv->save_inventory());
  EXPECT_EQ(on_disk()["ais_entries"][0]["metadata"]["add_date"], "2000-01-01 00:00:00");
  EXPECT_EQ(on_disk()["ais_entries"][0]["vessel_name"], "First renamed");

  // Adding under an existing id replaces the record at its old position and stamps a new add date
  // over the one it brought. The count stays two, and a fresh open shows the same on disk.
  auto again = std::make_unique<AISImpl>("1", "First again", "id-a");
  again->metadata()["add_date"] = "2000-01-01 00:00:00";
  inv->add_ais(std::move(again));
  const auto all = inv->get_all_ais();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->id(), a);
  EXPECT_EQ(all[0]->vessel_name(), "First again");
  EXPECT_NE(all[0]->metadata()["add_date"], "2000-01-01 00:00:00");
  EXPECT_EQ(all[1]->id(), b);
  EXPECT_EQ(open()->get_all_ais().size(), 2u);
}

// Another implementation of the record interface is stored as a copy built from its to_dict.
class PlainRecord : public AISInterface {
 public:
  const std::string& id() const override { return id_; }
  const Json& mmsi() const override { return mmsi_; }
  void set_mmsi(Json) override {}
  const std::string& vessel_name() const override { return name_; }
  void set_vessel_name(std::string) override {}
  const Json& metadata() const override { return meta_; }
  Json& metadata() override { return meta_; }
  Json to_dict() const override { return {{"id", id_}, {"mmsi", mmsi_}, {"vessel_name", name_}, {"metadata", meta_}}; }

 private:
  std::string id_ = "plain";
  Json mmsi_ = "3";
  std::string name_ = "Plain";
  Json meta_ = Json::object();
};

TEST_F(JsonAISInventory, SameMmsiTwiceAccentsRemoval) {
  auto inv = open();
  const std::string first = inv->add_ais(std::make_unique<AISImpl>("244000001", "Étoile du Sud"));
  const std::string second = inv->add_ais(std::make_unique<AISImpl>("244000001", "Twin"));
  EXPECT_EQ(inv->add_ais(std::make_unique<PlainRecord>()), "plain");
  EXPECT_EQ(inv->get_ais("plain")->vessel_name(), "Plain");

  // With two records sharing an MMSI, lookup returns the one added first.
  EXPECT_EQ(inv->get_ais_by_mmsi("244000001")->id(), first);
  EXPECT_EQ(inv->get_ais_by_mmsi("244000009"), nullptr);

  const std::string text = test::read_file(file());
  EXPECT_NE(text.find("\\u00c9toile du Sud"), std::string::npos);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
  EXPECT_EQ(open()->get_ais(first)->vessel_name(), "Étoile du Sud");

  // Removing an unknown id returns false and changes neither the file's content nor its
  // modification time.
  const auto before = fs::last_write_time(file());
  const std::string content = test::read_file(file());
  EXPECT_FALSE(inv->remove_ais("unknown"));
  EXPECT_EQ(fs::last_write_time(file()), before);
  EXPECT_EQ(test::read_file(file()), content);

  EXPECT_TRUE(inv->remove_ais(second));
  // Three records less the removed one leaves two on a fresh read from disk.
  EXPECT_EQ(open()->get_all_ais().size(), 2u);
}

// Read off the calling thread, the inventory gives what a load in the constructor gives, the
// skipped record included; an inventory dropped while still reading waits for the reader.
TEST_F(JsonAISInventory, ReadInTheBackgroundGivesWhatAReadNowGives) {
  // The leading 42 is not a record. It is the single load problem, and the 2000 records after it
  // still load.
  std::string text = R"({"ais_entries": [42)";
  for (int i = 0; i < 2000; ++i)
    text += R"(, {"id": "id-)" + std::to_string(i) + R"(", "mmsi": "2440)" + std::to_string(10000 + i) +
            R"(", "vessel_name": "V", "metadata": {}})";
  test::write_file(file(), text + "]}");
  // This inventory is destroyed right after construction, while its background read may still be
  // running.
  std::make_unique<JsonAISInventoryImpl>(paths, JsonAISInventoryImpl::Load::InBackground).reset();

  JsonAISInventoryImpl now(paths);
  JsonAISInventoryImpl background(paths, JsonAISInventoryImpl::Load::InBackground);
  // The background inventory must already give all 2000 records here, not a partial list.
  ASSERT_EQ(background.get_all_ais().size(), 2000u);
  EXPECT_TRUE(background.loaded());
  EXPECT_EQ(background.get_ais("id-1999")->mmsi(), "244011999");
  EXPECT_EQ(background.load_problems(), now.load_problems());
  ASSERT_EQ(background.load_problems().size(), 1u);
}

}  // namespace
}  // namespace skv
