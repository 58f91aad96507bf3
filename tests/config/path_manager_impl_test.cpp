/*
 * PathManagerImpl is built from a config.json path and lays out the data tree under the folder
 * holding that file's "data" folder, or under paths.data. Construction creates a fixed set of
 * folders. It reads udp, mmsi and message-limit keys, falling back to defaults when one is missing
 * or of the wrong type. Saves reread the file, so two holders do not erase each other's keys. The
 * tests build configs with test::make_config, which writes root/data/config.json, and collect
 * console output with console::Capture.
 */
#include "config/path_manager_impl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/console.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace skv {
namespace {

// With "{}" every path and value comes from the defaults, and the base folder is the temporary
// root.
TEST(PathManager, EmptyObjectGivesDefaultTree) {
  test::TempDir root;
  const std::string cfg = test::make_config(root);
  console::Capture cap;
  PathManagerImpl pm(cfg);
  const fs::path base = root.path();
  EXPECT_EQ(pm.get_base_dir(), base.string());
  EXPECT_EQ(pm.get_data_dir(), (base / "data").string());
  EXPECT_EQ(pm.get_config_file_path(), cfg);
  EXPECT_EQ(pm.get_sail_inventory_file_path(), (base / "data/json/sail_inventory.json").string());
  EXPECT_EQ(pm.get_ballast_inventory_file_path(), (base / "data/json/ballast_inventory.json").string());
  EXPECT_EQ(pm.get_sail_state_file_path(), (base / "data/parquet/sail_state/sail_state.parquet").string());
  EXPECT_EQ(pm.get_maneuver_data_file_path(), (base / "data/parquet/data_maneuver/maneuver_data.parquet").string());
  EXPECT_EQ(pm.get_polar_data_file_path(), (base / "data/parquet/polar/polar_data.parquet").string());
  EXPECT_EQ(pm.get_position_boats_file_path(), (base / "data/parquet/data_ais/position_boats.parquet").string());
  EXPECT_EQ(pm.get_metadata_boats_file_path(), (base / "data/parquet/data_ais/metadata_boats.parquet").string());
  // These folders exist right after construction.
  for (const char* d : {"config", "data/json", "data/parquet/data_boat", "data/parquet/data_pos", "data/parquet/polar",
                        "data/parquet/sail_state", "data/parquet/data_maneuver", "data/parquet/data_ais", "data/polars"}) {
    EXPECT_TRUE(fs::is_directory(base / d)) << d;
  }
  // The raw-log, check-log and model folders are not created by construction.
  for (const char* d : {"data/nmea_logs", "data/logs", "data/models"}) EXPECT_FALSE(fs::exists(base / d)) << d;
  EXPECT_EQ(pm.get_mmsi(), 0);
  EXPECT_EQ(pm.get_nom_bateau(), "");
  EXPECT_EQ(pm.get_udp_defaults(), std::make_pair(std::string("255.255.255.255"), std::int64_t{1024}));
  EXPECT_EQ(pm.get_udp_defaults_ais(), std::make_pair(std::string("255.255.255.255"), std::int64_t{1024}));
  EXPECT_EQ(pm.get_max_messages_to_log(), 15);
  EXPECT_EQ(pm.get_check_file_name(), "checkMessage.txt");
}

TEST(PathManager, RenamedAndAbsolutePathsAndWrongTypes) {
  test::TempDir root, elsewhere;
  // Numbers given as strings are parsed when they can be: "2000" and the mmsi. "abc" and "x" fall
  // back to 1024 and 15. The AIS feed takes the shared host 10.0.0.1. A "json" of 5 falls back to
  // "json", while "pq" and "p.parquet" rename the parquet folder and the polar file.
  const std::string cfg = test::make_config(root, R"({
    "paths": {"data": ")" + elsewhere.str() + R"(", "subdirectories": {"parquet": "pq", "json": 5},
              "files": {"polarData": "p.parquet"}},
    "udp": {"defaultHost": "10.0.0.1", "defaultPort": "2000", "defaultPortAIS": "abc", "maxMessagesToLog": "x"},
    "mmsi": "227006760"})");
  console::Capture cap;
  PathManagerImpl pm(cfg);
  EXPECT_EQ(pm.get_data_dir(), elsewhere.str());
  EXPECT_EQ(pm.get_json_dir(), (elsewhere.path() / "json").string());  // wrong type → default
  EXPECT_EQ(pm.get_polar_data_file_path(), (elsewhere.path() / "pq/polar/p.parquet").string());
  EXPECT_EQ(pm.get_udp_defaults(), std::make_pair(std::string("10.0.0.1"), std::int64_t{2000}));
  EXPECT_EQ(pm.get_udp_defaults_ais(), std::make_pair(std::string("10.0.0.1"), std::int64_t{1024}));
  EXPECT_EQ(pm.get_max_messages_to_log(), 15);
  EXPECT_EQ(pm.get_mmsi(), 227006760);
}

