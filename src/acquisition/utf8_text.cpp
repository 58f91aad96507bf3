/*
 * Validates, filters and trims UTF-8 with one shared rule. sequence_length accepts a sequence only
 * when its lead byte and every continuation byte fall in the well-formed ranges, and returns 0
 * otherwise. is_valid_utf8 stops at the first 0, while utf8_drop_invalid skips one byte at each 0
 * and copies the rest. trim_whitespace decodes accepted sequences to code points and strips
 * Unicode spaces from both ends.
 */
#include "acquisition/utf8_text.h"

#include <cstdint>

namespace skv::acquisition {
namespace {

// Length of the well-formed sequence starting at s[i], or 0 when the lead byte starts none.
// Continuation ranges follow the Unicode table of well-formed byte sequences.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are refused as lead bytes because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    // E0 must be followed by A0..BF, so nothing below U+0800 gets a three-byte form; for example
    // E0 80 80 is refused. F0's limit of 90 does the same for four bytes.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input counts as ill-formed, so a truncated last
  // character is dropped or rejected.
  if (i + n > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

bool unicode_space(char32_t cp) {
  if (cp < 0x80) return ascii_space(static_cast<unsigned char>(cp));
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (n == 1) return b0;
  // The lead byte keeps 5, 4 or 3 payload bits; for example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_drop_invalid(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = sequence_length(bytes, i);
    if (n == 0) {
      ++i;  // the following stray continuation bytes are dropped one by one
      continue;
    }
    out.append(bytes.data() + i, n);
    i += n;
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size()) {
    const std::size_t n = sequence_length(text, b);
    if (n == 0 || !unicode_space(decode_at(text, b, n))) break;
    b += n;
  }
  std::size_t e = text.size();
  while (e > b) {
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = sequence_length(text, start);
    if (n == 0 || start + n != e || !unicode_space(decode_at(text, start, n))) break;
    e = start;
  }
  return text.substr(b, e - b);
}


}  // namespace skv::acquisition
