#pragma once
// Hands each received text to the decoder registered for how it begins ("$" NMEA, "!" AIS).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_parser_interface.h"
#include "core/record_table.h"

namespace skv {

class MessageRouterInterface {
 public:
  virtual ~MessageRouterInterface() = default;

  // Registers a decoder for texts starting with prefix; a prefix already present keeps its
  // place in the route order and gets the new decoder.
  virtual void add_route(const std::string& prefix, std::shared_ptr<MessageParserInterface> parser) = 0;

  // process_data of the first route whose prefix the whole text starts with, or nothing when
  // no prefix matches. Errors of the decoder propagate to the caller.
  virtual std::optional<RecordTable> route_message(std::string_view message) = 0;

  // The registered decoders, in route order.
  virtual std::vector<std::shared_ptr<MessageParserInterface>> get_parsers() const = 0;
};

}  // namespace skv
