#include "ais/ais_payload_decoder.h"

#include <algorithm>
#include <array>

namespace skv::ais {
namespace {

// Armoured characters are "0".."W" (values 0..39) and "`".."w" (values 40..63).
constexpr int kInvalid = -1;

constexpr int armour_value(unsigned char c) {
  if (c >= '0' && c <= 'W') return c - '0';
  if (c >= '`' && c <= 'w') return c - '0' - 8;
  return kInvalid;
}

struct ArmourTable {
  std::array<std::int8_t, 256> value{};
  constexpr ArmourTable() {
    for (int c = 0; c < 256; ++c) value[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(armour_value(static_cast<unsigned char>(c)));
  }
};
constexpr ArmourTable kArmour;

bool valid_armour(std::string_view payload) {
  // OR of the values: any kInvalid (all bits set) shows as a negative result.
  int seen = 0;
  for (const char c : payload) seen |= kArmour.value[static_cast<unsigned char>(c)];
  return seen >= 0;
}

void fail(AisFailure* why, const char* type, std::string message) {
  if (why) {
    why->type = type;
    why->message = std::move(message);
  }
}

// Reads big-endian bit fields of an armoured payload. The characters are unpacked once into
// 64-bit words; no field the program keeps ends beyond bit 302, so the first 85 characters
// (510 bits) are all it ever needs. Callers check bit_count() before reading; a read past the
// end of the payload returns zero bits there. Fill bits are read like any other bit.
class BitReader {
 public:
  static constexpr std::size_t kWords = 8;

  // Checks the armour of the whole payload on the way: valid() tells.
  BitReader(std::string_view payload, int fill_bits)
      : bits_(payload.size() * 6 - static_cast<std::size_t>(fill_bits)) {
    const std::size_t chars = std::min<std::size_t>(payload.size(), kWords * 64 / 6);
    std::uint64_t acc = 0;
    unsigned held = 0;  // bits in acc
    std::size_t w = 0;
    int seen = 0;  // OR of the armour values: negative once an invalid character was met
    for (std::size_t k = 0; k < chars; ++k) {
      const int value = kArmour.value[static_cast<unsigned char>(payload[k])];
      seen |= value;
      const auto six = static_cast<std::uint64_t>(value) & 0x3f;
      if (held + 6 <= 64) {
        acc = (acc << 6) | six;
        held += 6;
        if (held == 64) {
          words_[w++] = acc;
          acc = 0;
          held = 0;
        }
      } else {
        const unsigned first = 64 - held;  // bits of this character that complete the word
        words_[w++] = (acc << first) | (six >> (6 - first));
        acc = six & ((std::uint64_t{1} << (6 - first)) - 1);
        held = 6 - first;
      }
    }
    if (held > 0) words_[w] = acc << (64 - held);
    valid_ = seen >= 0 && valid_armour(payload.substr(chars));
  }

  bool valid() const { return valid_; }
  std::size_t bit_count() const { return bits_; }

  // len: 1 to 57 bits.
  std::uint64_t u(std::size_t start, unsigned len) const {
    const std::size_t idx = start >> 6;
    const unsigned off = static_cast<unsigned>(start & 63);
    const std::uint64_t hi = idx < kWords ? words_[idx] : 0;
    const std::uint64_t lo = idx + 1 < kWords ? words_[idx + 1] : 0;
    const std::uint64_t v = off == 0 ? hi : (hi << off) | (lo >> (64 - off));
    return v >> (64 - len);
  }

  // Two's complement field of len bits.
  std::int64_t s(std::size_t start, unsigned len) const {
    const std::uint64_t raw = u(start, len);
    const std::uint64_t sign = std::uint64_t{1} << (len - 1);
    return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
  }

  std::int64_t i(std::size_t start, unsigned len) const { return static_cast<std::int64_t>(u(start, len)); }

  // Six-bit characters: values 0..31 are "@".."_", 32..63 are " ".."?". The standard pads with
  // "@"; trailing padding and blanks carry no meaning.
  std::string text(std::size_t start, std::size_t chars) const {
    char buf[32];
    std::size_t n = 0;
    for (std::size_t k = 0; k < chars && k < sizeof buf; ++k) {
      const auto v = static_cast<unsigned>(u(start + 6 * k, 6));
      buf[k] = static_cast<char>(v < 32 ? v + 64 : v);
      if (buf[k] != '@' && buf[k] != ' ') n = k + 1;
    }
    return std::string(buf, n);
  }

