/*
 * Works out the check file's path and message limit once, in the constructor, from the config
 * file's "udp" section and the given folder. After that, start() truncates the file and writes the
 * header, and add() appends lines until count_ reaches the limit. Every write opens and closes the
 * file itself. A failure is printed to the console, never thrown.
 */
#include "acquisition/receiver_check_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "acquisition/udp_socket.h"
#include "core/console.h"
#include "config/path_manager_impl.h"
#include "core/json_file.h"

namespace skv::acquisition {
namespace fs = std::filesystem;

namespace {

// Tries HOME first, then the password database, and falls back to the current folder.
std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

ReceiverCheckFile::ReceiverCheckFile(std::string tag, const std::optional<std::string>& folder,
                                     const PathManagerInterface* path_manager)
    : tag_(std::move(tag)) {
  std::string name = "checkMessage.txt";
  if (path_manager) {
    // Any config failure is printed and defaults are kept. A non-integer limit throws before
    // logFilePath is read, so the default name stays as well.
    try {
      const Json config = read_json_file(path_manager->get_config_file_path());
      if (config.contains("udp")) {
        const Json& udp = config.at("udp");
        if (udp.contains("maxMessagesToLog")) {
          const auto v = json_to_int(udp.at("maxMessagesToLog"));
          if (!v) throw std::runtime_error("udp.maxMessagesToLog is not an integer");
          max_messages_ = *v;
        }
        if (udp.contains("logFilePath") && udp.at("logFilePath").is_string()) name = udp.at("logFilePath").get<std::string>();
      }
    } catch (const std::exception& e) {
      console::print(std::string("[Config load error] ") + e.what());
    }
  }
  fs::path dir;
  bool dir_ok = false;
  if (folder) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
    // The folder counts as usable only if a directory exists after the create attempt. A path that
    // names a regular file fails this check.
    dir_ok = !ec && fs::is_directory(*folder, ec);
    dir = *folder;
  }
  if (!dir_ok) dir = home_folder();
  path_ = (dir / name).string();
}

bool ReceiverCheckFile::write(const std::string& text, const char* mode) {
  std::FILE* f = std::fopen(path_.c_str(), mode);
  if (!f) {
    console::print("[" + tag_ + " log error] " + os_error_text(errno) + ": '" + path_ + "'");
    return false;
  }
  const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // errno is saved before fclose, which may overwrite it.
  int err = wrote ? 0 : errno;
  const bool closed = std::fclose(f) == 0;
  // A failing fclose also counts as a failed write, since buffered data may not have reached the
  // file.
  if (!closed && err == 0) err = errno;
  if (!wrote || !closed) {
    console::print("[" + tag_ + " log error] " + os_error_text(err) + ": '" + path_ + "'");
    return false;
  }
  return true;
}

void ReceiverCheckFile::start(const std::string& address) {
  count_ = 0;
  // Mode "w" truncates the file, so only the latest connection's lines remain.
  write(tag_ + " Messages Log - Started at " + address + "\n", "w");
}

void ReceiverCheckFile::add(const std::string& sender, std::string_view text) {
  // Only lines written successfully count toward the limit. A limit of zero or less means no line
  // is logged.
  if (count_ >= max_messages_) return;
  std::string line = "[" + tag_ + "] Received data from " + sender + ": ";
  line += text;
  line += '\n';
  if (write(line, "a")) ++count_;
}

}  // namespace skv::acquisition
