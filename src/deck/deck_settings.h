#pragma once
// The deck display's settings: the optional "display" section of config.json. Every key is
// optional; without "display.web" the server stays off. No Qt; any thread.
//
//   "display": { "web": "0.0.0.0:8080" }

#include <optional>
#include <string>

#include "core/json_file.h"
#include "deck/deck_address.h"

namespace skv::deck {

struct DeckSettings {
  std::optional<DeckAddress> web;  // where to serve the page; nothing: off
  std::string problem;             // why a present value was not usable (the server then stays off)
};

// Reads config["display"]. A missing section, or a "web" that is missing, null or blank, means
// off. A section or value of the wrong kind, or an address that does not parse, also means off,
// with the reason in `problem` for the caller to report: an optional display must not keep the
// program from starting.
DeckSettings read_deck_settings(const Json& config);

}  // namespace skv::deck
