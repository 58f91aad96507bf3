#include "analysis/race_catalog.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include "analysis/synthetic_race.h"
#include "config/path_manager_impl.h"
#include "services/race_cleanup.h"
#include "test_support.h"

namespace skv::analysis {
namespace {

TEST(RaceCatalog, NewestFirstWithDateDurationAndRows) {
  test::TempDir root;
  auto paths = std::make_shared<PathManagerImpl>(test::make_config(root));
  RaceCleanup cleanup(paths, std::make_shared<spdlog::logger>("race_catalog_test"));
  struct Recorded {
    const char* name;
    int hour;
    double duration_s;
  };
  // Names and times disagree on purpose: the list follows the times.
  for (const Recorded r : {Recorded{"race_b", 9, 600}, Recorded{"race_a", 14, 1200}, Recorded{"race_c", 11, 300}}) {
    test::RaceModel m;
    m.start = from_civil({2025, 6, 14, r.hour, 0, 0, 0});
    m.duration_s = r.duration_s;
    ASSERT_TRUE(test::write_race(paths->get_boat_data_dir(), paths->get_pos_data_dir(), r.name, test::race_tables(m)));
  }
  // A race folder without any table: no time, no rows; listed last.
  std::filesystem::create_directories(std::filesystem::path(paths->get_boat_data_dir()) / "race_empty");

  RaceCatalog catalog;
  const auto races = catalog.list(cleanup, paths->get_boat_data_dir());
  ASSERT_EQ(races.size(), 4u);
  EXPECT_EQ(races[0].name, "race_a");
  EXPECT_EQ(races[1].name, "race_c");
  EXPECT_EQ(races[2].name, "race_b");
  EXPECT_EQ(races[3].name, "race_empty");
  EXPECT_EQ(races[0].start_us, from_civil({2025, 6, 14, 14, 0, 0, 0}).us);
  // The window runs from the first VHW to the last RMC row (0.2 s after the last tick).
  ASSERT_TRUE(races[0].duration_s);
  EXPECT_NEAR(*races[0].duration_s, 1200.2, 1e-6);
  // Three sentences a tick (VHW, VWT, RMC): 1201 ticks.
  EXPECT_EQ(races[0].rows, std::optional<std::size_t>(3 * 1201));
  EXPECT_FALSE(races[3].start_us);
  EXPECT_FALSE(races[3].rows);
}

}  // namespace
}  // namespace skv::analysis
