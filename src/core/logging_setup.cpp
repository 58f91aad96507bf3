/*
 * Sets up one process-wide logging destination and hands out named loggers that all write through
 * it. The single LoggingState from state() owns a distributing sink that every logger shares.
 * setup_logging swaps the sinks inside that distributing sink and pushes the new level onto every
 * logger made so far. get_logger creates missing loggers at the current level, so loggers fetched
 * before or after a set-up both follow the latest one. Both functions hold the state mutex.
 * LineFormatter shapes each line, and RotatingFileSink appends to a file, shifting backups when
 * the size limit is reached.
 */
#include "core/logging_setup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace skv {
namespace {

// Trace and debug both read DEBUG; off and any other value fall to NOTSET.
const char* level_label(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "CRITICAL";
    default: return "NOTSET";
  }
}

class LineFormatter final : public spdlog::formatter {
 public:
  explicit LineFormatter(bool with_time) : with_time_(with_time) {}
  // Without time, a warn message "x" from logger "net" becomes "WARNING: net: x\n". With time, the
  // line opens with the local stamp, then "WARNING net - x\n".
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const char* level = level_label(msg.level);
    if (with_time_) {
      const auto t = std::chrono::system_clock::to_time_t(msg.time);
      // The remainder of milliseconds since the epoch, so 1'700'000'123 ms gives ",123".
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count() % 1000;
      std::tm tm{};
      // localtime_r fills a caller-owned struct, so concurrent formatting on several threads does
      // not share a static result.
      localtime_r(&t, &tm);
      char buf[40];
      // The stamp and its trailing blank take 24 characters with four-digit years, well inside the
      // 40-byte buffer; n is the length actually written.
      const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d ", tm.tm_year + 1900,
                                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
      dest.append(buf, buf + n);
      dest.append(level, level + std::strlen(level));
      dest.push_back(' ');
      dest.append(msg.logger_name.begin(), msg.logger_name.end());
      static constexpr char kSep[] = " - ";
      dest.append(kSep, kSep + 3);
    } else {
      dest.append(level, level + std::strlen(level));
      dest.push_back(':');
      dest.push_back(' ');
      dest.append(msg.logger_name.begin(), msg.logger_name.end());
      dest.push_back(':');
      dest.push_back(' ');
    }
    dest.append(msg.payload.begin(), msg.payload.end());
    dest.push_back('\n');
  }
  // The copy keeps the same line form, because spdlog clones formatters when handing them to
  // sinks.
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(with_time_); }

 private:
  bool with_time_;
};

// Size-rotating file: app.log, then app.log.1 (newest) to app.log.N. Rolls over before a line
// would bring the file to max_bytes or more.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(std::string path, std::size_t max_bytes, std::size_t backups)
      : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    open();
  }
  ~RotatingFileSink() override {
    if (file_) std::fclose(file_);
  }

 protected:
  // base_sink calls this with its own mutex held, so file_ and size_ are touched by one thread at
  // a time.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    // A limit of 0 disables rotation. An empty file never rotates, so a single line longer than
    // the limit still gets written. With max 100, size 90 and a 10-byte line, 100 >= 100 rotates
    // first.
    if (max_bytes_ > 0 && size_ + buf.size() >= max_bytes_ && size_ > 0) rotate();
    // After a failed reopen in rotate the handle is null and the line is dropped.
    if (!file_) return;
    std::fwrite(buf.data(), 1, buf.size(), file_);
    // Flushing each line keeps the file current for readers and keeps size_ matching what is on
    // disk.
    std::fflush(file_);
    size_ += buf.size();
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  void open() {
    // Append mode keeps the earlier content. Seeking to the end makes ftell report the existing
    // size, so a reopened file counts its old bytes toward the limit. A negative ftell counts as
    // empty.
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) throw std::runtime_error("cannot open log file " + path_ + ": " + std::strerror(errno));
    std::fseek(file_, 0, SEEK_END);
    const long pos = std::ftell(file_);
    size_ = pos > 0 ? static_cast<std::size_t>(pos) : 0;
  }
  // Shifts from the highest number down so no file is overwritten before it moves on. With 3
  // backups, .2 goes to .3, .1 to .2, then the live file to .1, and the old .3 is removed.
  // Filesystem errors are ignored through ec. A fresh live file is then opened, resetting size_.
  void rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    for (std::size_t i = backups_; i >= 1; --i) {
      const std::string src = i == 1 ? path_ : path_ + "." + std::to_string(i - 1);
      const std::string dst = path_ + "." + std::to_string(i);
      if (std::filesystem::exists(src, ec)) {
        std::filesystem::remove(dst, ec);
        std::filesystem::rename(src, dst, ec);
      }
    }
    try {
      open();
    } catch (...) {
      file_ = nullptr;
    }
  }

  std::string path_;
  std::size_t max_bytes_;
  std::size_t backups_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

// The mutex guards every member. The distributing sink forwards each message to whatever sinks the
// last set-up installed. loggers maps each name to its single instance.
struct LoggingState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::off;  // "silent" until set up
  std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

LoggingState& state() {
  static LoggingState* s = new LoggingState;  // never destroyed: loggers may log during exit
  return *s;
}

// Matching ignores case: "Debug" becomes "DEBUG" and gives debug. "WARN" and "FATAL" are aliases.
// Anything else, including "TRACE", gives info.
spdlog::level::level_enum resolve_level(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name == "DEBUG") return spdlog::level::debug;
  if (name == "INFO") return spdlog::level::info;
  if (name == "WARNING" || name == "WARN") return spdlog::level::warn;
  if (name == "ERROR") return spdlog::level::err;
  if (name == "CRITICAL" || name == "FATAL") return spdlog::level::critical;
  return spdlog::level::info;
}

}  // namespace

// The new sink is built before anything is replaced, so if the file cannot be opened the exception
// leaves the previous set-up in force. The previous sinks are released when the distributing sink
// drops them. Silent and unknown modes install no sinks and level off, whatever level was asked
// for.
void setup_logging(const std::string& mode, const std::string& level, const std::optional<std::string>& logfile) {
  LoggingState& s = state();
  std::lock_guard lock(s.mutex);
  const auto lvl = resolve_level(level);
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
  spdlog::level::level_enum effective = lvl;
  if (mode == "console") {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(std::make_unique<LineFormatter>(false));
    sinks.push_back(sink);
  } else if (mode == "file") {
    auto sink = std::make_shared<RotatingFileSink>(logfile.value_or("app.log"), kLogFileMaxBytes, kLogFileBackups);
    sink->set_formatter(std::make_unique<LineFormatter>(true));
    sinks.push_back(sink);
  } else {
    effective = spdlog::level::off;  // "silent" and anything else: discard everything
  }
  s.dist->set_sinks(sinks);
  s.level = effective;
  for (auto& [_, logger] : s.loggers) logger->set_level(effective);
}

// Repeated calls with one name return the same instance. A new logger shares the distributing sink
// and takes the current level. flush_on(trace) flushes after every message.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name) {
  LoggingState& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.loggers.find(name);
  if (it != s.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(name, s.dist);
  logger->set_level(s.level);
  logger->flush_on(spdlog::level::trace);
  s.loggers.emplace(name, logger);
  return logger;
}

}  // namespace skv
