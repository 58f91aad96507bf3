/*
 * Tests race cleanup over the data folders. Races are listed from the boat data folder, each with
 * a time window taken from recognised time columns of its Parquet files. Windows are filtered out
 * of the sail-state and maneuver tables, and a race's logs and folders are exported or deleted.
 * Names that leave the folders, races in use and symbolic links are all handled. RaceCleanupTest
 * gives each test a temporary config, a path manager and a logger that writes into a string, so
 * log lines can be matched. RaceFilesTest adds two races, their logs and shared tables. Test
 * tables are built from SQL SELECT statements.
 */
#include "services/race_cleanup.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "acquisition/nmea_logger_impl.h"
#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/parquet_io.h"
#include "storage/table_journal.h"
#include "core/local_time.h"
#include "storage/storage_test_support.h"
#include "test_support.h"

namespace skv {
namespace {

namespace fs = std::filesystem;

// Builds a RaceInstant from ISO text plus extra nanoseconds beyond the microsecond. value()
// assumes the text parses.
RaceInstant at(const char* text, int ns = 0) { return {parse_iso8601(text).value().us, ns}; }

// A logger whose lines the test can read.
struct CapturedLog {
  std::ostringstream out;
  std::shared_ptr<spdlog::logger> logger;
  CapturedLog() {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // "%l %v" writes the level name and then the message, such as "debug Filtering …", which is
    // the form the tests search for.
    sink->set_pattern("%l %v");
    logger = std::make_shared<spdlog::logger>("ui.implementations.race_cleanup_ui_impl", sink);
    // Debug level is set so the filter's debug lines reach the captured text.
    logger->set_level(spdlog::level::debug);
  }
  std::string text() { return out.str(); }
};

class RaceCleanupTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so root, log and pm exist before cleanup receives pm
  // and the logger.
  RaceCleanupTest() : pm(std::make_shared<PathManagerImpl>(test::make_config(root))), cleanup(pm, log.logger) {}

  fs::path boat(const std::string& race) const { return fs::path(pm->get_boat_data_dir()) / race; }
  // Writes a Parquet file from a SELECT, creating the folder.
  static void parquet(const fs::path& file, const std::string& select) {
    // Parent folders are created first, so nested paths can be written in one call.
    fs::create_directories(file.parent_path());
    test::copy_to_parquet(select, file.string());
  }

