#pragma once
// The logging facility: named loggers writing to one process-wide destination that
// setup_logging() chooses ("silent", "console" to standard error, "file" with rotation).
//
// Console lines: "LEVEL: logger: message". File lines: "YYYY-MM-DD HH:MM:SS,mmm LEVEL logger - message".
// Level names are DEBUG, INFO, WARNING, ERROR, CRITICAL.

#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>

namespace skv {

constexpr std::size_t kLogFileMaxBytes = 5'242'880;
constexpr std::size_t kLogFileBackups = 3;

// May be called again; each call replaces the previous set-up. An unknown mode means "silent",
// an unknown level name means INFO. Throws std::runtime_error when the log file cannot be opened.
void setup_logging(const std::string& mode = "silent", const std::string& level = "INFO",
                   const std::optional<std::string>& logfile = std::nullopt);

// The logger of that name (module path with dots, such as "ui.implementations.connection_ui_impl").
// Safe to call and to use from any thread.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

}  // namespace skv
