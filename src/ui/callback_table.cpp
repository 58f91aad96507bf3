/*
 * Keeps callbacks per event name and calls them in registration order, optionally handing each
 * exception to a handler that decides whether the notification goes on.
 */
#include "ui/callback_table.h"

namespace skv {

void CallbackTable::add(const std::string& event, EventCallback cb) { callbacks_[event].push_back(std::move(cb)); }

void CallbackTable::notify(const std::string& event, const EventArgs& args,
                           const std::function<bool(const std::string&, const std::exception&)>& on_error) const {
  auto it = callbacks_.find(event);
  // An event that nobody registered for is a no-op.
  if (it == callbacks_.end()) return;
  // A copy: a callback may register further callbacks while the list is being walked.
  const std::vector<EventCallback> list = it->second;
  for (const auto& cb : list) {
    if (!on_error) {
      cb(args);
      continue;
    }
    try {
      cb(args);
    } catch (const std::exception& e) {
      // A false answer ends the notification, and the exception is not rethrown.
      if (!on_error(event, e)) return;
    }
  }
}

std::size_t CallbackTable::count(const std::string& event) const {
  auto it = callbacks_.find(event);
  return it == callbacks_.end() ? 0 : it->second.size();
}

}  // namespace skv