  test::TempDir root;
  CapturedLog log;
  std::shared_ptr<PathManagerImpl> pm;
  RaceCleanup cleanup;
};

TEST(RaceInstantText, FractionOnlyWhenNotZero) {
  // The fraction is printed only when it is not zero: six digits for microseconds, nine when
  // nanoseconds are present.
  EXPECT_EQ(format_race_instant(at("2025-09-15 10:00:00")), "2025-09-15 10:00:00");
  EXPECT_EQ(format_race_instant(at("2025-09-15 10:00:00.250000")), "2025-09-15 10:00:00.250000");
  EXPECT_EQ(format_race_instant(at("2025-09-15 10:00:00", 7)), "2025-09-15 10:00:00.000000007");
  // A time before 1970 with a half second still prints its own fraction, .500000.
  EXPECT_EQ(format_race_instant(at("1969-12-31 23:59:59.5")), "1969-12-31 23:59:59.500000");
}

TEST_F(RaceCleanupTest, WindowsFromEveryRecognisedColumnOfEveryType) {
  struct Case {
    const char* what;
    std::string select;
    std::optional<RaceWindow> expected;
  };
  // Expected windows: text and TIMESTAMP columns combine, with the start 09:15 from timestamp and
  // the end 11:00 from datetime_log. "Time" in capitals is not recognised. 12:00+02 becomes 10:00
  // UTC. Nanoseconds survive as 789. Integers, garbage, empty text and nulls are ignored, and
  // "T"-separated text is accepted. Dates count, and an all-null column gives no window.
  const std::vector<Case> cases = {
      {"text datetime_log 10:00 to 11:30",
       "SELECT * FROM (VALUES ('2025-09-15 10:00:00.000000', 1.0), ('2025-09-15 11:30:00.000000', 2.0),"
       " ('2025-09-15 10:45:00.000000', 3.0)) t(datetime_log, boat_speed)",
       RaceWindow{at("2025-09-15 10:00:00"), at("2025-09-15 11:30:00")}},
      {"datetime_log and timestamp together",
       "SELECT * FROM (VALUES ('2025-09-15 10:00:00', TIMESTAMP '2025-09-15 09:15:00'),"
       " ('2025-09-15 11:00:00', TIMESTAMP '2025-09-15 10:30:00')) t(datetime_log, \"timestamp\")",
       RaceWindow{at("2025-09-15 09:15:00"), at("2025-09-15 11:00:00")}},
      {"no recognised column",
       "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 10:00:00', 1)) t(\"Time\", x)", std::nullopt},
      {"zoned stamps as UTC wall clock",
       "SELECT * FROM (VALUES (TIMESTAMPTZ '2025-09-15 12:00:00+02')) t(created_at)",
       RaceWindow{at("2025-09-15 10:00:00"), at("2025-09-15 10:00:00")}},
      {"nanosecond stamps keep their nanoseconds",
       "SELECT * FROM (VALUES (TIMESTAMP_NS '2025-09-15 10:00:00.123456789')) t(\"time\")",
       RaceWindow{at("2025-09-15 10:00:00.123456", 789), at("2025-09-15 10:00:00.123456", 789)}},
      {"integers are not times", "SELECT * FROM (VALUES (1757930400), (1757934000)) t(\"time\")", std::nullopt},
      {"texts that are not times and nulls are dropped",
       "SELECT * FROM (VALUES ('garbage'), (NULL), ('2025-09-15T08:00:00'), ('')) t(datetime)",
       RaceWindow{at("2025-09-15 08:00:00"), at("2025-09-15 08:00:00")}},
      {"dates", "SELECT * FROM (VALUES (DATE '2025-09-14'), (DATE '2025-09-16')) t(date)",
       RaceWindow{at("2025-09-14"), at("2025-09-16")}},
      {"all null text column", "SELECT CAST(NULL AS VARCHAR) AS datetime_log", std::nullopt},
  };
  // Each case gets its own race folder, so no window mixes cases.
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = boat("case_" + std::to_string(n++)) / "nmea_data_parsed.parquet";
    parquet(file, c.select);
    EXPECT_EQ(cleanup.windows().window_of(file.parent_path()), c.expected) << c.what;
  }
}

TEST_F(RaceCleanupTest, RaceFolderOfMixedFilesAndListingOrder) {
  // One race: nested tables, an upper-case extension, and things that are not readable tables.
  parquet(boat("race_b") / "nmea_data_parsed.parquet",
          "SELECT * FROM (VALUES ('2025-09-15 10:00:00'), ('2025-09-15 11:00:00')) t(datetime_log)");
  parquet(boat("race_b") / "sub" / "deeper" / "EXTRA.PARQUET",
          "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 09:00:00')) t(\"timestamp\")");
  test::write_file(boat("race_b") / "empty.parquet", "");
  test::write_file(boat("race_b") / "notes.txt", "2025-01-01 00:00:00");
  test::write_file(boat("race_b") / "fake.parquet", "not parquet at all");
  fs::create_directories(boat("race_b") / "x.parquet");
  // Other races: names with blanks and non-ASCII letters, one without any table.
  fs::create_directories(boat("Zeta race"));
  fs::create_directories(boat("été"));
  fs::create_directories(boat("race_a"));
  // A loose file beside the race folders is not a race.
  test::write_file(fs::path(pm->get_boat_data_dir()) / "loose.parquet", "");

  const auto races = cleanup.list_races();
  std::vector<std::string> names;
  for (const auto& r : races) names.push_back(r.name);
  // Names are listed in byte order: capital Z before lower-case r, and the UTF-8 bytes of é after
  // all ASCII letters.
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta race", "race_a", "race_b", "été"}));
  ASSERT_TRUE(races[2].window);
  EXPECT_EQ(*races[2].window, (RaceWindow{at("2025-09-15 09:00:00"), at("2025-09-15 11:00:00")}));
  // A race folder without any table is still listed, but without a window.
  EXPECT_FALSE(races[0].window);
}

