// The sail, ballast and AIS inventories share their file handling (core/json_inventory.h); the
// same failures must look the same in all three: an unreadable file is reported once, the
// records read before the fault stay, and the file's text is kept beside it before the first
// save overwrites it; a failed save is reported and memory is kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ais/json_ais_inventory_impl.h"
#include "ballast/json_ballast_inventory_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "sails/json_sail_inventory_impl.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

struct BadFile {
  std::string text;
  std::size_t kept;   // records loaded: all but the bad one, or none when the file cannot be read
  std::string line;   // start of the console line that reports it
  std::string names = {};  // how that line names the bad record, when one record is bad
};

struct SailTraits {
  using Inventory = JsonSailInventoryImpl;
  static std::string file(const PathManagerImpl& p) { return p.get_sail_inventory_file_path(); }
  static std::size_t count(const Inventory& i) { return i.get_all_sails().size(); }
  static void add(Inventory& i) { i.add_sail(std::make_unique<SailImpl>("N", "foc")); }
  static std::size_t on_disk(const std::string& f) { return read_json_file(f).size(); }
  static constexpr const char* kSaveError = "Error saving inventory: ";
  static std::vector<BadFile> bad_files() {
    const std::string e = "Error loading inventory: ";
    return {
        {R"([{"id": "a", "name": "A", "sail_type": "spi"}, {"name": "B", "sail_type": "spi"}, {"id": "c", "name": "C", "sail_type": "spi"}])", 2, e,
         "record 2 of 3 (\"B\"): "},
        {R"([{"id": "a", "name": "A", "sail_type": "spi"}, {"id": "b", "name": "B", "sail_type": "spi", "area": "big"}])", 1, e,
         "record 2 of 2 (\"B\"): "},
        {R"([{"id": "a", "name": null, "sail_type": "spi"}])", 0, e},
        {R"([{"id": "a", "name": "A"}])", 0, e},
        {R"({"id": "a", "name": "A", "sail_type": "spi"})", 0, e},
        {R"([{"id": "a", "name": "A", "sail_type": "spi", "year": "2020"}])", 0, e},
        // Refused by its last field: still named by the values a load takes out of good records.
        {R"([{"id": "a", "name": "A", "sail_type": "spi"}, {"id": "b", "name": "Jib", "sail_type": "foc", "metadata": 5}])", 1, e,
         "record 2 of 2 (\"Jib\"): 'metadata' must be an object"},
        {"[", 0, e},
    };
  }
};

