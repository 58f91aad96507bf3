/*
 * Tests the JSON file store of ballasts, built on a PathManagerImpl over a temporary
 * configuration. Each test makes the environment, builds the inventory and checks both the objects
 * it returns and the file it writes. Every add, replace, remove or update that succeeds is written
 * to the file straight away. Lookups find ballasts by id or by a position matched without regard
 * to letter case, and an update that fails leaves the ballast unchanged.
 */
#include "ballast/json_ballast_inventory_impl.h"
#include "config/path_manager_impl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// Reads a stored sample file from the test data folder.
std::string fixture(const std::string& name) {
  return test::read_file(fs::path(SKV_TEST_DATA_DIR) / "sails" / name);
}

// The members are initialised in declaration order: the config needs root, the path manager needs
// the config, and the file path comes from the path manager.
struct BallastEnv {
  test::TempDir root;
  std::string cfg = test::make_config(root);
  PathManagerImpl paths{cfg};
  std::string file = paths.get_ballast_inventory_file_path();
};

std::vector<std::string> names_of(const std::vector<BallastInterface*>& v) {
  std::vector<std::string> out;
  for (auto* b : v) out.push_back(b->name());
  return out;
}

// The sample holds a non-ASCII name and a foreign state; after deleting the file, saving must
// write back exactly the same bytes.
TEST(JsonBallastInventory, FixtureRoundTripsByteForByte) {
  BallastEnv env;
  const std::string text = fixture("ballast_inventory.json");
  test::write_file(env.file, text);
  JsonBallastInventoryImpl inv(env.paths);
  ASSERT_EQ(inv.get_all_ballasts().size(), 2u);
  EXPECT_EQ(inv.get_all_ballasts()[0]->name(), "Réservoir avant");
  EXPECT_EQ(inv.get_all_ballasts()[1]->state(), "pumping");
  fs::remove(env.file);
  ASSERT_TRUE(inv.save_inventory());
  EXPECT_EQ(test::read_file(env.file), text);
}

TEST(JsonBallastInventory, MissingFileThenFirstAddCreatesFolderAndFile) {
  BallastEnv env;
  // Removing the whole folder checks that the first add creates both the folder and the file.
  fs::remove_all(fs::path(env.file).parent_path());
  console::Capture cap;
  JsonBallastInventoryImpl inv(env.paths);
  // A missing file loads as an empty inventory, without error and without creating the file.
  EXPECT_TRUE(inv.load_inventory());
  EXPECT_TRUE(inv.get_all_ballasts().empty());
  EXPECT_FALSE(fs::exists(env.file));
  const std::string id = inv.add_ballast(std::make_unique<BallastImpl>("Fwd", 100, 20, "Forward"));
  ASSERT_TRUE(fs::exists(env.file));
  EXPECT_EQ(read_json_file(env.file)[0]["id"], id);
  // Creating the file this way prints nothing to the console.
  EXPECT_TRUE(cap.lines().empty());
}

TEST(JsonBallastInventory, AddReplaceRemoveAndLookup) {
  BallastEnv env;
  JsonBallastInventoryImpl inv(env.paths);
  const std::string a = inv.add_ballast(std::make_unique<BallastImpl>("A", 100, 0, "aft"));
  inv.add_ballast(std::make_unique<BallastImpl>("B", 100, 0, "Forward"));
  inv.add_ballast(std::make_unique<BallastImpl>("C", 100, 0, "AFT"));
  // Adding with an existing id replaces that ballast in its place in the order, rather than
  // appending a new one.
  inv.add_ballast(std::make_unique<BallastImpl>("A2", 50, 0, "midship port", a));  // same id: in place
  EXPECT_EQ(names_of(inv.get_all_ballasts()), (std::vector<std::string>{"A2", "B", "C"}));
  // The query "Aft" matches the stored "aft" of C; A, which was also aft, now sits midship after
  // its replacement.
  EXPECT_EQ(names_of(inv.get_ballasts_by_position("Aft")), (std::vector<std::string>{"C"}));
  EXPECT_EQ(inv.get_ballast(a)->name(), "A2");
  EXPECT_EQ(inv.get_ballast("nope"), nullptr);

  const std::string before = test::read_file(env.file);
  // Removing an unknown id returns false and leaves the file untouched.
  EXPECT_FALSE(inv.remove_ballast("nope"));
  EXPECT_EQ(test::read_file(env.file), before);
  EXPECT_TRUE(inv.remove_ballast(a));
  EXPECT_EQ(read_json_file(env.file).size(), 2u);
}

TEST(JsonBallastInventory, UpdateAppliesInOrderAndRecomputesState) {
  BallastEnv env;
  JsonBallastInventoryImpl inv(env.paths);
  const std::string id = inv.add_ballast(std::make_unique<BallastImpl>("T", 200, 150, "aft"));
  inv.get_ballast(id)->set_state("pumping");

  // An unknown id is refused.
  EXPECT_FALSE(inv.update_ballast("unknown", Json{{"name", "x"}}));
  // Lowering the capacity below the volume lowers the volume; a state key has no effect.
  ASSERT_TRUE(inv.update_ballast(id, Json{{"capacity", 100}, {"state", "weird"}, {"position", "Forward"}}));
  BallastInterface* t = inv.get_ballast(id);
  EXPECT_EQ(t->capacity(), 100.0);
  EXPECT_EQ(t->current_volume(), 100.0);
  EXPECT_EQ(t->state(), "full");
  EXPECT_EQ(t->position(), "forward");
  // Capacity is applied before the volume, so the volume is clamped to the new capacity.
  ASSERT_TRUE(inv.update_ballast(id, Json{{"current_volume", "250"}, {"capacity", 300}, {"name", "T2"},
                                          {"metadata", {{"k", 1}}}}));
  EXPECT_EQ(t->current_volume(), 250.0);
  EXPECT_EQ(t->state(), "partial");
  EXPECT_EQ(read_json_file(env.file)[0]["name"], "T2");
  EXPECT_EQ(read_json_file(env.file)[0]["metadata"], (Json{{"k", 1}}));
  // A negative capacity becomes 0, which cuts the volume to 0 as well.
  ASSERT_TRUE(inv.update_ballast(id, Json{{"capacity", -4}}));
  EXPECT_EQ(t->capacity(), 0.0);
  EXPECT_EQ(t->state(), "empty");

  // A value that cannot be converted changes nothing at all.
  console::Capture cap;
  // The name is valid but the capacity is not a number, so the whole update is dropped and only an
  // error line is printed.
  EXPECT_FALSE(inv.update_ballast(id, Json{{"name", "changed"}, {"capacity", "lots"}}));
  EXPECT_EQ(t->name(), "T2");
  EXPECT_TRUE(cap.contains("Error updating ballast: "));
}

}  // namespace
}  // namespace skv
