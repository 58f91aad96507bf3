#pragma once
// A decoder of one received message (one UDP datagram's text) into one record.
//
// Implemented by the NMEA 0183 decoder (src/acquisition) and the AIS decoder (src/ais); the
// message router hands each text to the decoder registered for its first character.
//
// Thread affinity: an instance is called from one thread only (the listener thread of the
// receiver that owns it); implementations need no locking and must never throw for bad input.

#include <optional>
#include <string_view>

#include "core/record.h"
#include "core/record_table.h"

namespace skv {

class MessageParserInterface {
 public:
  virtual ~MessageParserInterface() = default;

  // The record decoded from one message, or nothing when the text is not a decodable sentence.
  virtual std::optional<Record> parse_line(std::string_view line) = 0;

  // The same as a table: one row holding parse_line's record, or an empty table (no columns,
  // no rows) when parse_line returns nothing.
  virtual RecordTable process_data(std::string_view data) = 0;
};

}  // namespace skv
