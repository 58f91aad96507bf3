/*
 * Tests setup_logging in file and silent modes: which level lets a line through, the exact layout
 * of each line, and size-based rotation. Every test switches to silent before it reads the log
 * file, so nothing written later can reach that file.
 */
#include "core/logging_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "test_support.h"

namespace skv {
namespace {

TEST(Logging, FileModeLineFormatAndLevel) {
  test::TempDir dir;
  const std::string log = dir.file("app.log");
  setup_logging("file", "warning", log);
  auto logger = get_logger("ui.implementations.connection_ui_impl");
  logger->info("not written");
  logger->warn("Error in callback for {}: {}", "data_received", "boom");
  setup_logging("silent");
  const std::string text = test::read_file(log);
  // regex_match must match the whole file: a single line with the date, comma-separated
  // milliseconds, the level word, the logger name, " - ", the message and a newline. The info line
  // above it must be missing.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING )"
                                                R"(ui\.implementations\.connection_ui_impl - Error in callback for data_received: boom\n)")))
      << text;
}

TEST(Logging, UnknownLevelMeansInfoAndSilentWritesNothing) {
  test::TempDir dir;
  const std::string log = dir.file("app.log");
  // The unknown level chatty acts as info: debug is dropped and info is written.
  setup_logging("file", "chatty", log);
  get_logger("main")->debug("hidden");
  get_logger("main")->info("shown");
  setup_logging("silent");
  // After silent is set, even an error goes nowhere.
  get_logger("main")->error("nowhere");
  const std::string text = test::read_file(log);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("INFO main - shown"), std::string::npos);
  EXPECT_EQ(text.find("nowhere"), std::string::npos);
}

TEST(Logging, RotatesBeforeTheLimitKeepingThreeCopies) {
  test::TempDir dir;
  const std::string log = dir.file("app.log");
  setup_logging("file", "INFO", log);
  auto logger = get_logger("rot");
  const std::string big(100'000, 'x');
  // 260 lines of 100,000 bytes come to about 26 MB, so the log rolls over several times. Each kept
  // file must stay below kLogFileMaxBytes, and only three numbered copies may remain.
  for (int i = 0; i < 260; ++i) logger->info(big);  // ~26 MB: several rollovers
  setup_logging("silent");
  namespace fs = std::filesystem;
  for (const char* name : {"app.log", "app.log.1", "app.log.2", "app.log.3"}) {
    ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_LT(fs::file_size(dir.path() / name), kLogFileMaxBytes) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "app.log.4"));
}

}  // namespace
}  // namespace skv
