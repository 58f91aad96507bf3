// Arbitrary bytes into the AIS decoder. The input is split into lines fed one after another to
// one decoder, so sequences of fragments exercise the reassembly buffer; the whole input is also
// decoded as a bare payload. Beyond "no crash, no undefined behaviour", the buffer must never
// hold more than one group per id nor more fragments than a sentence can announce.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ais/ais_parser_impl.h"
#include "ais/ais_payload_decoder.h"
#include "core/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  skv::console::Capture quiet;  // decoding failures are reported on the console
  skv::AISParserImpl parser;

  std::size_t start = 0;
  while (start <= input.size()) {
    const auto end = input.find('\n', start);
    const std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const skv::RecordTable t = parser.process_data(line);
    if (t.num_rows() > 1) std::abort();
    if (t.num_rows() == 1 && (t.num_columns() < 3 || t.column_names()[0] != "datetime_log")) std::abort();
    if (parser.pending_groups() > 11) std::abort();
    for (int id = -1; id <= 9; ++id)
      if (parser.pending_fragments(id) > 8) std::abort();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  if (!input.empty()) {
    const int fill = static_cast<unsigned char>(input[0]) % 8;
    (void)skv::ais::decode_ais_payload(input.substr(1), fill);
  }
  return 0;
}
