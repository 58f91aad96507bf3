#pragma once
// Builds AIS payloads bit by bit, so tests can state a message field by field (including the
// standard's not-available values) instead of hunting for a live sentence that has them.

#include <cstdint>
#include <string>

namespace skv::test {

class PayloadBuilder {
 public:
  PayloadBuilder& u(unsigned bits, std::uint64_t value) {
    for (unsigned k = bits; k-- > 0;) bits_.push_back(((value >> k) & 1u) ? '1' : '0');
    return *this;
  }
  PayloadBuilder& s(unsigned bits, std::int64_t value) { return u(bits, static_cast<std::uint64_t>(value)); }
  // Six-bit text, padded with "@" to the field's width.
  PayloadBuilder& text(unsigned chars, const std::string& t) {
    for (unsigned k = 0; k < chars; ++k) {
      const unsigned char c = k < t.size() ? static_cast<unsigned char>(t[k]) : '@';
      u(6, c >= 64 ? c - 64u : c);
    }
    return *this;
  }
  std::size_t size() const { return bits_.size(); }

  // Armoured characters; fill_bits receives the padding added to reach a multiple of six.
  std::string armoured(int* fill_bits = nullptr) const {
    std::string b = bits_;
    const int fill = static_cast<int>((6 - b.size() % 6) % 6);
    b.append(static_cast<std::size_t>(fill), '0');
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 6) {
      const unsigned v = static_cast<unsigned>(std::stoul(b.substr(i, 6), nullptr, 2));
      out.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
    }
    if (fill_bits) *fill_bits = fill;
    return out;
  }

  // A whole single-sentence "!AIVDM" line.
  std::string sentence(char channel = 'A') const {
    int fill = 0;
    const std::string p = armoured(&fill);
    return std::string("!AIVDM,1,1,,") + channel + "," + p + "," + std::to_string(fill) + "*00";
  }

 private:
  std::string bits_;
};

// Type 1 position report with every field given (168 bits).
inline PayloadBuilder position_report(std::uint32_t mmsi, std::uint32_t sog, std::int64_t lon, std::int64_t lat,
                                      std::uint32_t cog, std::uint32_t heading, std::uint32_t second,
                                      unsigned type = 1) {
  PayloadBuilder b;
  b.u(6, type).u(2, 0).u(30, mmsi).u(4, 0).s(8, -128).u(10, sog).u(1, 0).s(28, lon).s(27, lat).u(12, cog)
      .u(9, heading).u(6, second).u(2, 0).u(3, 0).u(1, 0).u(19, 0);
  return b;
}

}  // namespace skv::test
