/*
 * Walks the config down to "display" and then "web". A level that is absent or null leaves the
 * server off with no message. A level of the wrong JSON type, or an address that fails to parse,
 * leaves it off and sets a message.
 */
#include "deck/deck_settings.h"

#include "core/text.h"

namespace skv::deck {

DeckSettings read_deck_settings(const Json& config) {
  DeckSettings s;
  if (!config.is_object()) return s;
  const auto display = config.find("display");
  if (display == config.end() || display->is_null()) return s;
  if (!display->is_object()) {
    s.problem = "display: expected an object";
    return s;
  }
  const auto web = display->find("web");
  if (web == display->end() || web->is_null()) return s;
  if (!web->is_string()) {
    s.problem = "display.web: expected \"HOST:PORT\" text";
    return s;
  }
  const std::string& text = web->get_ref<const std::string&>();
  // Text of only whitespace counts as unset, so no message is recorded.
  if (trim_ascii(text).empty()) return s;
  std::string error;
  s.web = parse_deck_address(text, &error);
  if (!s.web) s.problem = "display.web: " + error;
  return s;
}

}  // namespace skv::deck
