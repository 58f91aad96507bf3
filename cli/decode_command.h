#pragma once
// `decode nmea` / `decode ais`: one JSON value per input line, in order (see json_line.h), or
// null when the line yields nothing. Each line is cleaned as the UDP receiver cleans a datagram
// (ill-formed UTF-8 dropped, white space trimmed), so a line decodes as it would live. One
// decoder serves the whole input: the AIS decoder keeps its fragment buffer across lines.

#include <cstdio>

#include "acquisition/nmea1083_parser_impl.h"
#include "ais/ais_parser_impl.h"

namespace skv::cli {

struct DecodeResult {
  bool written = true;  // false when the output could not be written (closed pipe, full disk)
  int read_error = 0;   // errno of a failed read, 0 when the input was read to its end
};

// Reads the descriptor `in` to its end and writes to `out`; the decoder's own console lines go
// to `diagnostics`. Stops at the first failure.
DecodeResult decode_stream(NMEA1083ParserImpl& decoder, int in, int out, std::FILE* diagnostics);
DecodeResult decode_stream(AISParserImpl& decoder, int in, int out, std::FILE* diagnostics);

int run_decode(bool ais);

}  // namespace skv::cli