TEST_F(RaceCleanupTest, SecondRefreshReadsOnlyWhatChanged) {
  for (const char* race : {"r1", "r2", "r3"})
    parquet(boat(race) / "nmea_data_parsed.parquet",
            "SELECT * FROM (VALUES ('2025-09-15 10:00:00'), ('2025-09-15 11:00:00')) t(datetime_log)");
  cleanup.list_races();
  // files_read counts actual reads, so the unchanged second listing reads nothing.
  EXPECT_EQ(cleanup.windows().files_read(), 3u);
  cleanup.list_races();
  EXPECT_EQ(cleanup.windows().files_read(), 3u);

  // Replacing a table (as every append does) is seen: new size or time.
  parquet(boat("r2") / "nmea_data_parsed.parquet",
          "SELECT * FROM (VALUES ('2025-09-15 10:00:00'), ('2025-09-15 12:30:00'), ('2025-09-15 12:31:00')) t(datetime_log)");
  const auto races = cleanup.list_races();
  // Only the replaced file is read again, taking the count from 3 to 4, and r2's window now ends
  // at 12:31.
  EXPECT_EQ(cleanup.windows().files_read(), 4u);
  ASSERT_TRUE(races[1].window);
  EXPECT_EQ(races[1].window->end, at("2025-09-15 12:31:00"));
}

TEST_F(RaceCleanupTest, NoBoatFolderOrNoPathManagerListsNothing) {
  fs::remove_all(pm->get_boat_data_dir());
  EXPECT_TRUE(cleanup.list_races().empty());
  // Without a path manager, both listing and log lookup return empty results.
  RaceCleanup without(nullptr, log.logger);
  EXPECT_TRUE(without.list_races().empty());
  EXPECT_TRUE(without.race_logs("x").empty());
}

TEST_F(RaceCleanupTest, FilterRemovesTheWindowByStartTimeOnly) {
  const std::string sail_state = pm->get_sail_state_file_path();
  // The window is closed at both ends: B at the start and D at the end go with C. A, one second
  // before, E, one microsecond after, and the null F stay.
  parquet(sail_state,
          "SELECT * FROM (VALUES"
          " (TIMESTAMP '2025-09-15 09:59:59', 'A'),"
          " (TIMESTAMP '2025-09-15 10:00:00', 'B'),"   // at the start: goes
          " (TIMESTAMP '2025-09-15 10:30:00', 'C'),"
          " (TIMESTAMP '2025-09-15 11:30:00', 'D'),"   // at the end: goes
          " (TIMESTAMP '2025-09-15 11:30:00.000001', 'E'),"
          " (NULL, 'F')) t(start_time, sails)");
  const std::string maneuvers = pm->get_maneuver_data_file_path();
  // Maneuvers are judged by start time only: the one starting at 09:55 is kept although it ends
  // inside the window.
  parquet(maneuvers,
          "SELECT * FROM (VALUES"
          " (TIMESTAMP '2025-09-15 09:55:00', TIMESTAMP '2025-09-15 10:05:00', 600.0, true),"   // began before: kept
          " (TIMESTAMP '2025-09-15 10:10:00', TIMESTAMP '2025-09-15 10:12:00', 120.0, false),"
          " (TIMESTAMP '2025-09-15 12:00:00', TIMESTAMP '2025-09-15 12:01:00', 60.0, NULL))"
          " t(maneuver_start_time, maneuver_end_time, maneuver_duration_seconds, remove_genoa)");
  const RaceWindow window{at("2025-09-15 10:00:00"), at("2025-09-15 11:30:00")};

  auto r = filter_out_time_window(sail_state, window, preferred_time_column(sail_state), *log.logger);
  EXPECT_EQ(r.outcome, FilterOutcome::Filtered);
  EXPECT_EQ(r.column, "start_time");
  EXPECT_EQ(r.removed, 3u);
  // The remaining start_time values keep the TIMESTAMP type after the rewrite.
  EXPECT_EQ(test::query_texts("SELECT sails, typeof(start_time), CAST(start_time AS VARCHAR) FROM read_parquet('" +
                              sail_state + "')"),
            (std::vector<std::vector<std::string>>{{"A", "TIMESTAMP", "2025-09-15 09:59:59"},
                                                   {"E", "TIMESTAMP", "2025-09-15 11:30:00.000001"},
                                                   {"F", "TIMESTAMP", "NULL"}}));

  r = filter_out_time_window(maneuvers, window, preferred_time_column(maneuvers), *log.logger);
  EXPECT_EQ(r.removed, 1u);
  EXPECT_EQ(test::query_texts("SELECT CAST(maneuver_start_time AS VARCHAR), remove_genoa FROM read_parquet('" +
                              maneuvers + "')"),
            (std::vector<std::vector<std::string>>{{"2025-09-15 09:55:00", "true"}, {"2025-09-15 12:00:00", "NULL"}}));
  // Rewriting the file leaves no temporary files beside it.
  EXPECT_TRUE(test::temp_files_in(fs::path(maneuvers).parent_path()).empty());
  EXPECT_NE(log.text().find("debug Filtering maneuver_data.parquet using column 'maneuver_start_time': removed 1 rows "
                            "inside window [2025-09-15 10:00:00, 2025-09-15 11:30:00]."),
            std::string::npos)
      << log.text();
}

