#pragma once
// Small text helpers shared by the decoders, stores and tools.

#include <string_view>

namespace skv {

// ASCII white space (blank, tab, line ends, vertical tab, form feed) removed at both ends.
inline std::string_view trim_ascii(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

}  // namespace skv
