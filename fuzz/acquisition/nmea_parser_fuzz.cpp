// Feeds arbitrary bytes to the NMEA decoder. Besides crashes, leaks and undefined behaviour
// (caught by the sanitizers), it stops on any record that is not well formed: a non-finite
// real, a time stamp of the wrong length, or text that is not valid UTF-8.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/utf8_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static skv::NMEA1083ParserImpl parser;  // reused, as a receiver reuses its decoder
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto rec = parser.parse_line(text);
  const skv::RecordTable table = parser.process_data(text);
  check(rec.has_value() == (table.num_rows() == 1));
  if (!rec) {
    check(table.num_columns() == 0);
    return 0;
  }
  check(table.column_names() == rec->column_names());
  for (const auto& [name, v] : *rec) {
    if (name == "datetime_log") check(v.is_text() && v.as_text().size() == 26);
    else if (name == "code") check(v.is_text() && skv::acquisition::is_valid_utf8(v.as_text()));
    else check(v.is_null() || (v.is_double() && std::isfinite(v.as_double())));
  }
  return 0;
}