TEST_F(RaceCleanupTest, FilterColumnChoiceAndFilesLeftAlone) {
  const RaceWindow window{at("2025-09-15 10:00:00"), at("2025-09-15 11:00:00")};
  struct Case {
    const char* what;
    const char* file_name;
    std::string select;
    FilterOutcome outcome;
    std::string column;
    std::size_t removed;
  };
  // In the second case, datetime_log is chosen ahead of "time", whose value would have fallen in
  // the window. The threshold cases contrast one time in five values, which is 20% and enough,
  // with one in six, which is not. 12:30+02 becomes 10:30 UTC and is removed, while 10:30+02
  // becomes 08:30 and stays.
  const std::vector<Case> cases = {
      {"preferred column found ignoring case", "sail_state.parquet",
       "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 10:30:00', '2025-09-15 12:00:00')) t(Start_Time, datetime_log)",
       FilterOutcome::Filtered, "Start_Time", 1},
      {"preferred column without a time falls back to the recognised names", "sail_state.parquet",
       "SELECT * FROM (VALUES ('nope', '2025-09-15 10:30:00', '2025-09-15 12:00:00')) t(start_time, \"time\", datetime_log)",
       FilterOutcome::NothingInWindow, "datetime_log", 0},
      {"a fifth of the values reading as times is enough", "other.parquet",
       "SELECT * FROM (VALUES (1, 'x'), (2, '2025-09-15 10:30:00'), (3, 'y'), (4, 'z'), (5, 'w')) t(n, stamp)",
       FilterOutcome::Filtered, "stamp", 1},
      {"less than a fifth is not", "other.parquet",
       "SELECT * FROM (VALUES ('x'), ('2025-09-15 10:30:00'), ('y'), ('z'), ('w'), ('v')) t(stamp)",
       FilterOutcome::NoTimeColumn, "", 0},
      {"zoned stamps compared in UTC", "other.parquet",
       "SELECT * FROM (VALUES (TIMESTAMPTZ '2025-09-15 12:30:00+02'), (TIMESTAMPTZ '2025-09-15 10:30:00+02')) t(\"timestamp\")",
       FilterOutcome::Filtered, "timestamp", 1},
      {"not a Parquet file", "other.parquet", "", FilterOutcome::Unreadable, "", 0},
  };
  for (const Case& c : cases) {
    const fs::path file = root.path() / "filter" / c.what / c.file_name;
    // An empty select means the case needs a file that is not Parquet.
    if (c.select.empty()) {
      test::write_file(file, "garbage");
    } else {
      parquet(file, c.select);
    }
    const std::string before = test::read_file(file);
    const auto r = filter_out_time_window(file.string(), window, preferred_time_column(file.string()), *log.logger);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.column, c.column) << c.what;
    EXPECT_EQ(r.removed, c.removed) << c.what;
    // Any outcome other than Filtered must leave the file byte-identical.
    if (r.outcome != FilterOutcome::Filtered) {
      EXPECT_EQ(test::read_file(file), before) << c.what;
    }
  }
  // With no file at all, the outcome is FileMissing rather than Unreadable.
  EXPECT_EQ(filter_out_time_window((root.path() / "missing.parquet").string(), window, "", *log.logger).outcome,
            FilterOutcome::FileMissing);
  EXPECT_NE(log.text().find("warning Could not read parquet"), std::string::npos);
  EXPECT_NE(log.text().find("; skipping filter."), std::string::npos);
}

