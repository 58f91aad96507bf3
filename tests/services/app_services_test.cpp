/*
 * Tests the service container built from a config file. The container exposes the data folder,
 * path manager, polar manager and sail configuration manager, and the SailServices choice decides
 * whether the sail manager is built. A missing config file makes construction throw.
 */
#include "services/app_services.h"

#include <gtest/gtest.h>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "polar/polar_manager_impl.h"
#include "test_support.h"

namespace skv {
namespace {

TEST(AppServices, SailServicesFollowTheChoiceAndEverythingSharesOneFolder) {
  test::TempDir root;
  console::Capture quiet;
  const std::string cfg = test::make_config(root);
  AppServices all(cfg);
  // The data folder is "data" under the config's root.
  EXPECT_EQ(all.data_dir(), (root.path() / "data").string());
  EXPECT_NE(all.sail_config_manager(), nullptr);
  EXPECT_NE(all.polar_manager(), nullptr);
  EXPECT_EQ(all.path_manager().get_data_dir(), all.data_dir());

  test::TempDir bare;
  const std::string bare_cfg = test::make_config(bare);
  // With Never, no sail configuration manager is built.
  EXPECT_EQ(AppServices(bare_cfg, AppServices::SailServices::Never).sail_config_manager(), nullptr);
  // Without a sail-state history a headless build keeps the "default" configuration.
  AppServices headless(bare_cfg, AppServices::SailServices::WhenHistoryExists);
  EXPECT_EQ(headless.sail_config_manager(), nullptr);

  // A config path that does not exist makes construction throw.
  EXPECT_THROW(AppServices((root.path() / "missing" / "config.json").string()), std::exception);
}

}  // namespace
}  // namespace skv
