// Arbitrary bytes as a TCP or serial stream, read in pieces whose sizes the input also chooses,
// and as the text of a source field. Beyond "no crash, no undefined behaviour": every line is
// non-empty, holds no CR or LF and is at most the limit long, exactly the limit when it was cut;
// reading in pieces gives the lines reading at once gives; and a source text that is accepted
// writes back to a text that parses to the same source.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/line_splitter.h"
#include "acquisition/source_address.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Line {
  std::string text;
  bool cut;
  bool operator==(const Line& o) const { return text == o.text && cut == o.cut; }
};

std::vector<Line> split(std::string_view bytes, const std::vector<std::size_t>& pieces, std::size_t max) {
  skv::acquisition::LineSplitter s(max);
  std::vector<Line> out;
  auto on_line = [&](std::string_view l, bool cut) {
    check(!l.empty() && l.size() <= max);
    check(l.find_first_of("\r\n") == std::string_view::npos);
    check(!cut || l.size() == max);
    out.push_back({std::string(l), cut});
  };
  std::size_t at = 0;
  for (const std::size_t n : pieces) {
    if (at >= bytes.size()) break;
    const std::size_t len = std::min(n, bytes.size() - at);
    s.feed(bytes.substr(at, len), on_line);
    at += len;
  }
  if (at < bytes.size()) s.feed(bytes.substr(at), on_line);
  check(s.pending_bytes() <= max);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: the line limit (1-64, small so cuts happen); then up to 8 piece sizes.
  const std::size_t max = 1 + data[0] % 64;
  std::vector<std::size_t> pieces;
  std::size_t i = 1;
  for (; i < size && i < 9; ++i) pieces.push_back(1 + data[i] % 32);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + i, size - i);

  check(split(bytes, pieces, max) == split(bytes, {bytes.size()}, max));

  const skv::ParsedSource parsed = skv::parse_source_address(bytes);
  if (parsed.error == skv::SourceAddressError::None) {
    const std::string text = parsed.address.text();
    const skv::ParsedSource again = skv::parse_source_address(text);
    check(again.error == skv::SourceAddressError::None);
    check(again.address.text() == text);
  } else if (parsed.error == skv::SourceAddressError::Source) {
    check(!parsed.problem.empty());
  }
  return 0;
}
