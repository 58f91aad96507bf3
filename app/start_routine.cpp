/*
 * Runs start-up in a fixed order: parse the command line, set up logging, check for a display, set
 * Qt attributes, build the application object, show the splash, settle the configuration path
 * (rewriting a --data-dir file so it names that folder), confirm the path manager agrees, pick the
 * pack profile, show the main window and run the event loop under a stop-signal bridge. Exceptions
 * that escape event handlers are caught in SkvApplication::notify, and those that escape start-up
 * are caught in start's own catch. Both pass them to exception_hook only when g_hook_installed is
 * set; otherwise notify prints and carries on, and start prints and returns 1.
 */
#include "start_routine.h"

#include <QApplication>
#include <QTimer>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "config/path_manager_impl.h"
#include "core/allocator_tuning.h"
#include "stop_signal_bridge.h"
#include "core/fault_handler.h"
#include "core/json_file.h"
#include "core/logging_setup.h"
#include "ui/app_style.h"
#include "ui/main_ui_impl.h"
#include "ui/message_box.h"
#include "ui/splash_screen.h"

namespace skv::app {
namespace {

// Set by start from StartOptions::exception_hook before anything else runs: main.cpp turns it on
// and main_pack3.cpp leaves it off. notify and start's catch read it to decide whether to call
// exception_hook, which ends the process.
bool g_hook_installed = false;

// Qt does not let exceptions cross the event loop: catch them where events are delivered.
class SkvApplication final : public QApplication {
 public:
  SkvApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  // With the hook installed, the process ends with exit code 1. Otherwise the exception is printed
  // and false is returned, as though the receiver ignored the event, and the event loop keeps
  // running.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      if (g_hook_installed) exception_hook(typeid(e).name(), e.what());
      std::fprintf(stderr, "Exception in event handler: %s\n", e.what());
    } catch (...) {
      if (g_hook_installed) exception_hook("unknown", "unknown exception");
      std::fprintf(stderr, "Exception in event handler: unknown exception\n");
    }
    return false;
  }
};

namespace fs = std::filesystem;

