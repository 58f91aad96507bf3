#pragma once
#include <string>

#include "ui/base_ui_component_interface.h"

namespace skv::ui {

// The Connection tab: server fields, race name, Connect / Disconnect, two consoles.
class ConnectionUIInterface : public virtual BaseUIComponentInterface {
 public:
  // Connect when disconnected, Disconnect when connected (the button's action). GUI thread.
  virtual void toggle_connection() = 0;
  // Asks for the check-file folder. GUI thread.
  virtual void choose_folder() = 0;
  // Append a line to the NMEA / AIS console. Any thread.
  virtual void log_message(const std::string& message) = 0;
  virtual void log_message_ais(const std::string& message) = 0;
  // The trimmed race-name text, or the default id of the last Connect when it is empty.
  virtual std::string get_race_id() const = 0;
};

}  // namespace skv::ui
