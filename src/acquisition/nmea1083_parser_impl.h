#pragma once
// Decoder of NMEA 0183 instrument sentences into records.
//
// Fourteen sentence types are understood (VHW, VWT, VWR, MWD, MWV, CUR, RSA, HDG, RMC, GLL, ROT,
// VBW, VDR, XDR), matched on the last three characters of the first field whatever the talker.
// The checksum is never verified: instruments on board often send stale or absent checksums.
//
// "A number" is a plain decimal real: optional blanks, an optional sign, digits with an optional
// point, an optional exponent. "nan", "inf", "infinity", hexadecimal forms, digit separators and
// values beyond the range of a double (1e999) are not numbers, so no record ever carries a
// non-finite value; a value too small for a double (1e-999) reads as zero.
//
// Thread affinity: one instance per receiver, called only from that receiver's listener thread.
// The instance keeps a scratch field list between calls (to avoid allocating per message) but no
// state that changes how a message decodes.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "acquisition/message_parser_interface.h"
#include "core/record_sink.h"

namespace skv {

class NMEA1083ParserImpl : public MessageParserInterface {
 public:
  NMEA1083ParserImpl() = default;

  std::optional<Record> parse_line(std::string_view line) override;
  RecordTable process_data(std::string_view data) override;
  // parse_line's columns handed to the sink instead of a Record; false (and nothing handed)
  // when parse_line returns nothing.
  bool parse_line_to(std::string_view line, RecordSink& sink);

  // Reads a field as a number in the sense above; false when it is not one.
  static bool parse_number(std::string_view field, double& out);

  // What one sentence step yields before the common columns are added: up to three named
  // reals (a missing value is null) and whether they come before or after `code`.
  struct Decoded {
    bool values_after_code = false;
    int count = 0;
    std::array<const char*, 3> names{};
    std::array<std::optional<double>, 3> values{};
    void add(const char* name, std::optional<double> v) {
      names[static_cast<std::size_t>(count)] = name;
      values[static_cast<std::size_t>(count)] = v;
      ++count;
    }
  };

 private:
  using Fields = std::vector<std::string_view>;

  // Frames, splits and dispatches one message; on success `code` views field 0 of the line.
  std::optional<Decoded> decode(std::string_view line, std::string_view& code);

  std::optional<Decoded> parse_vhw(const Fields& f) const;
  std::optional<Decoded> parse_vwt(const Fields& f) const;
  std::optional<Decoded> parse_vwr(const Fields& f) const;
  std::optional<Decoded> parse_mwd(const Fields& f) const;
  std::optional<Decoded> parse_mwv(const Fields& f) const;
  std::optional<Decoded> parse_cur(const Fields& f) const;
  std::optional<Decoded> parse_rsa(const Fields& f) const;
  std::optional<Decoded> parse_hdg(const Fields& f) const;
  std::optional<Decoded> parse_rmc(const Fields& f) const;
  std::optional<Decoded> parse_gll(const Fields& f) const;
  std::optional<Decoded> parse_rot(const Fields& f) const;
  std::optional<Decoded> parse_vbw(const Fields& f) const;
  std::optional<Decoded> parse_vdr(const Fields& f) const;
  std::optional<Decoded> parse_xdr(const Fields& f) const;

  Fields fields_;  // scratch, reused between calls
};

}  // namespace skv
