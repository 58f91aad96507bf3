#include "cli/decode_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/utf8_text.h"
#include "ais/ais_parser_impl.h"
#include "cli/cli_output.h"
#include "cli/json_line.h"

namespace skv::cli {

namespace {

// A day's log is read and written in large blocks: few system calls, and each line is decoded
// straight from the read block.
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kWriteBlock = 1 << 18;

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

bool is_ascii(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    high |= w;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ULL) == 0;
}

// Writes all of it, through interruptions and partial writes.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class Decoder>
DecodeResult decode_lines(Decoder& decoder, int in, int out, std::FILE* diagnostics) {
  // The AIS decoder reports undecodable messages on the console: keep them off the JSON stream.
  console::Capture service_lines;
  DecodeResult result;
  OutputBlock out_buf;
  out_buf.room(kWriteBlock + (kWriteBlock >> 2));
  std::string cleaned;

  // Output leaves whenever the input has to be waited for, so a live feed (a pipe from a
  // receiver, a terminal) sees each line as it is decoded, while a file is written in blocks.
  auto flush_out = [&]() {
    if (std::vector<std::string> said = service_lines.lines(); !said.empty()) {
      service_lines.clear();
      for (const std::string& l : said) write_line(diagnostics, l);
    }
    if (!out_buf.empty() && result.written && !write_all(out, out_buf.data(), out_buf.size())) result.written = false;
    out_buf.clear();
  };
  auto decode_line = [&](std::string_view line) {
    // Cleaned as the UDP receiver cleans a datagram. Lines are nearly always plain ASCII, where
    // both steps reduce to trimming ASCII white space.
    std::string_view text = line;
    if (is_ascii(text)) {
      std::size_t b = 0, e = text.size();
      while (b < e && ascii_space(static_cast<unsigned char>(text[b]))) ++b;
      while (e > b && ascii_space(static_cast<unsigned char>(text[e - 1]))) --e;
      text = text.substr(b, e - b);
    } else {
      if (!acquisition::is_valid_utf8(text)) {
        cleaned = acquisition::utf8_drop_invalid(text);
        text = cleaned;
      }
      text = acquisition::trim_whitespace(text);
    }
    // Columns go straight into the output, without a Record in between.
    const std::size_t mark = out_buf.size();
    JsonObjectWriter object(out_buf);
    if (decoder.parse_line_to(text, object)) {
      object.finish();
    } else {
      out_buf.truncate(mark);
      out_buf.append("null");
    }
    out_buf.append("\n");
    if (out_buf.size() >= kWriteBlock) flush_out();
  };

  std::vector<char> block(kReadBlock);
  std::size_t held = 0;  // bytes at the start of block: the start of a line cut by the last read
  while (result.written) {
    flush_out();
    const ssize_t n = ::read(in, block.data() + held, block.size() - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.read_error = errno;
      break;
    }
    if (n == 0) break;
    const char* data = block.data();
    const char* const end = data + held + static_cast<std::size_t>(n);
    while (const char* eol = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)))) {
      decode_line(std::string_view(data, static_cast<std::size_t>(eol - data)));
      data = eol + 1;
    }
    held = static_cast<std::size_t>(end - data);
    std::memmove(block.data(), data, held);
    if (held == block.size()) block.resize(block.size() * 2);  // one line longer than the block
  }
  if (held > 0) decode_line(std::string_view(block.data(), held));  // the last line, without a line end
  flush_out();
  return result;
}

}  // namespace

DecodeResult decode_stream(NMEA1083ParserImpl& decoder, int in, int out, std::FILE* diagnostics) {
  return decode_lines(decoder, in, out, diagnostics);
}

DecodeResult decode_stream(AISParserImpl& decoder, int in, int out, std::FILE* diagnostics) {
  return decode_lines(decoder, in, out, diagnostics);
}

int run_decode(bool ais) {
  const char* command = ais ? "decode ais" : "decode nmea";
  std::fflush(stdout);
  DecodeResult r;
  if (ais) {
    AISParserImpl decoder;
    r = decode_stream(decoder, STDIN_FILENO, STDOUT_FILENO, stderr);
  } else {
    NMEA1083ParserImpl decoder;
    r = decode_stream(decoder, STDIN_FILENO, STDOUT_FILENO, stderr);
  }
  if (!r.written) return fail(command, "cannot write the output");
  if (r.read_error != 0) return fail(command, std::string("cannot read the input: ") + std::strerror(r.read_error));
  return kExitOk;
}

}  // namespace skv::cli
