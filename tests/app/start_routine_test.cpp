/*
 * Tests the application's start-up path in three ways: argument parsing on its own, the built
 * launcher run as a child process, and the start routine driven in-process. In the in-process
 * tests, callbacks watch the splash progress and the main window. The StartRoutine fixture builds
 * an argv that logs into a temporary program folder and passes start() a StartOptions. That
 * options object's on_event_loop hook runs an optional in_window action, records the window's data
 * folder and schedules the window to close. Afterwards the tests read back the log file, the
 * progress list and the folders on disk to check what each start did, including recording shutdown
 * on a signal, --data-dir handling and failing starts.
 */
#include "start_routine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/json_file.h"
#include "core/logging_setup.h"
#include "storage/parquet_io.h"
#include "storage/storage_router_impl.h"
#include "test_support.h"
#include "udp_test_support.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/connection_ui_impl.h"

namespace skv::app {
namespace {

// Exit code and combined output of one shell command; code stays -1 unless the command ran and
// exited normally.
struct RunResult {
  int code = -1;
  std::string out;
};

// Runs a command through the shell, standard error merged into standard output.
RunResult run(const std::string& cmd) {
  RunResult r;
  // Appending 2>&1 lets a test search error text and normal output in one string.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  // pclose returns the wait status of the shell; when popen failed there is no process, so -1
  // stands in for it.
  const int status = p ? pclose(p) : -1;
  // A child killed by a signal has no exit status, so that case also gives -1 rather than a
  // misleading code.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Each case pairs an argv with whether parsing yields arguments and the exit code to use: help
// stops the program with 0, and a bad value stops it with 2.
TEST(ParseArguments, ChoicesHelpAndErrors) {
  struct Case {
    std::vector<std::string> argv;
    bool ok;
    int code;
  };
  // The last argv element is streamed into failures, so each case ends on a word that identifies
  // it.
  const Case cases[] = {
      {{"skelvane"}, true, 0},
      {{"skelvane", "--log", "file", "--log-file", "x.log", "--log-level", "debug", "--pack", "pack2",
        "--data-dir", "/anywhere"},
       true, 0},
      {{"skelvane", "--help"}, false, 0},
      {{"skelvane", "-h"}, false, 0},
      {{"skelvane", "--pack", "pack4"}, false, 2},
      {{"skelvane", "--log", "loud"}, false, 2},
      {{"skelvane", "--bogus"}, false, 2},
      {{"skelvane", "--data-dir", ""}, false, 2},
  };
  for (const auto& c : cases) {
    // Help and usage text are captured and dropped only to keep the test output quiet; the
    // assertions look at the outcome alone.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ParseOutcome o = parse_arguments(c.argv);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.args.has_value(), c.ok) << c.argv.back();
    EXPECT_EQ(o.exit_code, c.code) << c.argv.back();
  }
  // With no options the defaults are silent logging at INFO level and no pack.
  const ParseOutcome d = parse_arguments({"skelvane"});
  EXPECT_EQ(d.args->log, "silent");
  EXPECT_EQ(d.args->log_level, "INFO");
  EXPECT_FALSE(d.args->pack);
}

TEST(Launcher, HelpAndBadOptionsEndBeforeAnyWindow) {
  // DISPLAY and the Qt platform variable are removed, so a zero exit proves help is printed before
  // any window or display is needed.
  const RunResult help = run(std::string("env -u DISPLAY -u QT_QPA_PLATFORM ") + SKV_LAUNCHER + " --help");
  EXPECT_EQ(help.code, 0);
  for (const char* text : {"Skelvane Beta", "Directory where data will be stored", "Logging mode",
                           "Path to log file when --log file is used", "Logging level (DEBUG, INFO, WARNING, ERROR)",
                           "Feature pack to enable (overrides SKV_PACK env var)"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  // An unknown pack choice exits 2 and prints the usage line, also before any window.
  const RunResult bad = run(std::string(SKV_LAUNCHER) + " --pack pack9");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.out.find("usage:"), std::string::npos);
}

TEST(Launcher, NoDisplayIsExplained) {
  // With every display variable removed, start-up fails with code 1, and the output must tell the
  // user how to run under a virtual display.
  const RunResult r = run(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + SKV_LAUNCHER);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("xvfb-run"), std::string::npos) << r.out;
}

// In-process starts against a temporary program folder, with the progress reports and the main
// window's data folder recorded for the checks.
class StartRoutine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The offscreen platform lets Qt create windows without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A pack name left in the environment would change which profile the start reports, so each
    // test begins without one.
    unsetenv("SKV_PACK");
  }
  // through_event_loop: the main window is shown, its data folder noted, and then closed.
  int start_with(std::vector<std::string> extra, bool through_event_loop = false) {
    // Logging goes to app.log in the temporary folder, so log() can read what this start wrote.
    std::vector<std::string> args{"skelvane", "--log", "file", "--log-file", root.file("app.log")};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer into the strings held by args, which is not resized afterwards, so they
    // stay valid for the call to start().
    for (auto& a : args) argv.push_back(a.data());
    StartOptions opts;
    opts.program_dir = root.str();
    opts.run_event_loop = through_event_loop;
    // Runs once the main window exists: first the test's optional action, then a note of the data
    // folder the window ended up on.
    opts.on_event_loop = [this](ui::MainUIImpl& main_ui) {
      if (in_window) in_window(main_ui);
      window_data_dir = main_ui.data_dir();
      // A zero-delay timer closes the window from inside the event loop, so start() returns
      // instead of waiting for a user.
      QTimer::singleShot(0, &main_ui, [&main_ui] { main_ui.close(); });
    };
    // Each report is stored as a percentage and message pair in the order it came, which is what
    // the sequence checks compare.
    opts.on_progress = [this](int v, const std::string& m) { progress.emplace_back(v, m); };
    const int code = start(static_cast<int>(argv.size()), argv.data(), opts);
    // Logging is reset so that nothing more is written to this test's app.log, which goes away
    // with the temporary folder.
    setup_logging("silent");
    return code;
  }
  std::string log() const { return test::read_file(root.path() / "app.log"); }
  test::TempDir root;
  std::vector<std::pair<int, std::string>> progress;
  std::string window_data_dir;
  // Null by default; when set, it runs on the main window before the close is scheduled.
  std::function<void(ui::MainUIImpl&)> in_window;  // what the crew does before closing
};

// Without config.json the progress stops at the 20% configuration step, and the log names the
// missing file.
TEST_F(StartRoutine, MissingConfigurationEndsWithCode1AfterTwentyPercent) {
  EXPECT_EQ(start_with({}), 1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(20, std::string("Loading configuration...")));
  EXPECT_NE(log().find("Configuration file not found: "), std::string::npos);
}

TEST_F(StartRoutine, ReachesTheMainWindowWithTheSplashSequence) {
  test::make_config(root);
  // The pack comes only from the environment here, and the log must show it in the same letter
  // case it was given.
  setenv("SKV_PACK", "PACK2", 1);
  // The level is given in lower case, yet INFO lines must still appear in the log.
  EXPECT_EQ(start_with({"--log-level", "info"}), 0);
  const std::vector<std::pair<int, std::string>> want{{10, "Initializing application..."},
                                                      {20, "Loading configuration..."},
                                                      {40, "Initializing path manager..."},
                                                      {80, "Creating user interface..."},
                                                      {100, "Ready to launch..."}};
  EXPECT_EQ(progress, want);
  const std::string text = log();
  EXPECT_NE(text.find("INFO main - Application starting (mode=file)"), std::string::npos);
  EXPECT_NE(text.find("INFO main - Using pack profile: PACK2"), std::string::npos);  // as found
  EXPECT_NE(text.find("INFO main - Main UI displayed"), std::string::npos);
}

// SIGTERM (and SIGINT) while recording: the program closes as File > Exit does, so every logged
// message reaches its table and the raw log gets its end marker.
TEST_F(StartRoutine, AStopSignalEndsARecordingAsFileExitDoes) {
  test::make_config(root);
  // Saving must be on for the parsed messages to reach a Parquet table, and the test turns it off
  // again at the end.
  StorageRouterImpl::set_data_saving_enabled(true);
  // Created inside the window callback and joined after start() returns, so the UDP sending keeps
  // going while the program shuts down.
  std::thread sender;
  // Atomic because it is written from the window callback and read by the test after start()
  // returns.
  std::atomic<bool> connected{false};
  std::vector<std::string> args{"skelvane"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // SIGTERM and SIGINT each get their own full start and recording.
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // A separate race name per signal keeps the two runs' log and table files apart.
    const std::string race = "signal_" + std::to_string(sig);
    StartOptions opts;
    opts.program_dir = root.str();
    opts.on_event_loop = [&](ui::MainUIImpl& main_ui) {
      ui::ConnectionUIImpl* tab = main_ui.connection_ui();
      const int port = test::free_udp_port();
      tab->server_input()->setText(QString("127.0.0.1:%1").arg(port));
      tab->server_ais_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
      tab->file_name_input()->setText(QString::fromStdString(race));
      tab->toggle_connection();
      // Records whether the toggle really opened the connection; without it, an empty log could
      // pass for a clean stop.
      connected = tab->is_connected();
      RecordingSession* session = tab->session();
      // Only the port, the session pointer and the signal number are captured, because the thread
      // outlives this callback.
      sender = std::thread([port, session, sig] {
        const std::string vhw = "$IIVHW,245.1,T,,M,6.42,N,11.89,K*5F";
        // 400 datagrams in all; the signal is raised midway, at the 200th.
        for (int i = 0; i < 400; ++i) {
          test::send_udp(port, vhw);
          // The signal comes while messages are still arriving and being stored.
          if (i == 200) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits for up to 10 seconds until the session has counted at least 50 NMEA messages,
            // so the shutdown has stored data to flush.
            while (session->summary().nmea_received < 50 && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(::getpid(), sig);
          }
        }
      });
    };
    // A stop signal must end start() with 0, as File > Exit does.
    EXPECT_EQ(start(static_cast<int>(argv.size()), argv.data(), opts), 0);
    sender.join();
    EXPECT_TRUE(connected);

    const std::string log = test::read_file(root.path() / "data" / "nmea_logs" / (race + ".txt"));
    std::size_t entries = 0;
    // Counts the entries in the raw log by each occurrence of " - $IIVHW"; every entry logged must
    // also appear as a row in the table.
    for (std::size_t at = log.find(" - $IIVHW"); at != std::string::npos; at = log.find(" - $IIVHW", at + 1)) ++entries;
    EXPECT_GE(entries, 50u);
    EXPECT_NE(log.find("NMEA Log - Ended at "), std::string::npos);
    const auto table =
        read_parquet((root.path() / "data" / "parquet" / "data_boat" / race / "nmea_data_parsed.parquet").string());
    ASSERT_TRUE(table);
    // The row count must equal the logged entries exactly, so no message stored in the raw log is
    // missing from the Parquet table.
    EXPECT_EQ(table->num_rows(), entries);
  }
  StorageRouterImpl::set_data_saving_enabled(false);
  // The handlers were put back: the default action is in place again.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  // Only SIGTERM is checked, and only after both runs.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Both branches leave the data tree unable to take its subfolders, so start-up must stop with code
// 1 and log why.
TEST_F(StartRoutine, DataFolderThatCannotBeCreatedEndsStartUp) {
  if (geteuid() == 0) {
    // root ignores permissions: make the data folder's place a file instead.
    test::make_config(root, R"({"paths": {"data": "data", "subdirectories": {"json": "blocker/json"}}})");
    test::write_file(root.path() / "data" / "blocker", "not a folder");
  } else {
    test::make_config(root);
    // The data folder keeps read and traverse rights but loses write, so no subfolder can be made
    // in it.
    std::filesystem::permissions(root.path() / "data", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
  }
  EXPECT_EQ(start_with({}), 1);
  EXPECT_NE(log().find("Start-up failed: "), std::string::npos);
}

// --data-dir DIR: the program runs on DIR/config.json and DIR is the data folder, whatever the
// file said; the program folder's own data/ is left alone.
TEST_F(StartRoutine, DataDirIsTheDataFolderWhateverTheFileSaid) {
  namespace fs = std::filesystem;
  // The folder a paths.base entry points at; the final checks make sure no data folder was created
  // under it.
  const std::string far = root.file("far");
  struct Case {
    const char* name;
    std::string dir;                    // as given on the command line
    std::string folder;                 // the data folder it names
    std::optional<std::string> before;  // config.json before the start (none: missing)
    std::optional<Json> paths_data;     // paths.data after the start (none: no paths section)
    bool warns;
  };
  // In every case the folder given is the one the window opens on. paths.data is rewritten to the
  // folder's own name, or to its absolute path when the file had set a base. The warns flag marks
  // the cases where the file pointed somewhere else.
  const std::vector<Case> cases{
      {"folder and file missing", root.file("boats/boat1"), root.file("boats/boat1"), std::nullopt, Json("boat1"), false},
      {"trailing separator", root.file("boat2") + "/", root.file("boat2"), std::nullopt, Json("boat2"), false},
      {"a folder named data", root.file("elsewhere/data"), root.file("elsewhere/data"), "{}", std::nullopt, false},
      {"paths.data names another folder", root.file("boat3"), root.file("boat3"),
       R"({"mmsi": 227006760, "paths": {"data": "other", "subdirectories": {"json": "j"}}})", Json("boat3"), true},
      {"paths.base names another root", root.file("boat4"), root.file("boat4"),
       R"({"paths": {"base": ")" + far + R"("}})", Json(root.file("boat4")), true},
      // The main window would move there at start-up.
      {"ui_config.data_dir names another folder", root.file("boat5"), root.file("boat5"),
       R"({"ui_config": {"data_dir": ")" + root.file("other") + R"("}})", Json("boat5"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only cases with a prior file get one, written into the folder named on the command line.
    if (c.before) test::write_file(fs::path(c.folder) / "config.json", *c.before);
    // Goes through the event loop, so window_data_dir holds the folder the window really used.
    ASSERT_EQ(start_with({"--data-dir", c.dir}, /*through_event_loop=*/true), 0) << log();
    EXPECT_EQ(window_data_dir, c.folder);
    // The Parquet subfolders are created under the given folder, not under the program folder.
    EXPECT_TRUE(fs::is_directory(fs::path(c.folder) / "parquet" / "data_boat"));
    // The file is read back after the start, to see what was rewritten into it.
    const Json config = read_json_file((fs::path(c.folder) / "config.json").string());
    if (c.paths_data) {
      EXPECT_EQ(config["paths"]["data"], *c.paths_data);
    } else {
      EXPECT_FALSE(config.contains("paths"));
    }
    // Any data_dir under ui_config is made to match the given folder, so the window cannot move
    // elsewhere.
    if (config.contains("ui_config")) {
      EXPECT_EQ(config["ui_config"]["data_dir"], c.folder);
    }
    if (c.before && c.before->find("mmsi") != std::string::npos) {
      EXPECT_EQ(config["mmsi"], 227006760);  // the rest of the file is kept
      EXPECT_EQ(config["paths"]["subdirectories"]["json"], "j");
    }
    // The warning line has to name the config.json it changed.
    const bool warned = log().find("WARNING main - " + (fs::path(c.folder) / "config.json").string()) !=
                        std::string::npos;
    EXPECT_EQ(warned, c.warns) << log();
  }
  // None of the other places mentioned by the cases gets a folder.
  EXPECT_FALSE(fs::exists(root.path() / "data"));
  EXPECT_FALSE(fs::exists(root.path() / "other"));
  EXPECT_FALSE(fs::exists(root.path() / "far" / "data"));
}

// A data folder chosen in the window that holds no config.json of its own: the next start still
// finds its configuration. It opens on the chosen folder, unless --data-dir names one again.
TEST_F(StartRoutine, NextStartAfterADataFolderChangeFindsItsConfiguration) {
  namespace fs = std::filesystem;
  // Each case runs two starts: in the first the window saves a new data folder, and the second
  // must find its configuration again.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string chosen;  // the folder chosen in the window
    std::string next;    // the data folder of the next start
  };
  const std::string boat = root.file("boat");
  // Without --data-dir the second start opens on the saved folder; with it, the folder named on
  // the command line wins.
  const std::vector<Case> cases{
      {"the program's configuration", {}, root.file("chosen"), root.file("chosen")},
      {"--data-dir", {"--data-dir", boat}, root.file("chosen2"), boat},
  };
  test::make_config(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets and saves the chosen folder from inside the window, as a user's change would.
    in_window = [&](ui::MainUIImpl& main_ui) {
      main_ui.set_config(Json{{"data_dir", c.chosen}});
      main_ui.save_config();
    };
    ASSERT_EQ(start_with(c.args, /*through_event_loop=*/true), 0) << log();
    EXPECT_EQ(window_data_dir, c.chosen);
    // Both are reset, so the second start neither changes the folder again nor passes on a value
    // left over from the first.
    in_window = nullptr;
    window_data_dir.clear();
    ASSERT_EQ(start_with(c.args, /*through_event_loop=*/true), 0) << log();
    EXPECT_EQ(window_data_dir, c.next);
    // The chosen folder has no config.json of its own, yet the second start must not report a
    // missing configuration.
    EXPECT_EQ(log().find("Configuration file not found"), std::string::npos) << log();
    EXPECT_TRUE(fs::is_directory(fs::path(c.chosen) / "parquet" / "data_boat"));
  }
}

// A --data-dir that is a file, or that holds an unreadable config.json, ends start-up with code 1.
TEST_F(StartRoutine, DataDirThatCannotServeEndsStartUpAndKeepsTheFile) {
  test::write_file(root.path() / "a_file", "not a folder");
  EXPECT_EQ(start_with({"--data-dir", root.file("a_file")}), 1);
  EXPECT_NE(log().find("Start-up failed: "), std::string::npos);

  // The text is not valid JSON, so loading it fails.
  test::write_file(root.path() / "broken" / "config.json", "{not json");
  EXPECT_EQ(start_with({"--data-dir", root.file("broken")}), 1);
  EXPECT_NE(log().find("Error loading configuration: "), std::string::npos);
  // The failed load must leave the broken file byte for byte as it was, rather than writing
  // defaults over it.
  EXPECT_EQ(test::read_file(root.path() / "broken" / "config.json"), "{not json");
}

// prepare_process sets the sandbox variable to "1" only when it is unset, and creates
// data/faulthandler.log under the given program folder.
TEST(PrepareProcess, SandboxVariableIsKeptWhenSetAndFaultLogIsCreated) {
  test::TempDir root;
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "0", 1);
  // An existing "0" must survive.
  prepare_process(root.str());
  EXPECT_STREQ(getenv("QTWEBENGINE_DISABLE_SANDBOX"), "0");
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  prepare_process(root.str());
  EXPECT_STREQ(getenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
  EXPECT_TRUE(std::filesystem::exists(root.path() / "data" / "faulthandler.log"));
}

TEST(ExceptionHook, DeletedObjectErrorIsOnlyAWarningButStillEndsTheProcess) {
  test::TempDir root;
  // The hook ends the process, so it runs in a forked child and the parent checks how that child
  // exited.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setup_logging("file", "INFO", root.file("app.log"));
    // Given a deleted-object runtime error, the hook logs a WARNING rather than an error, and
    // still exits.
    exception_hook("RuntimeError", "Internal C++ object (QLabel) already deleted.");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 1 even though the message was only logged as a warning.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(test::read_file(root.path() / "app.log")
                .find("WARNING main - Qt object lifecycle error: Internal C++ object (QLabel) already deleted."),
            std::string::npos);
}

}  // namespace
}  // namespace skv::app
