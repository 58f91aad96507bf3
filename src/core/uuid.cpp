/*
 * Produces random identifiers from one Mersenne Twister per thread, seeded once from eight
 * std::random_device words.
 */
#include "core/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace skv {
namespace {
std::mt19937_64& rng() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  return gen;
}
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

std::string uuid4() {
  std::array<std::uint8_t, 16> b{};
  // Two 64-bit draws fill the 16 bytes, lowest byte of each draw first.
  const std::uint64_t hi = rng()(), lo = rng()();
  for (int i = 0; i < 8; ++i) {
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi >> (8 * i));
    b[static_cast<std::size_t>(i + 8)] = static_cast<std::uint8_t>(lo >> (8 * i));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0F]);
  }
  return s;
}

std::string random_hex(std::size_t n) {
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    std::uint64_t v = rng()();
    // Each draw gives up to 16 digits, low nibble first; n = 20 uses all of one draw and 4 digits
    // of a second.
    for (int i = 0; i < 16 && s.size() < n; ++i, v >>= 4) s.push_back(kHex[v & 0x0F]);
  }
  return s;
}

}  // namespace skv
