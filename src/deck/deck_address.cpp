#include "deck/deck_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <memory>

#include "core/text.h"

namespace skv::deck {
namespace {

// The error text is the quoted input followed by the problem, e.g. "abc" is not HOST:PORT; nothing
// is written when error is null.
void say(std::string* error, std::string_view text, const char* problem) {
  if (!error) return;
  error->assign(1, '"');
  error->append(text);
  error->append("\" ");
  error->append(problem);
}

struct IfaddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::string url_of(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

std::string DeckAddress::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<DeckAddress> parse_deck_address(std::string_view text, std::string* error) {
  const std::string_view t = trim_ascii(text);
  std::string_view host, port;
  if (!t.empty() && t.front() == '[') {
    const auto close = t.find(']');
    if (close == std::string_view::npos || close + 1 >= t.size() || t[close + 1] != ':') {
      say(error, t, "is not [IPv6]:PORT");
      return std::nullopt;
    }
    // For "[::1]:8080", close is 4, giving host "::1" and port "8080".
    host = t.substr(1, close - 1);
    port = t.substr(close + 2);
  } else {
    const auto colon = t.rfind(':');
    // Exactly one colon is allowed here, so an unbracketed IPv6 literal such as "::1:80" is
    // rejected.
    if (colon == std::string_view::npos || t.find(':') != colon) {
      say(error, t, "is not HOST:PORT");
      return std::nullopt;
    }
    host = t.substr(0, colon);
    port = t.substr(colon + 1);
  }
  if (host.empty()) {
    say(error, t, "has no host (use 0.0.0.0 for every interface)");
    return std::nullopt;
  }
  // Blanks, controls and URL delimiters cannot be part of a host name or literal.
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '[' || c == ']') {
      say(error, t, "has an invalid host");
      return std::nullopt;
    }
  }
  int value = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars accepts a minus sign but not a plus, so "-1" fails the range check and "+80" fails
  // parsing; port 0 is allowed.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
    say(error, t, "has an invalid port (0 to 65535)");
    return std::nullopt;
  }
  return DeckAddress{std::string(host), value};
}

bool is_any_address(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::vector<std::string> deck_urls(const std::string& host, int port) {
  if (!is_any_address(host)) return {url_of(host, port)};
  std::vector<std::string> urls, loopback;
  ifaddrs* raw = nullptr;
  // When the interface list cannot be read, the loopback URL is the only one given.
  if (getifaddrs(&raw) != 0) return {url_of("127.0.0.1", port)};
  const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
  for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
    // Only IPv4 addresses of interfaces that are up are listed, even when the host is "::".
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    ((a->ifa_flags & IFF_LOOPBACK) ? loopback : urls).push_back(url_of(text, port));
  }
  urls.insert(urls.end(), loopback.begin(), loopback.end());
  if (urls.empty()) urls.push_back(url_of("127.0.0.1", port));
  return urls;
}

}  // namespace skv::deck
