#include "cli/decode_command.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/utf8_text.h"
#include "ais/ais_parser_impl.h"
#include "cli/cli_output.h"
#include "cli/json_line.h"

namespace skv::cli {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kWriteChunk = 1 << 16;

}  // namespace

bool decode_stream(MessageParserInterface& decoder, std::FILE* in, std::FILE* out, std::FILE* diagnostics) {
  // The AIS decoder reports undecodable messages on the console: keep them off the JSON stream.
  console::Capture service_lines;
  std::string out_buf;
  out_buf.reserve(kWriteChunk + 1024);
  std::string cleaned;
  bool ok = true;

  auto flush_out = [&]() {
    if (!out_buf.empty() && std::fwrite(out_buf.data(), 1, out_buf.size(), out) != out_buf.size()) ok = false;
    out_buf.clear();
  };
  auto decode_line = [&](std::string_view line) {
    std::string_view text = line;
    if (!acquisition::is_valid_utf8(text)) {
      cleaned = acquisition::utf8_drop_invalid(text);
      text = cleaned;
    }
    text = acquisition::trim_whitespace(text);
    if (std::optional<Record> record = decoder.parse_line(text)) {
      append_json_object(*record, out_buf);
    } else {
      out_buf += "null";
    }
    out_buf.push_back('\n');
    if (std::vector<std::string> said = service_lines.lines(); !said.empty()) {
      service_lines.clear();
      for (const std::string& l : said) write_line(diagnostics, l);
    }
    if (out_buf.size() >= kWriteChunk) flush_out();
  };

  std::vector<char> chunk(kReadChunk);
  std::string pending;  // a line cut by the end of a chunk
  std::size_t n = 0;
  while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    std::string_view data(chunk.data(), n);
    while (!data.empty()) {
      const std::size_t eol = data.find('\n');
      if (eol == std::string_view::npos) {
        pending.append(data);
        break;
      }
      if (pending.empty()) {
        decode_line(data.substr(0, eol));
      } else {
        pending.append(data.substr(0, eol));
        decode_line(pending);
        pending.clear();
      }
      data.remove_prefix(eol + 1);
    }
  }
  if (!pending.empty()) decode_line(pending);  // last line without a line end
  flush_out();
  if (std::fflush(out) != 0) ok = false;
  return ok;
}

int run_decode(bool ais) {
  const char* command = ais ? "decode ais" : "decode nmea";
  std::unique_ptr<MessageParserInterface> decoder;
  if (ais) decoder = std::make_unique<AISParserImpl>();
  else decoder = std::make_unique<NMEA1083ParserImpl>();
  if (!decode_stream(*decoder, stdin, stdout, stderr)) return fail(command, "cannot write the output");
  if (std::ferror(stdin)) return fail(command, std::string("cannot read the input: ") + std::strerror(errno));
  return kExitOk;
}

}  // namespace skv::cli
