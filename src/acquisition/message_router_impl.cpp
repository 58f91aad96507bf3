/*
 * Routes are kept in a vector of prefix and decoder pairs under one mutex, and the order they were
 * first added is the order they are tried. add_route replaces the decoder of a prefix already
 * present, and route_message hands a message to the first matching decoder. get_parsers copies the
 * decoders out in route order.
 */
#include "acquisition/message_router_impl.h"

namespace skv {

void MessageRouterImpl::add_route(const std::string& prefix, std::shared_ptr<MessageParserInterface> parser) {
  std::lock_guard lock(mutex_);
  // A duplicate prefix only swaps the decoder, so its first place in the order holds.
  for (auto& route : route_map_) {
    if (route.first == prefix) {
      route.second = std::move(parser);
      return;
    }
  }
  route_map_.emplace_back(prefix, std::move(parser));
}

std::optional<RecordTable> MessageRouterImpl::route_message(std::string_view message) {
  std::shared_ptr<MessageParserInterface> parser;
  {
    std::lock_guard lock(mutex_);
    for (const auto& route : route_map_) {
      // The substring is cut to the message length, so a message shorter than the prefix never
      // matches, and an empty prefix matches every message.
      if (message.substr(0, route.first.size()) == route.first) {
        parser = route.second;
        break;
      }
    }
  }
  if (!parser) {
    if (on_unrouted_) on_unrouted_(message);
    return std::nullopt;
  }
  // This runs after the lock is released; the copied shared pointer keeps the decoder alive even
  // if add_route replaces it meanwhile.
  return parser->process_data(message);
}

std::vector<std::shared_ptr<MessageParserInterface>> MessageRouterImpl::get_parsers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<MessageParserInterface>> out;
  out.reserve(route_map_.size());
  for (const auto& route : route_map_) out.push_back(route.second);
  return out;
}

}  // namespace skv