TEST(PathManager, CreationErrors) {
  test::TempDir root;
  // The path make_config uses, not yet written, so construction must fail with this exact message.
  const std::string missing = (root.path() / "data" / "config.json").string();
  try {
    PathManagerImpl pm(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Configuration file not found: " + missing);
  }
  // The same path now holds unparsable JSON, so the message only has to start with the prefix;
  // rfind(..., 0) == 0 is a starts-with check.
  test::make_config(root, "{oops");
  try {
    PathManagerImpl pm(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error loading configuration: ", 0), 0u);
  }
}

TEST(PathManager, SaveRereadsSoHoldersKeepEachOthersKeys) {
  test::TempDir root;
  const std::string cfg = test::make_config(root, R"({"custom": {"keep": true}})");
  // a and b hold the same file. Each save rereads it first, so a's later writes keep b's ui key
  // and the "custom" key.
  PathManagerImpl a(cfg), b(cfg);
  b.update_and_save([](Json& j) { j["ui"]["real_time_grid_layout"] = Json::array({Json::array({"bsp"})}); });
  a.set_mmsi(123456789);
  a.set_udp_defaults_ais("127.0.0.1", "10110");
  // A non-numeric port throws std::invalid_argument and stores nothing, which is why no
  // defaultHost appears.
  EXPECT_THROW(a.set_udp_defaults("h", "notaport"), std::invalid_argument);
  const Json j = read_json_file(cfg);
  EXPECT_EQ(j["custom"]["keep"], true);
  EXPECT_EQ(j["ui"]["real_time_grid_layout"][0][0], "bsp");
  EXPECT_EQ(j["mmsi"], 123456789);
  // The AIS port string "10110" is stored as a number.
  EXPECT_EQ(j["udp"]["defaultPortAIS"], 10110);
  EXPECT_FALSE(j["udp"].contains("defaultHost"));
  // The file is written indented by two spaces, with "custom" as its first key.
  EXPECT_EQ(test::read_file(cfg).substr(0, 14), "{\n  \"custom\": ");
}

TEST(PathManager, LatestRaceByModificationTimeThenName) {
  test::TempDir root;
  const std::string cfg = test::make_config(root);
  console::Capture cap;
  PathManagerImpl pm(cfg);
  // With no race folder the latest race is the boat folder itself, with an empty name.
  EXPECT_EQ(pm.get_latest_boat_race_dir(), pm.get_boat_data_dir());
  EXPECT_EQ(pm.get_latest_boat_race_name(), "");
  const fs::path boat = pm.get_boat_data_dir();
  fs::create_directories(boat / "race_b");
  fs::create_directories(boat / "race_a");
  fs::create_directories(boat / "race_c");
  // A regular file among the races is not a race.
  test::write_file(boat / "stray_file", "x");
  const auto t = fs::file_time_type::clock::now();
  fs::last_write_time(boat / "race_a", t);
  fs::last_write_time(boat / "race_b", t);
  fs::last_write_time(boat / "race_c", t - std::chrono::hours(1));
  // race_a and race_b share a modification time, so the greater name wins. race_c, one hour older,
  // loses.
  EXPECT_EQ(pm.get_latest_boat_race_name(), "race_b");  // tie on time: greater name
  // One second newer than the tie, race_c becomes the latest.
  fs::last_write_time(boat / "race_c", t + std::chrono::seconds(1));
  EXPECT_EQ(pm.get_latest_boat_race_dir(), (boat / "race_c").string());
  // Lookups run at every AIS refresh: they trace to the log, never to standard output.
  EXPECT_TRUE(cap.lines().empty());
}

TEST(PathManager, GetFilePathCategoriesAndEveryFolderUnderTheDataFolder) {
  test::TempDir root;
  const std::string cfg = test::make_config(root);
  PathManagerImpl pm(cfg);
  console::Capture cap;
  // The "polar" and "ais_data" categories map to their folders, and any other category maps to the
  // data folder. None of these calls prints anything.
  EXPECT_EQ(pm.get_file_path("polar", "x.xlsx"), (fs::path(pm.get_polar_dir()) / "x.xlsx").string());
  EXPECT_EQ(pm.get_file_path("whatever", "f"), (fs::path(pm.get_data_dir()) / "f").string());
  EXPECT_EQ(pm.get_file_path("ais_data", "a.parquet"), (fs::path(pm.get_ais_data_dir()) / "a.parquet").string());
  EXPECT_TRUE(cap.lines().empty());
  const fs::path data = pm.get_data_dir();
  // Each getter's path under the data folder, including folders that construction does not create.
  const std::vector<std::pair<std::string, fs::path>> expected = {
      {pm.get_raw_log_dir(), data / "nmea_logs"},
      {pm.get_check_log_dir(), data / "logs"},
      {pm.get_models_dir(), data / "models"},
      {pm.get_map_tiles_dir(), data / "maps" / "tiles"},
      {pm.get_model_file_path(), data / "models" / "maneuver_prediction_model.pkl"},
      {pm.get_ais_inventory_file_path(), data / "json" / "ais_inventory.json"},
      {pm.get_sail_state_json_file_path(), data / "json" / "sail_state.json"},
      {pm.get_ballast_inventory_file_path(), data / "json" / "ballast_inventory.json"},
  };
  for (const auto& [got, want] : expected) EXPECT_EQ(got, want.string());
}

// paths.data pointing anywhere moves every folder there, raw logs and models included, and the
// folder needs no config.json of its own.
TEST(PathManager, DataFolderElsewhereHoldsEveryFolder) {
  test::TempDir root;
  const fs::path elsewhere = root.path() / "sea" / "boat";
  const std::string cfg = test::make_config(root, Json{{"paths", {{"data", elsewhere.string()}}}}.dump());
  PathManagerImpl pm(cfg);
  EXPECT_EQ(pm.get_data_dir(), elsewhere.string());
  // Pointing paths.data elsewhere creates no config.json there.
  EXPECT_FALSE(fs::exists(elsewhere / "config.json"));
  for (const std::string& dir : {pm.get_raw_log_dir(), pm.get_models_dir(), pm.get_ais_data_dir(),
                                 pm.get_ais_inventory_file_path(), pm.get_check_log_dir()}) {
    // rfind(prefix, 0) == 0 checks that each path starts inside the new data folder.
    EXPECT_EQ(dir.rfind(elsewhere.string(), 0), 0u) << dir;
  }
  EXPECT_TRUE(fs::is_directory(pm.get_ais_data_dir()));
}

}  // namespace
}  // namespace skv
