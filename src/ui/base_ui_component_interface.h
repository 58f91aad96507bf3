#pragma once
// The contract every tab of the main window fulfils. GUI thread only.

#include <string>

#include "ui/callback_table.h"
#include "core/json_file.h"

class QWidget;

namespace skv::ui {

class BaseUIComponentInterface {
 public:
  virtual ~BaseUIComponentInterface() = default;
  // Builds the widgets; called once from the component's creation.
  virtual void setup_ui() = 0;
  // Refreshes what the tab shows from its services; may do nothing.
  virtual void update_ui() = 0;
  // Appends the callback to the event's list (registration order is call order).
  virtual void register_callback(const std::string& event_type, EventCallback callback) = 0;
  // The tab's top-level widget: the page the main window adds.
  virtual QWidget* get_widget() = 0;
  // Enables or disables the top-level widget and with it every child.
  virtual void set_enabled(bool enabled) = 0;
  virtual bool is_enabled() const = 0;
  // Persistable settings as a JSON object; set_config applies only the keys present.
  virtual Json get_config() const = 0;
  virtual void set_config(const Json& config) = 0;
};

}  // namespace skv::ui