 private:
  std::array<std::uint64_t, kWords> words_{};
  std::size_t bits_;
  bool valid_ = false;
};

// Positions in 1/10000 minute (28-bit longitude, 27-bit latitude) or 1/10 minute (18 and 17 bits).
void set_position(AisMessage& m, const BitReader& r, std::size_t lon_at, unsigned lon_bits, std::size_t lat_at,
                  unsigned lat_bits, double units_per_degree) {
  m.longitude = static_cast<double>(r.s(lon_at, lon_bits)) / units_per_degree;
  m.latitude = static_cast<double>(r.s(lat_at, lat_bits)) / units_per_degree;
}

constexpr double kTenThousandthMinute = 600000.0;
constexpr double kTenthMinute = 600.0;

// Reference-point dimensions A (to bow, 9 bits), B (to stern, 9), C (to port, 6), D (to starboard, 6).
void set_dimensions(AisMessage& m, const BitReader& r, std::size_t at) {
  m.length = r.i(at, 9) + r.i(at + 9, 9);
  m.width = r.i(at + 18, 6) + r.i(at + 24, 6);
}

// Bits each message type needs for the fields taken from it (the end of its last such field).
std::size_t required_bits(int type, int part) {
  switch (type) {
    case 1: case 2: case 3: return 143;
    case 4: case 11: return 134;
    case 5: return 270;
    case 9: return 134;
    case 17: return 75;
    case 18: return 139;
    case 19: return 301;
    case 21: return 259;
    case 24: return part == 0 ? 160 : part == 1 ? 162 : 40;
    case 27: return 94;
    default: return 38;
  }
}

// Auxiliary craft (MMSI 98xxxxxxx) carry their mother ship's MMSI where other vessels carry
// their dimensions in a type 24 part B.
bool is_auxiliary_craft(std::int64_t mmsi) { return mmsi / 10000000 == 98; }

}  // namespace

std::optional<AisSentence> parse_ais_sentence(std::string_view text, AisFailure* why) {
  // The checksum is not verified; whatever follows the "*" is ignored.
  if (const auto star = text.find('*'); star != std::string_view::npos) text = text.substr(0, star);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);

  // One pass over the characters: fields are short, a search call per field costs more.
  std::string_view f[7];
  std::size_t n = 0;
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    if (i < text.size() && text[i] != ',') continue;
    if (n == 7) {
      fail(why, "MalformedSentence", "too many fields");
      return std::nullopt;
    }
    f[n++] = text.substr(start, i - start);
    if (i == text.size()) break;
    start = i + 1;
  }
  if (n != 7) {
    fail(why, "MalformedSentence", "expected 7 fields, got " + std::to_string(n));
    return std::nullopt;
  }
  if (f[0] != "!AIVDM" && f[0] != "!AIVDO") {
    fail(why, "MalformedSentence", "not an !AIVDM or !AIVDO sentence");
    return std::nullopt;
  }
  auto digit = [](std::string_view s) { return s.size() == 1 && s[0] >= '0' && s[0] <= '9' ? s[0] - '0' : -1; };

