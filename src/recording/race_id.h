#pragma once
// The race id of a connection as the listener threads see it: the trimmed race name typed by
// the user, or the default id fixed at Connect when the name is empty. The front end updates
// the name on its own thread at every edit; listeners read it for every record.

#include <mutex>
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
// A race name may name files and folders: no "/", "\\" or NUL, not "." or "..". Empty is
// allowed (the default id stands for it).
bool is_valid_race_name(const std::string& name);

}  // namespace skv
