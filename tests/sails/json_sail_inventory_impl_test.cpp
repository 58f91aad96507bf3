/*
 * Tests the JSON-backed sail inventory and the SailImpl record. A fixture is loaded and must be
 * written back unchanged. Legacy or partial sail objects are normalised on read, with hours
 * becoming seconds, types lower-cased and missing ids generated. Adding, replacing by id and
 * removing sails each rewrite the file at once. The safe-name helper and the dict round trip are
 * checked at the end. Each test builds its own SailEnv, so the inventory file lives in a fresh
 * temporary data folder.
 */
#include "sails/json_sail_inventory_impl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console.h"
#include "sails_test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Collects sail names in the inventory's own order, so a single vector comparison checks both
// membership and order.
std::vector<std::string> names_of(const std::vector<SailInterface*>& v) {
  std::vector<std::string> out;
  for (auto* s : v) out.push_back(s->name());
  return out;
}

// The bytes written after the reload must equal the fixture exactly, so key order, number
// formatting, accented names and the null year all have to survive a load and save cycle.
TEST(JsonSailInventory, FixtureRoundTripsByteForByte) {
  test::SailEnv env;
  const std::string text = test::sails_fixture("sail_inventory.json");
  test::write_file(env.inventory_file, text);
  JsonSailInventoryImpl inv(env.paths);
  ASSERT_EQ(inv.get_all_sails().size(), 2u);
  SailInterface* g = inv.get_all_sails()[0];
  EXPECT_EQ(g->name(), "Génois 1");
  EXPECT_EQ(g->year(), 2021);
  EXPECT_EQ(g->metadata()["angle_max_deg"], 120);
  // The second fixture sail has no year and reads as an empty optional, not as zero.
  EXPECT_EQ(inv.get_all_sails()[1]->year(), std::nullopt);
  // Deleting the file first shows that save_inventory writes from the records held in memory.
  fs::remove(env.inventory_file);
  ASSERT_TRUE(inv.save_inventory());
  EXPECT_EQ(test::read_file(env.inventory_file), text);
}

TEST(JsonSailInventory, ReadingRulesOfOneObject) {
  // Older usage in hours, capitals in the type, empty id, missing optional keys.
  test::SailEnv env;
  test::write_file(env.inventory_file, R"([
    {"id": "", "name": "Old", "sail_type": "GÉNOIS", "usage_hours": 1.5},
    {"id": "b", "name": "New", "sail_type": "Spi", "usage_seconds": 10, "usage_hours": 99, "year": 2019.0}
  ])");
  console::Capture cap;
  JsonSailInventoryImpl inv(env.paths);
  // Legacy keys are accepted silently, with no console line.
  EXPECT_TRUE(cap.lines().empty());
  ASSERT_EQ(inv.get_all_sails().size(), 2u);
  SailInterface* old = inv.get_all_sails()[0];
  // The empty id is replaced by a freshly generated 36-character id.
  EXPECT_EQ(old->id().size(), 36u);
  EXPECT_EQ(old->sail_type(), "génois");
  // The legacy hours value is converted: 1.5 h × 3600 gives 5400 seconds.
  EXPECT_EQ(old->usage_seconds(), 5400.0);
  EXPECT_EQ(old->area(), 0.0);
  EXPECT_EQ(old->manufacturer(), "");
  EXPECT_EQ(old->metadata(), Json::object());
  // When both keys are present, usage_seconds wins: 10, not 99 × 3600.
  EXPECT_EQ(inv.get_sail("b")->usage_seconds(), 10.0);
  // A year stored as the float 2019.0 is read as the integer 2019.
  EXPECT_EQ(inv.get_sail("b")->year(), 2019);
  // Type lookup ignores case, including the accented capital É.
  EXPECT_EQ(names_of(inv.get_sails_by_type("GÉNOIS")), (std::vector<std::string>{"Old"}));
  EXPECT_EQ(names_of(inv.get_sails_by_type("SPI")), (std::vector<std::string>{"New"}));

  ASSERT_TRUE(inv.save_inventory());
  const Json saved = read_json_file(env.inventory_file);
  EXPECT_EQ(saved[0]["usage_seconds"], 5400.0);
  // Only usage_seconds is written back, so the legacy hours key disappears after the first save.
  EXPECT_FALSE(saved[0].contains("usage_hours"));
  EXPECT_EQ(saved[0]["metadata"], Json::object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : saved[1].items()) keys.push_back(k);
  // Every saved object carries all eight keys in this fixed order, including the defaulted area,
  // manufacturer and year.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "sail_type", "area", "manufacturer", "year", "usage_seconds",
                                            "metadata"}));
}