class RaceFilesTest : public RaceCleanupTest {
 protected:
  void SetUp() override {
    parquet(boat("race_1") / "nmea_data_parsed.parquet",
            "SELECT * FROM (VALUES ('2025-09-15 10:00:00.000000'), ('2025-09-15 11:30:00.000000')) t(datetime_log)");
    // race_1 also has a position folder and an AIS table, so deleting it must reach three data
    // folders.
    fs::create_directories(fs::path(pm->get_pos_data_dir()) / "race_1");
    parquet(fs::path(pm->get_ais_data_dir()) / "race_1" / "position_boats.parquet", "SELECT 1 AS mmsi");
    parquet(boat("race_2") / "nmea_data_parsed.parquet", "SELECT '2025-09-16 10:00:00' AS datetime_log");
    logs = fs::path(pm->get_data_dir()) / "nmea_logs";
    test::write_file(logs / "race_1.txt", "NMEA Log - Started at 2025-09-15 10:00:00\n");
    test::write_file(logs / "race_1_ais.txt", "ais\n");
    // Another race's logs: names differ from race_1's only by case or extension.
    test::write_file(logs / "Race_1.txt", "another race\n");
    test::write_file(logs / "RACE_1.TXT", "another file\n");
    test::write_file(logs / "race_1.log", "other\n");
    test::write_file(logs / "race_2.txt", "race 2\n");
    // The log's time is set 48 h back, so a copy stamped with the current time would be detected.
    fs::last_write_time(logs / "race_1.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    // Row B, at 10:30, falls in race_1's window of 10:00–11:30; rows A and C do not.
    parquet(pm->get_sail_state_file_path(),
            "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 09:00:00', 'A'), (TIMESTAMP '2025-09-15 10:30:00', 'B'),"
            " (TIMESTAMP '2025-09-16 10:00:00', 'C')) t(start_time, sails)");
    // The maneuver starting at 09:59 is outside race_1's window and stays; the one at 11:00 is
    // inside.
    parquet(pm->get_maneuver_data_file_path(),
            "SELECT * FROM (VALUES (TIMESTAMP '2025-09-15 09:59:00', 70.0), (TIMESTAMP '2025-09-15 11:00:00', 30.0))"
            " t(maneuver_start_time, maneuver_duration_seconds)");
  }
  fs::path logs;
};

TEST_F(RaceFilesTest, ExportCopiesTheRaceLogByItsExactNameAndKeepsItsTime) {
  // race_logs returns only the exact race_1.txt, not race_1_ais.txt or the variants that differ by
  // case or extension.
  EXPECT_EQ(cleanup.race_logs("race_1"), (std::vector<std::string>{(logs / "race_1.txt").string()}));
  const fs::path dest = root.path() / "out" / "new folder";
  // The destination folder, with a space in its name, does not exist yet and is created by the
  // export.
  const auto result = cleanup.export_logs("race_1", dest.string());
  EXPECT_EQ(result.logs_dir, logs.string());
  ASSERT_EQ(result.copied, (std::vector<std::string>{(dest / "race_1.txt").string()}));
  EXPECT_EQ(test::read_file(dest / "race_1.txt"), "NMEA Log - Started at 2025-09-15 10:00:00\n");
  EXPECT_EQ(fs::last_write_time(dest / "race_1.txt"), fs::last_write_time(logs / "race_1.txt"));
  // An unknown race copies nothing.
  EXPECT_TRUE(cleanup.export_logs("race_9", dest.string()).copied.empty());
}

TEST_F(RaceFilesTest, DeleteRemovesTheRaceAndItsWindowOnly) {
  const auto races = cleanup.list_races();
  ASSERT_EQ(races.size(), 2u);
  // Listing order puts race_1 first, so races[0].window is race_1's window.
  cleanup.delete_race("race_1", races[0].window);

  for (const std::string& dir : {pm->get_boat_data_dir(), pm->get_pos_data_dir(), pm->get_ais_data_dir()})
    EXPECT_FALSE(fs::exists(fs::path(dir) / "race_1")) << dir;
  EXPECT_TRUE(fs::exists(boat("race_2")));
  // Deletion also removes race_1_ais.txt, which race_logs does not return.
  for (const char* gone : {"race_1.txt", "race_1_ais.txt"}) EXPECT_FALSE(fs::exists(logs / gone)) << gone;
  for (const char* kept : {"Race_1.txt", "RACE_1.TXT", "race_1.log", "race_2.txt"})
    EXPECT_TRUE(fs::exists(logs / kept)) << kept;
  EXPECT_EQ(test::query_texts("SELECT sails FROM read_parquet('" + pm->get_sail_state_file_path() + "')"),
            (std::vector<std::vector<std::string>>{{"A"}, {"C"}}));
  // Only the maneuver starting at 09:59, before the window, is left.
  EXPECT_EQ(test::query_texts("SELECT maneuver_duration_seconds FROM read_parquet('" +
                              pm->get_maneuver_data_file_path() + "')"),
            (std::vector<std::vector<std::string>>{{"70.0"}}));
  const auto after = cleanup.list_races();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].name, "race_2");
}