  AisSentence out;
  out.format = f[0];
  out.fragment_count = digit(f[1]);
  out.fragment_number = digit(f[2]);
  if (out.fragment_count < 1) {
    fail(why, "MalformedSentence", "fragment count must be a digit 1 to 9");
    return std::nullopt;
  }
  if (out.fragment_number < 1 || out.fragment_number > out.fragment_count) {
    fail(why, "MalformedSentence", "fragment number out of range");
    return std::nullopt;
  }
  if (!f[3].empty()) {
    out.sequential_id = digit(f[3]);
    if (out.sequential_id < 0) {
      fail(why, "MalformedSentence", "sequential message id must be a digit");
      return std::nullopt;
    }
  }
  out.channel = f[4];
  out.payload = f[5];
  if (!valid_armour(out.payload)) {
    fail(why, "MalformedSentence", "invalid character in payload");
    return std::nullopt;
  }
  out.fill_bits = digit(f[6]);
  if (out.fill_bits < 0 || out.fill_bits > 5) {
    fail(why, "MalformedSentence", "fill bits must be a digit 0 to 5");
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> join_ais_fragments(const std::vector<AisFragment>& fragments, int* fill_bits,
                                              AisFailure* why) {
  if (fragments.empty()) {
    fail(why, "ImpossibleJoin", "no fragments");
    return std::nullopt;
  }
  std::size_t total = 0;
  for (std::size_t k = 0; k < fragments.size(); ++k) {
    // Fill bits inside the message would leave a gap in the bit stream.
    if (k + 1 < fragments.size() && fragments[k].fill_bits != 0) {
      fail(why, "ImpossibleJoin", "fragment " + std::to_string(k + 1) + " of " + std::to_string(fragments.size()) +
                                      " carries fill bits but is not the last");
      return std::nullopt;
    }
    total += fragments[k].payload.size();
  }
  std::string joined;
  joined.reserve(total);
  for (const auto& fr : fragments) joined += fr.payload;
  if (fill_bits) *fill_bits = fragments.back().fill_bits;
  return joined;
}

std::optional<AisMessage> decode_ais_payload(std::string_view payload, int fill_bits, AisFailure* why) {
  const bool fill_ok = fill_bits >= 0 && fill_bits <= 5 && static_cast<std::size_t>(fill_bits) <= payload.size() * 6;
  const BitReader r(payload, fill_ok ? fill_bits : 0);
  if (!r.valid()) {
    fail(why, "MalformedSentence", "invalid character in payload");
    return std::nullopt;
  }
  if (!fill_ok) {
    fail(why, "MalformedSentence", "invalid fill bits " + std::to_string(fill_bits));
    return std::nullopt;
  }
  const std::size_t bits = r.bit_count();
  if (bits < 38) {
    fail(why, "PayloadTooShort", "payload of " + std::to_string(bits) + " bits, at least 38 needed");
    return std::nullopt;
  }

  AisMessage m;
  m.message_type = static_cast<int>(r.u(0, 6));
  m.mmsi = r.i(8, 30);
  if (m.message_type < 1 || m.message_type > 27) {
    fail(why, "UnknownMessageType", "message type " + std::to_string(m.message_type) + " is not defined");
    return std::nullopt;
  }
  const int part = m.message_type == 24 && bits >= 40 ? static_cast<int>(r.u(38, 2)) : -1;
  const std::size_t need = required_bits(m.message_type, part);
  if (bits < need) {
    fail(why, "PayloadTooShort", "message type " + std::to_string(m.message_type) + " payload of " +
                                     std::to_string(bits) + " bits, at least " + std::to_string(need) + " needed");
    return std::nullopt;
  }

  switch (m.message_type) {
    case 1: case 2: case 3:
      m.speed = static_cast<double>(r.u(50, 10)) / 10.0;
      set_position(m, r, 61, 28, 89, 27, kTenThousandthMinute);
      m.course = static_cast<double>(r.u(116, 12)) / 10.0;
      m.heading = r.i(128, 9);
      m.second = r.i(137, 6);
      break;
    case 4: case 11:
      m.second = r.i(72, 6);
      set_position(m, r, 79, 28, 107, 27, kTenThousandthMinute);
      break;
    case 5:
      m.callsign = r.text(70, 7);
      m.shipname = r.text(112, 20);
      m.ship_type = r.i(232, 8);
      set_dimensions(m, r, 240);
      break;
    case 9:
      m.speed = static_cast<double>(r.u(50, 10));  // whole knots for aircraft
      set_position(m, r, 61, 28, 89, 27, kTenThousandthMinute);
      m.course = static_cast<double>(r.u(116, 12)) / 10.0;
      m.second = r.i(128, 6);
      break;
    case 17:
      set_position(m, r, 40, 18, 58, 17, kTenthMinute);
      break;
    case 18:
    case 19:
      m.speed = static_cast<double>(r.u(46, 10)) / 10.0;
      set_position(m, r, 57, 28, 85, 27, kTenThousandthMinute);
      m.course = static_cast<double>(r.u(112, 12)) / 10.0;
      m.heading = r.i(124, 9);
      m.second = r.i(133, 6);
      if (m.message_type == 19) {
        m.shipname = r.text(143, 20);
        m.ship_type = r.i(263, 8);
        set_dimensions(m, r, 271);
      }
      break;
    case 21:
      set_position(m, r, 164, 28, 192, 27, kTenThousandthMinute);
      set_dimensions(m, r, 219);
      m.second = r.i(253, 6);
      break;
    case 24:
      m.part_number = part;
      if (part == 0) {
        m.shipname = r.text(40, 20);
      } else if (part == 1) {
        m.ship_type = r.i(40, 8);
        m.callsign = r.text(90, 7);
        if (!is_auxiliary_craft(m.mmsi)) set_dimensions(m, r, 132);
      }
      break;
    case 27:
      set_position(m, r, 44, 18, 62, 17, kTenthMinute);
      m.speed = static_cast<double>(r.u(79, 6));  // whole knots
      m.course = static_cast<double>(r.u(85, 9));  // whole degrees
      break;
    default:
      break;
  }
  return m;
}

}  // namespace skv::ais
