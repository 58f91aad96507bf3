#pragma once
// `decode nmea` / `decode ais`: one JSON value per input line, in order (see json_line.h), or
// null when the line yields nothing. Each line is cleaned as the UDP receiver cleans a datagram
// (ill-formed UTF-8 dropped, white space trimmed), so a line decodes as it would live. One
// decoder serves the whole input: the AIS decoder keeps its fragment buffer across lines.

#include <cstdio>

#include "core/message_parser_interface.h"

namespace skv::cli {

// Reads `in` to its end and writes to `out`; the decoder's own console lines go to `diagnostics`.
// Returns false when the output could not be written (closed pipe, full disk).
bool decode_stream(MessageParserInterface& decoder, std::FILE* in, std::FILE* out, std::FILE* diagnostics);

int run_decode(bool ais);

}  // namespace skv::cli
