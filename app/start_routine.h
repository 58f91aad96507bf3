#pragma once
// The program's entry: command line, logging, Qt application, splash, path manager, main window,
// event loop. Runs on the main thread, which is the GUI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skv::ui {
class MainUIImpl;
}

namespace skv::app {

struct Arguments {
  std::optional<std::string> data_dir;  // the data folder, holding config.json (see data_dir_config)
  std::string log = "silent";
  std::optional<std::string> log_file;
  std::string log_level = "INFO";
  std::optional<std::string> pack;
};

struct ParseOutcome {
  std::optional<Arguments> args;  // empty: the program must end with exit_code
  int exit_code = 0;
};

// Parses the command line; --help prints the help to standard output (exit code 0), an unknown
// option or a value outside its choices prints the usage and the error to standard error (2).
ParseOutcome parse_arguments(const std::vector<std::string>& argv);

// Steps that run before the start routine: QTWEBENGINE_DISABLE_SANDBOX and the fatal-fault dump
// into data/faulthandler.log of the program directory. Failures are ignored.
void prepare_process(const std::string& program_dir);

// With --data-dir DIR the program runs on DIR/config.json and DIR is its data folder, whatever
// the file said before: DIR and the file ({}) are created when missing; when the file's
// paths.base / paths.data put the data folder elsewhere, paths.data is rewritten to name DIR
// (its folder name, or DIR itself when paths.base names another root), and a
// ui_config.data_dir (where the main window would move at start-up) is rewritten to DIR. Every
// reader of the file (skelvane-cli --config, a later start on the same file) then finds the same
// folder. Returns the configuration file path; `warning` says what was overridden, or stays
// empty. Throws when DIR or the file cannot be made; a file that is not a JSON object is left
// for the path manager to report.
std::string data_dir_config(const std::string& dir, std::string& warning);

struct StartOptions {
  std::string program_dir;              // holds data/config.json and data/logo.png
  bool exception_hook = false;          // the general launcher's handler of escaped exceptions
  bool run_event_loop = true;           // tests stop once the main window is shown
  std::function<void(int, const std::string&)> on_progress;  // splash progress, for tests
  // Just before the event loop starts, with the main window shown (tests drive it from here).
  std::function<void(ui::MainUIImpl&)> on_event_loop;
};

// The start routine. Returns the process exit code (event loop result; 1 when start-up fails;
// 2 after a command-line error).
int start(int argc, char** argv, const StartOptions& options);

// The handler of exceptions that escape an event handler or the start routine under the
// general launcher: logs, shows "Application Error" (unless it is a deleted-object error) and
// ends the process with exit code 1.
[[noreturn]] void exception_hook(const std::string& type_name, const std::string& what);

}  // namespace skv::app
