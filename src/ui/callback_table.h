#pragma once
// Named events of the tabs: each event name keeps its callbacks in registration order.
// GUI thread only, like the tabs that register and raise the events; no locking inside.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/json_file.h"
#include "core/record.h"

namespace skv {

// One argument of an event: what the tabs pass (protocol names, ports, records, id lists,
// configuration objects, flags).
using EventArg = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::string>,
                              Record, Json>;
using EventArgs = std::vector<EventArg>;
using EventCallback = std::function<void(const EventArgs&)>;

class CallbackTable {
 public:
  // Appends the callback; registering the same callable twice makes it run twice.
  void add(const std::string& event, EventCallback cb);
  // Calls the event's callbacks in order. on_error decides what a failing callback does:
  // return true to go on with the next one, false to stop the notification. Without on_error
  // the first failure propagates to the caller.
  void notify(const std::string& event, const EventArgs& args,
              const std::function<bool(const std::string& event, const std::exception& e)>& on_error = {}) const;
  std::size_t count(const std::string& event) const;

 private:
  std::map<std::string, std::vector<EventCallback>> callbacks_;
};

}  // namespace skv