TEST(JsonSailInventory, AddReplaceInPlaceRemoveAndFirstWrite) {
  test::SailEnv env;
  JsonSailInventoryImpl inv(env.paths);
  // Loading with no file on disk succeeds and creates nothing.
  EXPECT_TRUE(inv.load_inventory());
  EXPECT_FALSE(fs::exists(env.inventory_file));
  const std::string a = inv.add_sail(std::make_unique<SailImpl>("A", "foc"));
  // add_sail writes the whole inventory immediately, so the first add is what creates the file.
  EXPECT_TRUE(fs::exists(env.inventory_file));
  inv.add_sail(std::make_unique<SailImpl>("B", "spi"));
  SailInterface* before = inv.get_sail(a);
  before->set_usage_seconds(12.0);  // records are shared, changed in place
  EXPECT_EQ(inv.get_all_sails()[0]->usage_seconds(), 12.0);
  // The id passed last matches A's, so this add replaces A in its slot instead of appending: "A
  // bis" comes before "B".
  inv.add_sail(std::make_unique<SailImpl>("A bis", "foc", 1.0, "", std::nullopt, a));
  EXPECT_EQ(names_of(inv.get_all_sails()), (std::vector<std::string>{"A bis", "B"}));
  EXPECT_EQ(read_json_file(env.inventory_file)[0]["name"], "A bis");

  const std::string text = test::read_file(env.inventory_file);
  // An unknown id returns false and leaves the file byte-identical.
  EXPECT_FALSE(inv.remove_sail("unknown"));
  EXPECT_EQ(test::read_file(env.inventory_file), text);
  EXPECT_TRUE(inv.remove_sail(a));
  EXPECT_EQ(names_of(inv.get_all_sails()), (std::vector<std::string>{"B"}));
  EXPECT_EQ(read_json_file(env.inventory_file).size(), 1u);
  // Ordinary saves leave no side copies of the inventory file.
  EXPECT_TRUE(test::kept_copies(env.inventory_file).empty());
}

TEST(SailImpl, SafeNameAndDefaults) {
  // Spaces and hyphens become underscores and letters are lower-cased, while accents, dots and
  // slashes are kept: "Code 0-Light" gives "code_0_light".
  EXPECT_EQ(sail_safe_name("Code 0-Light"), "code_0_light");
  EXPECT_EQ(sail_safe_name("Génois Été"), "génois_été");
  EXPECT_EQ(sail_safe_name("a.b/c"), "a.b/c");
  SailImpl s("Main", "Grand-Voile");
  // The constructor lower-cases the type.
  EXPECT_EQ(s.sail_type(), "grand-voile");
  // to_dict writes every default explicitly, in the same key order as the saved file: area 0.0,
  // empty manufacturer, null year, zero usage and empty metadata.
  EXPECT_EQ(s.to_dict().dump(), R"({"id":")" + s.id() +
                                    R"(","name":"Main","sail_type":"grand-voile","area":0.0,"manufacturer":"","year":null,"usage_seconds":0.0,"metadata":{}})");
  // Another implementation of the interface is stored through its serialised form.
  SailImpl copy = *SailImpl::from_dict(s.to_dict());
  // from_dict of to_dict yields a record whose dict equals the original.
  EXPECT_EQ(copy.to_dict(), s.to_dict());
}

}  // namespace
}  // namespace skv