TEST_F(RaceFilesTest, DeleteWithUnknownWindowLeavesBothTablesUnchanged) {
  const std::string sail_before = test::read_file(pm->get_sail_state_file_path());
  const std::string man_before = test::read_file(pm->get_maneuver_data_file_path());
  // With no window, folders and logs still go, but neither table is filtered.
  cleanup.delete_race("race_1", std::nullopt);
  EXPECT_FALSE(fs::exists(boat("race_1")));
  EXPECT_FALSE(fs::exists(logs / "race_1.txt"));
  EXPECT_EQ(test::read_file(pm->get_sail_state_file_path()), sail_before);
  EXPECT_EQ(test::read_file(pm->get_maneuver_data_file_path()), man_before);
  EXPECT_NE(log.text().find("Missing race time window; skipping filter for "), std::string::npos);
}

TEST_F(RaceFilesTest, NamesThatLeaveTheDataFoldersAreRefused) {
  // Each bad name throws before anything is deleted.
  for (const char* bad : {"", ".", "..", "../data_boat", "a/b"})
    EXPECT_THROW(cleanup.delete_race(bad, std::nullopt), std::invalid_argument) << bad;
  EXPECT_TRUE(fs::exists(boat("race_1")));
}

// A raw log open for writing belongs to a live recording, whatever race its name says: the race
// is in use (named with the process) and nothing of it is deleted until the log is closed.
TEST_F(RaceFilesTest, ARaceWhoseLogIsOpenForWritingIsInUse) {
  EXPECT_EQ(cleanup.race_in_use("race_2"), std::nullopt);
  // Opening a logger for race_2 holds its raw log open for writing.
  auto open_log = std::make_unique<NMEALoggerImpl>(*pm, "race_2");
  const auto use = cleanup.race_in_use("race_2");
  ASSERT_TRUE(use);
  // Because the open log belongs to this process, the use is reported with this process's pid.
  EXPECT_EQ(use->pid, static_cast<long>(::getpid()));
  EXPECT_NE(use->what.find("race_2.txt"), std::string::npos) << use->what;
  // Deletion is refused while the race is in use, and every file stays.
  EXPECT_THROW(cleanup.delete_race("race_2", std::nullopt), std::runtime_error);
  EXPECT_TRUE(fs::exists(boat("race_2") / "nmea_data_parsed.parquet"));
  EXPECT_TRUE(fs::exists(logs / "race_2.txt"));
  // Another race's open log is not race_2's business, nor race_2's of it.
  EXPECT_EQ(cleanup.race_in_use("race_1"), std::nullopt);
  open_log->close();
  // Once the log is closed, the race is free and can be deleted.
  EXPECT_EQ(cleanup.race_in_use("race_2"), std::nullopt);
  cleanup.delete_race("race_2", std::nullopt);
  EXPECT_FALSE(fs::exists(logs / "race_2.txt"));
}

