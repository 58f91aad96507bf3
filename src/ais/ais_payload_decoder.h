#pragma once
// ITU-R M.1371 messages in their NMEA 0183 encapsulation ("!AIVDM" / "!AIVDO" sentences).
//
// Three steps, each of which reports failure instead of throwing, because every byte comes from
// a radio receiver and the decoder runs on a listener thread that must never stop:
//   parse_ais_sentence  one sentence → its fields (payload checked for valid armour characters)
//   join_ais_fragments  the fragments of a multi-sentence message → one payload
//   decode_ais_payload  a whole payload → the fields the program keeps, in their standard units
//
// Values are kept as the standard scales them, including its "not available" values (latitude 91,
// longitude 181, speed 102.3, course 360, heading 511, second 60): the decoder neither drops nor
// replaces them.
//
// Pure functions, no shared state: safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skv::ais {

// Why a step failed: a short kind name (shown as the failure's type) and a readable text.
struct AisFailure {
  std::string type;
  std::string message;
};

// One encapsulation sentence. The views point into the text given to parse_ais_sentence.
struct AisSentence {
  std::string_view format;       // "!AIVDM" or "!AIVDO"
  int fragment_count = 1;        // 1..9
  int fragment_number = 1;       // 1..fragment_count
  int sequential_id = -1;        // 0..9; -1 when the field is empty
  std::string_view channel;      // as sent ("A", "B", "1", "2" or empty); not checked
  std::string_view payload;      // armoured 6-bit characters, all valid
  int fill_bits = 0;             // 0..5

  bool is_single() const { return fragment_count == 1; }
};

// A fragment kept while its message is incomplete (owns its payload).
struct AisFragment {
  std::string payload;
  int fill_bits = 0;

  static AisFragment from(const AisSentence& s) { return {std::string(s.payload), s.fill_bits}; }
};

// The fields of one decoded message that the program keeps. Optional fields are set only when
// the message type carries them.
struct AisMessage {
  int message_type = 0;
  std::int64_t mmsi = 0;
  std::optional<double> latitude;   // decimal degrees, north positive
  std::optional<double> longitude;  // decimal degrees, east positive
  std::optional<double> speed;      // knots
  std::optional<double> course;     // degrees
  std::optional<std::int64_t> heading;
  std::optional<std::string> shipname;
  std::optional<std::int64_t> ship_type;
  std::optional<std::int64_t> length;  // to bow + to stern, metres
  std::optional<std::int64_t> width;   // to port + to starboard, metres
  std::optional<std::string> callsign;
  std::optional<std::int64_t> second;
  std::optional<int> part_number;   // type 24 only: 0 = part A, 1 = part B
};

// Parses one sentence: seven comma-separated fields ("!AIVDM", fragment count, fragment number,
// sequential id, channel, payload, fill bits), optionally followed by "*" and a checksum that is
// not verified (anything after the "*" is ignored). Trailing blanks and line ends are ignored.
std::optional<AisSentence> parse_ais_sentence(std::string_view text, AisFailure* why = nullptr);

// Joins fragments in the order given. Only the last fragment may carry fill bits. The result
// is the joined armoured payload; *fill_bits receives the last fragment's fill bits.
std::optional<std::string> join_ais_fragments(const std::vector<AisFragment>& fragments, int* fill_bits,
                                              AisFailure* why = nullptr);

// Decodes a complete payload. Fails when it is too short for the fields of its type, when its
// characters are not valid armour, when the fill bits exceed the payload, or when the type is
// not one of the standard's 1 to 27.
std::optional<AisMessage> decode_ais_payload(std::string_view payload, int fill_bits, AisFailure* why = nullptr);

}  // namespace skv::ais
