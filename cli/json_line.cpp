#include "cli/json_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace skv::cli {
namespace {

// Bytes that cannot stand as themselves inside a JSON string (and DEL, kept escaped for
// terminals). Every other byte, UTF-8 sequences included, is copied as it is.
struct EscapeTable {
  std::array<bool, 256> needs{};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) needs[static_cast<std::size_t>(c)] = true;
    needs['"'] = needs['\\'] = needs[0x7f] = true;
  }
};
constexpr EscapeTable kEscape;

// The longest text a byte of a JSON string becomes ("\u001f"), and the longest number.
constexpr std::size_t kMaxEscape = 6;
constexpr std::size_t kMaxNumber = 32;

// True when one of the eight bytes needs an escape: below 0x20, '"', '\\' or DEL. Bytes of 0x80
// and above never do; the usual bit tricks, with the high bits of those bytes masked out.
bool any_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const std::uint64_t ascii = ~w & kHigh;  // high bit set where the byte is ASCII
  // With every high bit set first, no byte borrows from the next; the high bit is left clear
  // exactly where the low seven bits are below 0x20.
  const std::uint64_t control = ~((w | kHigh) - kOnes * 0x20) & ascii;
  const std::uint64_t special = has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) | has_zero(w ^ (kOnes * 0x7f));
  return ((control | special) & kHigh) != 0;
}

// Writes the string literal at p, which has room for text.size() * kMaxEscape + 2 bytes.
char* write_string(char* p, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '"';
  // Nearly every text is clean: look eight bytes at a time for the first byte that is not.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (any_needs_escape(w)) break;
  }
  if (i < text.size() && text.size() - i < 8) {
    // The last few bytes, padded with blanks (which need no escape), checked the same way.
    std::uint64_t w = 0x2020202020202020ULL;
    std::memcpy(&w, text.data() + i, text.size() - i);
    if (!any_needs_escape(w)) i = text.size();
  }
  std::memcpy(p, text.data(), i);
  p += i;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscape.needs[c]) {
      *p++ = static_cast<char>(c);
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xf];
    }
  }
  *p++ = '"';
  return p;
}

std::size_t string_room(std::string_view text) { return text.size() * kMaxEscape + 2; }

char* write_int(char* p, std::int64_t v) { return std::to_chars(p, p + kMaxNumber, v).ptr; }

// Shortest round-trip form, with ".0" on a whole number, as format_real writes it; a
// non-finite real, which JSON cannot hold, as null.
char* write_number(char* p, double d) {
  if (!std::isfinite(d)) return OutputBlock::copy(p, "null");
  char* const start = p;
  p = std::to_chars(p, p + kMaxNumber - 2, d).ptr;
  const auto n = static_cast<std::size_t>(p - start);
  if (std::memchr(start, '.', n) == nullptr && std::memchr(start, 'e', n) == nullptr) {
    *p++ = '.';
    *p++ = '0';
  }
  return p;
}

}  // namespace

char* OutputBlock::copy(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());  // an empty view may hold no pointer at all
  return p + s.size();
}

void OutputBlock::grow(std::size_t n) {
  const std::size_t cap = std::max(cap_ * 2, size_ + n + 4096);
  auto bigger = std::make_unique_for_overwrite<char[]>(cap);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);  // the first block has no buffer yet
  data_ = std::move(bigger);
  cap_ = cap;
}

char* JsonObjectWriter::key(std::string_view name, std::size_t value_max) {
  char* p = out_.room(1 + string_room(name) + 1 + value_max);
  if (!first_) *p++ = ',';
  first_ = false;
  p = write_string(p, name);
  *p++ = ':';
  return p;
}

void JsonObjectWriter::null(std::string_view name) { out_.commit(OutputBlock::copy(key(name, 4), "null")); }

void JsonObjectWriter::integer(std::string_view name, std::int64_t v) {
  out_.commit(write_int(key(name, kMaxNumber), v));
}

void JsonObjectWriter::real(std::string_view name, double v) {
  out_.commit(write_number(key(name, kMaxNumber), v));
}

void JsonObjectWriter::text(std::string_view name, std::string_view v) {
  out_.commit(write_string(key(name, string_room(v)), v));
}

}  // namespace skv::cli
