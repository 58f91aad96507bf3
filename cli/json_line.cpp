#include "cli/json_line.h"

#include <charconv>
#include <cmath>

namespace skv::cli {

void append_json_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the characters that need no escape, appended together
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

namespace {

void append_value(const Value& v, std::string& out) {
  char buf[32];
  switch (v.kind()) {
    case ValueKind::Null: out += "null"; return;
    case ValueKind::Int: {
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, end);
      return;
    }
    case ValueKind::Double: {
      const double d = v.as_double();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      out += format_real(d);
      return;
    }
    case ValueKind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case ValueKind::Text: append_json_string(v.as_text(), out); return;
    case ValueKind::Timestamp: append_json_string(v.to_string(), out); return;
  }
}

}  // namespace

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

}  // namespace skv::cli