struct BallastTraits {
  using Inventory = JsonBallastInventoryImpl;
  static std::string file(const PathManagerImpl& p) { return p.get_ballast_inventory_file_path(); }
  static std::size_t count(const Inventory& i) { return i.get_all_ballasts().size(); }
  static void add(Inventory& i) { i.add_ballast(std::make_unique<BallastImpl>("New", 10)); }
  static std::size_t on_disk(const std::string& f) { return read_json_file(f).size(); }
  static constexpr const char* kSaveError = "Error saving ballast inventory: ";
  static std::vector<BadFile> bad_files() {
    const std::string e = "Error loading ballast inventory: ";
    return {
        {R"({"id": "a", "name": "x"})", 0, e},
        {R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B", "capacity": "abc"}, {"id": "c", "name": "C"}])", 2, e,
         "record 2 of 3 (\"B\"): "},
        {R"([{"id": "a", "name": "A"}, {"id": "b", "name": null}])", 1, e, "record 2 of 2 (id \"b\"): "},
        {R"([{"name": "A"}])", 0, e},
        {R"([1, {"id": "a", "name": "A"}])", 1, e, "record 1 of 2: "},
        {"[" + std::string(100'000, '[') + std::string(100'001, ']'), 0, e},
        {"not json", 0, e},
    };
  }
};

struct AisTraits {
  using Inventory = JsonAISInventoryImpl;
  static std::string file(const PathManagerImpl& p) { return (fs::path(p.get_json_dir()) / "ais_inventory.json").string(); }
  static std::size_t count(const Inventory& i) { return i.get_all_ais().size(); }
  static void add(Inventory& i) { i.add_ais(std::make_unique<AISImpl>("9", "Nine")); }
  static std::size_t on_disk(const std::string& f) { return read_json_file(f).at("ais_entries").size(); }
  static constexpr const char* kSaveError = "Error saving AIS inventory: ";
  static std::vector<BadFile> bad_files() {
    const std::string e = "Error loading AIS inventory: ", unknown = "Unknown format for AIS inventory file";
    return {
        {"{}", 0, unknown},
        {"\"text\"", 0, unknown},
        {"{\"ais_entries\": [", 0, e},
        {R"({"ais_entries": [{"id": "1", "mmsi": "1", "vessel_name": "A"}, {"id": "2", "vessel_name": "B"}]})", 1, e,
         "record 2 of 2 (\"B\"): "},
        {R"({"ais_entries": [{"id": "1", "mmsi": "1", "vessel_name": "A"}, {"id": "2", "mmsi": "2", "vessel_name": "Boat", "metadata": 7}]})",
         1, e, "record 2 of 2 (\"Boat\"): AIS entry metadata is not an object"},
    };
  }
};

// The console lines of the inventory itself (the path manager adds its own debug lines).
std::vector<std::string> reports(const console::Capture& cap) {
  std::vector<std::string> out;
  for (const auto& line : cap.lines())
    if (line.rfind("DEBUG: ", 0) != 0) out.push_back(line);
  return out;
}

template <class Traits>
class JsonInventories : public ::testing::Test {
 protected:
  using Inventory = typename Traits::Inventory;
  test::TempDir root;
  std::string cfg = test::make_config(root);
  PathManagerImpl paths{cfg};
  std::string file = Traits::file(paths);
};

using InventoryKinds = ::testing::Types<SailTraits, BallastTraits, AisTraits>;
TYPED_TEST_SUITE(JsonInventories, InventoryKinds);

TYPED_TEST(JsonInventories, UnreadableFileIsReportedAndKeptBesideBeforeTheFirstSave) {
  for (const BadFile& c : TypeParam::bad_files()) {
    SCOPED_TRACE(c.text);
    std::error_code ec;
    for (const auto& copy : test::kept_copies(this->file)) fs::remove(copy, ec);
    test::write_file(this->file, c.text);
    console::Capture cap;
    typename TypeParam::Inventory inv(this->paths);
    EXPECT_EQ(TypeParam::count(inv), c.kept);
    const auto said = reports(cap);
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind(c.line, 0), 0u) << said[0];
    EXPECT_NE(said[0].find(c.names), std::string::npos) << said[0];
    EXPECT_EQ(inv.load_problems().size(), 1u);
    // Untouched until something is saved; then its text survives beside it, once.
    EXPECT_EQ(test::read_file(this->file), c.text);
    EXPECT_TRUE(test::kept_copies(this->file).empty());
    TypeParam::add(inv);
    const auto copies = test::kept_copies(this->file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(test::read_file(copies[0]), c.text);
    EXPECT_EQ(TypeParam::on_disk(this->file), c.kept + 1);
    EXPECT_TRUE(inv.save_inventory());
    EXPECT_EQ(test::kept_copies(this->file).size(), 1u);
  }
}

TYPED_TEST(JsonInventories, FailedSaveIsReportedAndMemoryKept) {
  typename TypeParam::Inventory inv(this->paths);
  // A file where the inventory's folder should be: neither writing nor creating the folder works.
  const fs::path folder = fs::path(this->file).parent_path();
  fs::remove_all(folder);
  test::write_file(folder, "a file where the folder should be");
  console::Capture cap;
  TypeParam::add(inv);
  EXPECT_EQ(TypeParam::count(inv), 1u);
  EXPECT_TRUE(cap.contains(TypeParam::kSaveError));
  EXPECT_FALSE(inv.save_inventory());
  EXPECT_TRUE(fs::is_regular_file(folder));
}

}  // namespace
}  // namespace skv
