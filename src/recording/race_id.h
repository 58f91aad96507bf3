#pragma once
// The race id of a connection as the listener threads see it: the trimmed race name typed by
// the user, or the default id fixed at Connect when the name is empty. The front end updates
// the name on its own thread at every edit; listeners read it for every record.

#include <mutex>
#include <optional>
#include <string>

namespace skv {

class RaceId {
 public:
  // Any thread.
  void set_name(std::string trimmed_name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(trimmed_name);
  }
  void set_default(std::string id) {
    std::lock_guard lock(mutex_);
    default_ = std::move(id);
  }
  std::string current() const {
    std::lock_guard lock(mutex_);
    return name_.empty() ? default_ : name_;
  }
  std::string default_id() const {
    std::lock_guard lock(mutex_);
    return default_;
  }
  std::string name() const {
    std::lock_guard lock(mutex_);
    return name_;
  }

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::string default_;
};

// Blanks (spaces, tabs, line ends) removed at both ends.
std::string trim_blanks(const std::string& text);
// Number of characters (UTF-8 code points) of a text; the console echo is limited by it.
std::size_t utf8_length(std::string_view text);
// Why a race name cannot name the race's files and folders, or nothing when it can. Refused:
// a path ("/", "\\", NUL, "." or ".."); a name ending in "_ais" in any case, with or without
// ".txt" (its raw log would be another race's AIS log); a name ending in ".txt" in any case (the
// raw log of "X" and of "X.txt" would be one file); control characters; text that is not
// UTF-8; more than kMaxRaceNameBytes bytes. Empty is allowed (the default id stands for it).
std::optional<std::string> race_name_problem(const std::string& name);
inline bool is_valid_race_name(const std::string& name) { return !race_name_problem(name); }
// The problem of a race name as typed or of its trimmed form (both name files), if any.
std::optional<std::string> typed_race_name_problem(const std::string& typed);
// The name made safe to show on one line: control characters and bytes that are not UTF-8
// are written as escapes.
std::string printable_race_name(const std::string& name);
inline constexpr std::size_t kMaxRaceNameBytes = 200;

}  // namespace skv