// Links inside a race folder (or a race folder that is a link) are not followed: another race's
// rows must neither widen the window nor lose their sail-state rows to a deletion, and a linked
// log is neither copied nor removed.
TEST_F(RaceFilesTest, LinksAreNotFollowed) {
  const fs::path outside = root.path() / "outside.txt";
  test::write_file(outside, "not a log\n");
  // The links point into race_2, whose rows fall on 16 September, so following them would stretch
  // race_1's window and let race_1's deletion filter race_2's rows.
  fs::create_symlink(boat("race_2") / "nmea_data_parsed.parquet", boat("race_1") / "borrowed.parquet");
  fs::create_directory_symlink(boat("race_2"), boat("race_1") / "nested");
  // A race folder that is itself a link is not listed: only race_1 and race_2 appear.
  fs::create_directory_symlink(boat("race_2"), boat("race_alias"));
  // Every log name race_2 could match is a link to an outside file, and the real log is renamed
  // away.
  fs::create_symlink(outside, logs / "race_2.TXT");
  fs::rename(logs / "race_2.txt", logs / "race_2.kept");
  fs::create_symlink(outside, logs / "race_2.txt");

  const auto races = cleanup.list_races();
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(races[0].name, "race_1");
  EXPECT_EQ(races[1].name, "race_2");
  ASSERT_TRUE(races[0].window);
  EXPECT_EQ(*races[0].window, (RaceWindow{at("2025-09-15 10:00:00"), at("2025-09-15 11:30:00")}));

  // Linked logs are neither returned nor exported.
  EXPECT_TRUE(cleanup.race_logs("race_2").empty());
  EXPECT_TRUE(cleanup.export_logs("race_2", (root.path() / "out").string()).copied.empty());
  cleanup.delete_race("race_1", races[0].window);
  // race_2's sail-state row (2025-09-16 10:00) stays; its table is whole.
  EXPECT_EQ(test::query_texts("SELECT sails FROM read_parquet('" + pm->get_sail_state_file_path() + "')"),
            (std::vector<std::vector<std::string>>{{"A"}, {"C"}}));
  EXPECT_TRUE(fs::exists(boat("race_2") / "nmea_data_parsed.parquet"));
  // Deleting race_2 removes its log links, but the outside file they point to keeps its content.
  cleanup.delete_race("race_2", races[1].window);
  EXPECT_EQ(test::read_file(outside), "not a log\n");
}

// A recorder killed before it merged anything: the race holds only journals.
void leave_journal(const fs::path& table, const std::vector<std::string>& times) {
  fs::create_directories(table.parent_path());
  // A journal is created beside the table path, and no merged table is written.
  auto j = TableJournal::open(TableJournal::path_for(table.string()), TableJournal::Mode::Create).journal;
  ASSERT_TRUE(j);
  std::string err;
  // The journal is reset at sequence 0, and each appended row then takes sequence 1, 2, and so on.
  ASSERT_TRUE(j->reset(0, &err));
  std::uint64_t seq = 0;
  for (const auto& t : times)
    ASSERT_TRUE(j->append(++seq, RecordTable::from_record(Record{{"datetime_log", t}, {"boat_speed", 6.5}}), &err));
}

