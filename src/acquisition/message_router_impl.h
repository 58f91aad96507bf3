#pragma once
// Ordered prefix routes to decoders.
//
// Thread affinity: routes are normally added by the owner before the receiver starts, and
// route_message() runs on the receiver's listener thread. The route list is guarded by a mutex
// so that adding a route while messages flow is safe; the decoder itself runs outside the lock
// and is kept alive by shared ownership for the length of the call.

#include <functional>
#include <mutex>
#include <utility>

#include "acquisition/message_router_interface.h"

namespace skv {

class MessageRouterImpl : public MessageRouterInterface {
 public:
  void add_route(const std::string& prefix, std::shared_ptr<MessageParserInterface> parser) override;
  std::optional<RecordTable> route_message(std::string_view message) override;
  std::vector<std::shared_ptr<MessageParserInterface>> get_parsers() const override;

  // Called on the routing thread for each message no route takes: a source sending what nothing
  // here decodes loses all of it, which must not go unsaid. Set before messages flow.
  void on_unrouted(std::function<void(std::string_view)> callback) { on_unrouted_ = std::move(callback); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<MessageParserInterface>>> route_map_;
  std::function<void(std::string_view)> on_unrouted_;
};

}  // namespace skv