// A folder path as the path manager forms it: absolute, lexically normal, no trailing separator.
fs::path plain_folder(const fs::path& p) {
  // Example: "run1/" from /home/u becomes /home/u/run1/, whose filename is empty while its
  // relative path is not, so the parent step gives /home/u/run1. A root such as "/" has no
  // relative path and is kept whole.
  fs::path out = fs::absolute(p).lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// Returns a pointer into config at section.key only when config and the section are objects and
// the key holds a string. Any other shape gives nullptr, and callers treat that as unset.
const Json* string_at(const Json& config, const char* section, const char* key) {
  if (!config.is_object()) return nullptr;
  const auto s = config.find(section);
  if (s == config.end() || !s->is_object()) return nullptr;
  const auto v = s->find(key);
  return v != s->end() && v->is_string() ? &*v : nullptr;
}

// Any non-empty QT_QPA_PLATFORM counts as a display without looking at DISPLAY or WAYLAND_DISPLAY;
// an empty variable counts as unset.
bool has_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;  // offscreen, xcb with its own settings, ...
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

std::string data_dir_config(const std::string& dir, std::string& warning) {
  warning.clear();
  // DIR is put in the same form as the path manager's folder, so the comparisons below compare
  // like with like.
  const fs::path folder = plain_folder(dir);
  fs::create_directories(folder);  // throws with the reason (a file in the way, no permission)
  const fs::path config_path = folder / "config.json";
  std::error_code ec;
  // The error_code form does not throw here: a check that fails counts as no file, and a new file
  // holds an empty object.
  if (!fs::exists(config_path, ec)) write_file_atomic(config_path.string(), "{}\n");

  Json config;
  try {
    config = read_json_file(config_path.string());
  } catch (const std::exception&) {
    return config_path.string();  // the path manager reports it as the configuration error it is
  }
  if (!config.is_object()) return config_path.string();

  // Where the path manager would put the data folder: paths.base (default: the parent of the
  // config file's folder) joined with paths.data (default "data").
  bool changed = false;
  const Json* base = string_at(config, "paths", "base");
  const Json* data = string_at(config, "paths", "data");
  const bool base_set = base && !base->get<std::string>().empty();
  const fs::path root = base_set ? fs::path(base->get<std::string>()) : folder.parent_path();
  // Worked case: DIR /x/run1 with no paths section gives root /x and derived /x/data, which
  // differs, so paths.data becomes "run1" and no warning is set, since nothing in the file chose
  // the old place. With paths.base /srv, paths.data becomes "/x/run1"; joining an absolute path
  // onto /srv yields that path itself, so the path manager lands on DIR.
  const fs::path derived = plain_folder(root / (data ? data->get<std::string>() : std::string("data")));
  if (derived != folder) {
    // Relative to the default root, the folder's own name keeps the file valid when the folder
    // moves; under another root only the full path names it.
    const std::string named = !base_set && folder.has_filename() ? folder.filename().string() : folder.string();
    if (base_set || data)
      warning = config_path.string() + " put the data folder at " + derived.string() + "; following --data-dir, " +
                "its paths.data now names " + folder.string();
    if (!config.contains("paths") || !config["paths"].is_object()) config["paths"] = Json::object();
    config["paths"]["data"] = named;
    changed = true;
  }
  // The main window moves to ui_config.data_dir when it differs (as text) from its data folder:
  // it must name this one.
  if (config.contains("ui_config") && config["ui_config"].is_object() && config["ui_config"].contains("data_dir")) {
    Json& stored = config["ui_config"]["data_dir"];
    // Text that differs only in form, such as "/x/run1/", is rewritten silently because
    // plain_folder makes it equal to DIR. A non-string value or another folder is rewritten and
    // also reported; a non-string value is shown through dump.
    if (!stored.is_string() || stored.get<std::string>() != folder.string()) {
      if (!stored.is_string() || plain_folder(stored.get<std::string>()) != folder) {
        if (!warning.empty()) warning += "; ";
        warning += config_path.string() + " moved the data folder to " +
                   (stored.is_string() ? stored.get<std::string>() : stored.dump()) +
                   " (ui_config.data_dir); following --data-dir, it now names " + folder.string();
      }
      stored = folder.string();
      changed = true;
    }
  }
  // The file is written only when one of the two rewrites happened, so a file that already names
  // DIR is left untouched.
  if (changed) write_json_file(config_path.string(), config);
  return config_path.string();
}

ParseOutcome parse_arguments(const std::vector<std::string>& argv) {
  // The displayed name is the file name of argv[0], or "skelvane" when argv is empty; it appears
  // in the help text and the usage line.
  CLI::App app{"Skelvane Beta", argv.empty() ? "skelvane" : std::filesystem::path(argv[0]).filename().string()};
  Arguments a;
  std::string data_dir, log_file, pack;
  app.add_option("--data-dir", data_dir, "Directory where data will be stored")
      ->check([](const std::string& v) { return v.empty() ? std::string("must name a folder") : std::string(); });
  app.add_option("--log", a.log, "Logging mode")
      ->check(CLI::IsMember({"silent", "console", "file"}))
      ->capture_default_str();
  app.add_option("--log-file", log_file, "Path to log file when --log file is used");
  app.add_option("--log-level", a.log_level, "Logging level (DEBUG, INFO, WARNING, ERROR)")->capture_default_str();
  app.add_option("--pack", pack, "Feature pack to enable (overrides SKV_PACK env var)")
      ->check(CLI::IsMember({"pack1", "pack2", "pack3"}));

  // argv[0] is dropped; an empty or one-element argv gives an empty list, and every option keeps
  // its default.
  std::vector<std::string> rest(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
  std::reverse(rest.begin(), rest.end());  // CLI11 takes its vector in reverse order
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    std::cerr << "usage: " << app.get_name() << " [-h] [--data-dir DATA_DIR] [--log {silent,console,file}]"
              << " [--log-file LOG_FILE] [--log-level LOG_LEVEL] [--pack {pack1,pack2,pack3}]\n"
              << app.get_name() << ": error: " << e.what() << "\n";
    return {std::nullopt, 2};
  }
  // count tells given from absent, so these optionals stay empty unless the option appeared on the
  // command line. log and log_level need no such step because their fields already hold the
  // defaults.
  if (app.count("--data-dir")) a.data_dir = data_dir;
  if (app.count("--log-file")) a.log_file = log_file;
  if (app.count("--pack")) a.pack = pack;
  return {a, 0};
}

void prepare_process(const std::string& program_dir) {
  tune_allocator();
  // overwrite=0 keeps any value already set in the environment.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", /*overwrite=*/0);
  try {
    install_fault_handler((std::filesystem::path(program_dir) / "data" / "faulthandler.log").string());
  } catch (...) {
  }
}

void exception_hook(const std::string& type_name, const std::string& what) {
  auto logger = get_logger("main");
  // A message holding both phrases is only logged as a warning with no dialog, yet the process
  // still ends below with exit code 1.
  if (what.find("Internal C++ object") != std::string::npos && what.find("already deleted") != std::string::npos) {
    logger->warn("Qt object lifecycle error: {}", what);
  } else {
    logger->error("Unhandled exception\n{}: {}", type_name, what);
    try {
      // The dialog needs an application object; the empty catch keeps a failure in showing it from
      // preventing the exit.
      if (QApplication::instance()) {
        ui::show_critical(nullptr, "Application Error",
                          QString("An unexpected error occurred and the application needs to close.\n\nError: %1\n\n"
                                  "Please report this issue with steps to reproduce.")
                              .arg(QString::fromStdString(what)));
      }
    } catch (...) {
    }
  }
  std::fflush(stdout);
  std::exit(1);
}

int start(int argc, char** argv, const StartOptions& options) {
  // Set first, so SkvApplication::notify and the catch below see it for the whole run.
  g_hook_installed = options.exception_hook;
  const ParseOutcome parsed = parse_arguments(std::vector<std::string>(argv, argv + argc));
  if (!parsed.args) return parsed.exit_code;
  const Arguments& args = *parsed.args;

  try {
    setup_logging(args.log, args.log_level, args.log_file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Cannot set up logging: %s\n", e.what());
    return 1;
  }
  auto logger = get_logger("main");
  logger->info("Application starting (mode={})", args.log);

  // Checked before any Qt object exists, so a machine without a screen gets this explanation and
  // exit code 1.
  if (!has_display()) {
    std::fprintf(stderr,
                 "Skelvane needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "On a machine without a screen, run it under a virtual display:\n"
                 "    xvfb-run -a ./run [options]\n");
    return 1;
  }

  try {
    // Both settings take effect only when made before the QApplication object is constructed,
    // which is why they come before it.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  } catch (...) {
  }

  // QApplication takes argc by reference and may change it; the copy leaves the parameter as start
  // received it.
  int qt_argc = argc;
  SkvApplication qapp(qt_argc, argv);
  QApplication::setApplicationName("Skelvane Beta");
  QApplication::setOrganizationName("Skelvane");
  ui::apply_application_style();

  // Each step moves the splash bar, tells a test's on_progress callback, and runs processEvents so
  // the splash repaints while start-up blocks the event loop.
  auto report = [&](ui::SplashScreenImpl& splash, int value, const char* message) {
    splash.set_progress(value, message);
    if (options.on_progress) options.on_progress(value, message);
    QApplication::processEvents();
  };

  try {
    ui::SplashScreenImpl splash(QString::fromStdString(options.program_dir) + "/data/logo.png");
    splash.show();
    report(splash, 10, "Initializing application...");
    // By default the file is the program directory's data/config.json. --data-dir replaces it with
    // DIR/config.json after data_dir_config has adjusted that file.
    std::string config_path = (std::filesystem::path(options.program_dir) / "data" / "config.json").string();
    if (args.data_dir) {
      std::string warning;
      config_path = data_dir_config(*args.data_dir, warning);
      if (!warning.empty()) {
        logger->warn("{}", warning);
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
      }
      logger->info("Data folder: {} (--data-dir)", std::filesystem::path(config_path).parent_path().string());
    }
    report(splash, 20, "Loading configuration...");
    {
      // The path manager lives only in this block, to check the folder it resolves. Its answer
      // goes through plain_folder before the comparison, so a trailing separator alone does not
      // count as a mismatch.
      PathManagerImpl path_manager(config_path);
      // --data-dir promises DIR as the data folder: stop rather than record anywhere else.
      const auto folder = std::filesystem::path(config_path).parent_path();
      if (args.data_dir && plain_folder(path_manager.get_data_dir()) != folder)
        throw std::runtime_error("the data folder of " + config_path + " is " + path_manager.get_data_dir() +
                                 ", not " + folder.string());
    }
    report(splash, 40, "Initializing path manager...");
    report(splash, 80, "Creating user interface...");

    // Precedence is --pack, then a non-empty SKV_PACK, then pack3. main_pack3.cpp sets SKV_PACK to
    // pack3 before start, so under that launcher only --pack can choose another profile.
    std::string profile = "pack3";
    if (args.pack) {
      profile = *args.pack;
    } else if (const char* env = std::getenv("SKV_PACK"); env && *env) {
      profile = env;
    }
    logger->info("Using pack profile: {}", profile);

    ui::MainUIImpl main_ui(config_path, profile);
    report(splash, 100, "Ready to launch...");
    main_ui.show();
    splash.finish(main_ui.main_window());
    logger->info("Main UI displayed");

    // Tests stop here. Returning destroys main_ui, the splash and qapp in reverse order of
    // construction.
    if (!options.run_event_loop) return 0;
    // A stop signal closes the window as File > Exit does; the recording then ends as on Exit,
    // when the main window is taken down below.
    StopSignalBridge stop_signals([&](int sig) {
      logger->info("Signal {} received: closing", sig);
      main_ui.close();
    });
    if (options.on_event_loop) options.on_event_loop(main_ui);
    // The event loop's result becomes the process exit code.
    const int code = QApplication::exec();
    logger->info("Application exited with code {}", code);
    return code;
  } catch (const std::exception& e) {
    // With the hook installed this call never returns, so the log and stderr lines below run only
    // when the hook is off.
    if (g_hook_installed) exception_hook(typeid(e).name(), e.what());
    logger->error("Start-up failed: {}", e.what());
    std::fprintf(stderr, "Start-up failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace skv::app