TEST_F(RaceCleanupTest, ACrashedRaceIsListedWholeAndItsJournalsGoWhenItIsDeleted) {
  console::Capture out;
  leave_journal(boat("race_j") / "nmea_data_parsed.parquet", {"2025-09-15 10:00:00", "2025-09-15 10:20:00"});
  const auto races = cleanup.list_races();
  ASSERT_EQ(races.size(), 1u);
  // Listing replays the journal into the race's table, and the window is taken from its rows.
  ASSERT_TRUE(races[0].window);  // the journal's rows are in the race's table now
  EXPECT_EQ(*races[0].window, (RaceWindow{at("2025-09-15 10:00:00"), at("2025-09-15 10:20:00")}));
  EXPECT_TRUE(out.contains("Recovered 2 rows of"));

  // Another crashed race, deleted without being listed first: its journals go with it, and
  // nothing that opens the stores afterwards brings it back.
  leave_journal(boat("race_k") / "nmea_data_parsed.parquet", {"2025-09-16 10:00:00"});
  leave_journal(fs::path(pm->get_ais_data_dir()) / "race_k" / "position_boats.parquet", {"2025-09-16 10:00:01"});
  // race_k is deleted without a listing first, so its journals were never merged.
  cleanup.delete_race("race_k", std::nullopt);
  // Constructing both stores here is the step that could recreate race_k from leftover journals,
  // so the checks run after it.
  ParquetBoatDataStorageImpl boats(*pm);
  ParquetAISBoatDataStorageImpl ais(*pm);
  EXPECT_FALSE(fs::exists(boat("race_k")));
  EXPECT_FALSE(fs::exists(fs::path(pm->get_ais_data_dir()) / "race_k"));
}

TEST_F(RaceCleanupTest, ARaceAnotherProgramRecordsIsNotDeleted) {
  parquet(boat("race_live") / "nmea_data_parsed.parquet", "SELECT '2025-09-15 10:00:00' AS datetime_log");
  const fs::path lock = boat("race_live") / RaceLockProbe::kLockFileName;
  // The test holds an exclusive flock on the race's lock file and writes the pid 4242 into it.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_EQ(::write(fd, "4242\n", 5), 5);
  // race_in_use reads the pid from the lock file's text.
  const auto use = cleanup.race_in_use("race_live");
  ASSERT_TRUE(use);
  EXPECT_EQ(use->pid, 4242);
  EXPECT_THROW(cleanup.delete_race("race_live", std::nullopt), std::runtime_error);
  EXPECT_TRUE(fs::exists(boat("race_live") / "nmea_data_parsed.parquet"));
  ::close(fd);
  cleanup.delete_race("race_live", std::nullopt);
  EXPECT_FALSE(fs::exists(boat("race_live")));
}

TEST_F(RaceCleanupTest, AWindowIsTakenOutOfTheJournalsRowsToo) {
  console::Capture out;
  const fs::path file = boat("race_w") / "log.parquet";
  parquet(file, "SELECT * FROM (VALUES ('2025-09-15 09:00:00'), ('2025-09-15 10:30:00')) t(datetime_log)");
  // One window row, 10:30, is in the Parquet file and the other, 10:40, only in the journal.
  leave_journal(file, {"2025-09-15 10:40:00", "2025-09-15 12:00:00"});
  // An empty preferred column leaves the choice to the recognised names, and both the 10:30 and
  // 10:40 rows are counted as removed.
  const auto r = filter_out_time_window(file.string(), RaceWindow{at("2025-09-15 10:00:00"), at("2025-09-15 11:00:00")},
                                        "", *log.logger);
  EXPECT_EQ(r.outcome, FilterOutcome::Filtered);
  EXPECT_EQ(r.removed, 2u);
  // A later replay brings nothing of the window back.
  ParquetBoatDataStorageImpl boats(*pm);
  const auto t = read_parquet(file.string());
  ASSERT_TRUE(t);
  // After the replay, only 09:00 from the file and 12:00 from the journal remain.
  EXPECT_EQ(t->column("datetime_log")->get(0), Value("2025-09-15 09:00:00"));
  EXPECT_EQ(t->column("datetime_log")->get(1), Value("2025-09-15 12:00:00"));
  EXPECT_EQ(t->num_rows(), 2u);
}

}  // namespace
}  // namespace skv
