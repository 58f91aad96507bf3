#include "cli/json_line.h"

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

void append_escaped(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Nearly every text is clean: look eight bytes at a time for the first byte that is not.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (any_needs_escape(w)) break;
  }
  std::size_t run = 0;  // start of the characters that need no escape, appended together
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscape.needs[c]) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// Shortest round-trip form, with ".0" on a whole number, as format_real writes it.
void append_real(double d, std::string& out) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 2, d);
  char* last = end;
  if (std::memchr(buf, '.', static_cast<std::size_t>(end - buf)) == nullptr &&
      std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)) == nullptr) {
    *last++ = '.';
    *last++ = '0';
  }
  out.append(buf, last);
}

void append_int(std::int64_t v, std::string& out) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// A non-finite real, which JSON cannot hold, is written as null.
void append_number(double d, std::string& out) {
  if (std::isfinite(d)) append_real(d, out);
  else out += "null";
}

void append_value(const Value& v, std::string& out) {
  switch (v.kind()) {
    case ValueKind::Null: out += "null"; return;
    case ValueKind::Int: append_int(v.as_int(), out); return;
    case ValueKind::Double: append_number(v.as_double(), out); return;
    case ValueKind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case ValueKind::Text: append_json_string(v.as_text(), out); return;
    case ValueKind::Timestamp: append_json_string(v.to_string(), out); return;
  }
}

}  // namespace

void append_json_string(std::string_view text, std::string& out) {
  out.push_back('"');
  append_escaped(text, out);
  out.push_back('"');
}

void append_json_object(const Record& record, std::string& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [name, value] : record) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(name, out);
    out.push_back(':');
    append_value(value, out);
  }
  out.push_back('}');
}

void JsonObjectWriter::key(std::string_view name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  append_json_string(name, out_);
  out_.push_back(':');
}

void JsonObjectWriter::null(std::string_view name) {
  key(name);
  out_ += "null";
}

void JsonObjectWriter::integer(std::string_view name, std::int64_t v) {
  key(name);
  append_int(v, out_);
}

void JsonObjectWriter::real(std::string_view name, double v) {
  key(name);
  append_number(v, out_);
}

void JsonObjectWriter::text(std::string_view name, std::string_view v) {
  key(name);
  append_json_string(v, out_);
}

}  // namespace skv::cli
