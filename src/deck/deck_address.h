#pragma once
// Where the deck display listens ("host:port", as typed in config.json or on the command line)
// and the addresses a crew member types into a phone to reach it. No Qt; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skv::deck {

struct DeckAddress {
  std::string host;  // name or literal; an IPv6 literal without its brackets
  int port = 0;      // 0: any free port (the server reports the one it got)

  // "host:port", with brackets around an IPv6 literal.
  std::string text() const;
};

// "host:port" or "[v6]:port", blanks around it trimmed. The host must not be empty and the port
// is a whole number from 0 to 65535. On failure: nothing, and the reason in *error.
std::optional<DeckAddress> parse_deck_address(std::string_view text, std::string* error = nullptr);

// True for the hosts that mean every interface: "0.0.0.0" and "::".
bool is_any_address(const std::string& host);

// The page's addresses to type on a device: for a wildcard host, http://<ip>:<port>/ for each
// IPv4 address of the machine's interfaces that is up (loopback last); otherwise the one
// address the server listens on.
std::vector<std::string> deck_urls(const std::string& host, int port);

}  // namespace skv::deck
