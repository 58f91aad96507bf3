#pragma once
#include <string>

#include "core/json_file.h"

namespace skv::ui {

// The program's one top-level window. Not a tab: it does not follow the tab contract.
class MainUIInterface {
 public:
  virtual ~MainUIInterface() = default;
  virtual void setup_ui() = 0;
  virtual void show() = 0;
  virtual void close() = 0;
  virtual void switch_to_tab(const std::string& tab_name) = 0;
  virtual Json get_config() const = 0;
  virtual void set_config(const Json& config) = 0;
  virtual void save_config() = 0;
  virtual void load_config() = 0;
};

}  // namespace skv::ui
