#pragma once
// Decoder of the AIS stream: "!AIVDM"/"!AIVDO" sentences into one Record per complete message,
// reassembling messages split over several sentences.
//
// Record columns, in this order: datetime_log (text), mmsi, message_type, then only those the
// message carries: latitude, longitude, speed, course, heading, shipname, ship_type, length,
// width, callsign, second.
//
// Fragments are grouped by their sequential message id alone and joined in arrival order once
// the group holds the count announced by its first sentence; there is no time-out. Each id has
// at most one group, and a group never holds more sentences than its announced count (at most
// 9), so the buffer stays bounded whatever arrives.
//
// Thread affinity: one instance per connection, called only from the AIS listener thread. Never
// throws.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "acquisition/message_parser_interface.h"
#include "core/record_sink.h"
#include "ais/ais_payload_decoder.h"

namespace skv {

class AISParserImpl : public MessageParserInterface {
 public:
  std::optional<Record> parse_line(std::string_view line) override;
  RecordTable process_data(std::string_view data) override;
  // parse_line's columns handed to the sink instead of a Record; false (and nothing handed)
  // when parse_line returns nothing.
  bool parse_line_to(std::string_view line, RecordSink& sink);

  // Number of incomplete groups waiting, and the fragments waiting under one id (-1: empty id).
  std::size_t pending_groups() const;
  std::size_t pending_fragments(int sequential_id) const;

  // The Record (or one-row table, built column by column) of a decoded message stamped with a
  // datetime_log text.
  static Record make_record(std::string datetime_log, const ais::AisMessage& m);
  static RecordTable make_table(std::string datetime_log, const ais::AisMessage& m);

 private:
  struct FragmentGroup {
    int expected = 0;  // fragment count announced by the group's first sentence
    std::vector<ais::AisFragment> fragments;
  };

  // The message the sentence (the line without its time stamp) completes, if any.
  std::optional<ais::AisMessage> decode_line(std::string_view sentence);
  std::optional<ais::AisMessage> decode_complete(std::string_view payload, int fill_bits);

  // Slot 0 holds the fragments sent without a sequential id, slots 1..10 ids 0..9.
  std::array<std::optional<FragmentGroup>, 11> fragment_buffer_;
};

}  // namespace skv
