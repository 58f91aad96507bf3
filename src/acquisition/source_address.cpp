#include "acquisition/source_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/text.h"

namespace skv {

namespace {

// Only ASCII A-Z is folded, so comparisons do not depend on the locale; other bytes, UTF-8
// included, pass through unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The callers pass the prefix already in lower case. A text shorter than the prefix is false
// before any substring is taken.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower_ascii(s.substr(0, prefix.size())) == prefix;
}

// Space, every byte below it and DEL count as forbidden. Since the test is on unsigned char, bytes
// of 0x80 and above are accepted.
bool has_control_or_blank(std::string_view s) {
  for (const unsigned char c : s)
    if (c <= 0x20 || c == 0x7F) return true;
  return false;
}

// A whole number made of digits only (no sign, no blanks).
bool digits_value(std::string_view s, std::int64_t& out) {
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// The address keeps its defaults in a refusal, so callers must check error before reading it.
ParsedSource refuse(std::string problem) {
  ParsedSource p;
  p.error = SourceAddressError::Source;
  p.problem = std::move(problem);
  return p;
}

// The UDP field's rule, unchanged: exactly one ":" and a whole number (sign allowed) after it.
ParsedSource parse_udp(std::string_view t) {
  ParsedSource p;
  const auto colon = t.find(':');
  // Zero colons or more than one give Format. For example, "fe80::1:5" cannot be a bare UDP
  // address.
  if (colon == std::string_view::npos || t.find(':', colon + 1) != std::string_view::npos) {
    p.error = SourceAddressError::Format;
    return p;
  }
  // The host before the colon is kept untrimmed. For example, "a :5" gives host "a " and port 5.
  const std::string_view port = trim_ascii(t.substr(colon + 1));
  const char* b = port.data();
  const char* e = port.data() + port.size();
  // from_chars refuses a leading '+' but accepts '-', so "+5" reads 5 and "-5" reads -5; range
  // checks are left to binding.
  if (!port.empty() && port[0] == '+') ++b;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(b, e, value);
  // b == e catches an empty port or a lone "+". end != e catches trailing text such as "5x", and a
  // value past int64 sets ec.
  if (b == e || ec != std::errc() || end != e) {
    p.error = SourceAddressError::Port;
    return p;
  }
  p.address.kind = SourceKind::Udp;
  p.address.host = std::string(t.substr(0, colon));
  p.address.port = value;
  return p;
}

ParsedSource parse_tcp(std::string_view rest) {
  constexpr const char* kForm = "a TCP source is written tcp://host:port";
  rest = trim_ascii(rest);
  if (rest.empty()) return refuse(std::string("the host and port are missing (") + kForm + ")");
  std::string_view host, port;
  // In the bracketed form the host is the text between the brackets, and ':' must follow "]"
  // directly. For example, "[fe80::1]:10110" gives host fe80::1 and port 10110.
  if (rest.front() == '[') {  // an IPv6 address in brackets
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return refuse("the IPv6 address has no closing \"]\"");
    host = rest.substr(1, close - 1);
    if (close + 1 >= rest.size() || rest[close + 1] != ':')
      return refuse(std::string("the port is missing (") + kForm + ")");
    port = rest.substr(close + 2);
  } else {
    // The port is taken after the last colon. A host that still holds a colon is then an
    // unbracketed IPv6 address.
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return refuse(std::string("the port is missing (") + kForm + ")");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos)
      return refuse("an IPv6 address must be written in brackets, e.g. tcp://[fe80::1]:10110");
  }
  if (host.empty()) return refuse(std::string("the host is missing (") + kForm + ")");
  // Stray brackets, as in "[[a]]:1", and URL characters are refused along with blanks.
  if (has_control_or_blank(host) || host.find_first_of("/?#@[]") != std::string_view::npos)
    return refuse("the host must be a name or an address, without blanks or \"/\"");
  std::int64_t value = 0;
  // digits_value refuses signs and blanks, so "+80" and " 80" fail, as do 0 and anything above
  // 65535.
  if (!digits_value(port, value) || value < 1 || value > 65535)
    return refuse("the port must be a whole number from 1 to 65535");
  ParsedSource p;
  p.address.kind = SourceKind::Tcp;
  p.address.host = std::string(host);
  p.address.port = value;
  return p;
}

std::string baud_list() {
  std::string s;
  // The list is built from serial_baud_rates, so the message follows any change to that list.
  for (const int b : serial_baud_rates()) s += (s.empty() ? "" : ", ") + std::to_string(b);
  return s;
}

ParsedSource parse_serial(std::string_view rest) {
  rest = trim_ascii(rest);
  std::string_view device = rest;
  int baud = kDefaultSerialBaud;
  // Only the text after the last '@' is the speed, so a path holding '@' keeps its earlier ones.
  // For example, "/dev/ttyUSB0@38400" gives baud 38400, while "/dev/ttyUSB0@" is refused as a
  // speed.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    device = rest.substr(0, at);
    std::int64_t value = 0;
    const std::string_view speed = rest.substr(at + 1);
    bool known = digits_value(speed, value);
    if (known) {
      known = false;
      // A value that is not in the list, such as 4801, leaves known false.
      for (const int b : serial_baud_rates()) known = known || b == value;
    }
    if (!known) return refuse("the speed must be one of " + baud_list() + " baud");
    // The value is at most 230400 here, so the cast is exact.
    baud = static_cast<int>(value);
  }
  if (device.empty()) return refuse("the device is missing (a serial source is written serial:/dev/ttyUSB0@38400)");
  if (device.front() != '/') return refuse("the device must be an absolute path such as /dev/ttyUSB0");
  // This also refuses blanks before the "@", as in "/dev/ttyUSB0 @4800".
  if (has_control_or_blank(device)) return refuse("the device path must not hold blanks or control characters");
  ParsedSource p;
  p.address.kind = SourceKind::Serial;
  p.address.device = std::string(device);
  p.address.baud = baud;
  return p;
}

// The part before "://" when the text starts with a URL-like scheme, else empty.
std::string_view scheme_of(std::string_view t) {
  const auto sep = t.find("://");
  // A text starting with "://" has no scheme.
  if (sep == std::string_view::npos || sep == 0) return {};
  for (std::size_t i = 0; i < sep; ++i) {
    const char c = t[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return t.substr(0, sep);
}

// The IPv4 address a UDP receiver binds for that host, as text: every form of "all interfaces"
// (nothing, 0.0.0.0, the broadcast address the field offers) binds the same socket address, and
// a name binds what it resolves to. A name that does not resolve stays as written (binding will
// report it).
std::string udp_bind_host(const std::string& host) {
  const std::string h = lower_ascii(host);
  // An empty host and the broadcast address both become the wildcard, as in the receiver's test
  // for a specific address.
  if (h.empty() || h == "255.255.255.255") return "0.0.0.0";
  if (h == "localhost") return "127.0.0.1";
  in_addr addr{};
  // A text that is not a dotted IPv4 literal is resolved, and the first IPv4 result is used. This
  // call can block.
  if (::inet_pton(AF_INET, h.c_str(), &addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(h.c_str(), nullptr, &hints, &res) != 0 || !res) {
      if (res) ::freeaddrinfo(res);
      // An unresolvable name comes back lower-cased, so two such names match only when they differ
      // at most in letter case.
      return h;
    }
    addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
  }
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &addr, text, sizeof text)) return h;
  return text;
}

std::string tcp_host(std::string h) {
  h = lower_ascii(h);
  // Only "localhost" is mapped. Other names are not resolved, so a name and its address compare as
  // different.
  return h == "localhost" ? "127.0.0.1" : h;
}

}  // namespace

const std::vector<int>& serial_baud_rates() {
  // The function-local static is built once, on the first call, and the language makes that first
  // build thread-safe.
  static const std::vector<int> rates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
  return rates;
}

ParsedSource parse_source_address(std::string_view text) {
  const std::string_view t = trim_ascii(text);
  // This test comes before scheme_of because "serial:" has no "//"; the 7 skips the prefix.
  if (starts_with_nocase(t, "serial:")) return parse_serial(t.substr(7));
  const std::string_view scheme = scheme_of(t);
  if (!scheme.empty()) {
    const std::string s = lower_ascii(scheme);
    // The 3 skips "://".
    const std::string_view rest = t.substr(scheme.size() + 3);
    if (s == "tcp") return parse_tcp(rest);
    if (s == "udp") {
      ParsedSource p = parse_udp(trim_ascii(rest));
      if (p.error == SourceAddressError::Format) return refuse("a UDP source is written udp://host:port");
      return p;
    }
    std::string problem(1, '"');
    problem.append(scheme).append("://\" is not a kind of source this program reads");
    return refuse(std::move(problem));
  }
  // A device typed without its prefix would otherwise be told it lacks a port.
  if (!t.empty() && t.front() == '/') return refuse("a serial port is written serial:" + std::string(t));
  // Format and Port errors reach the caller as codes, with no problem text.
  return parse_udp(t);
}

std::string source_problem_text(std::string_view what, std::string_view text, const ParsedSource& parsed) {
  // Only parsed.problem is used, so this is meaningful for Source refusals only.
  return "Invalid " + std::string(what) + " source \"" + std::string(trim_ascii(text)) + "\": " + parsed.problem +
         ". Accepted: " + kSourceForms;
}

std::string SourceAddress::text() const {
  switch (kind) {
    case SourceKind::Udp: {
      // The plain form, unless it would read as something else ("/dev/x:5", "serial:5").
      const std::string plain = host + ":" + std::to_string(port);
      const ParsedSource p = parse_source_address(plain);
      // The plain text is kept only when it parses back to this exact UDP host and port.
      const bool same = p.error == SourceAddressError::None && p.address.kind == SourceKind::Udp &&
                        p.address.host == host && p.address.port == port;
      return same ? plain : "udp://" + plain;
    }
    case SourceKind::Tcp: {
      // A colon in the host marks IPv6, which parse_tcp accepts only in brackets.
      const bool v6 = host.find(':') != std::string::npos;
      return "tcp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    case SourceKind::Serial: return "serial:" + device + "@" + std::to_string(baud);
  }
  // A kind value outside the enum yields empty text.
  return {};
}

const char* SourceAddress::protocol() const {
  switch (kind) {
    case SourceKind::Udp: return "UDP";
    case SourceKind::Tcp: return "TCP";
    case SourceKind::Serial: return "serial";
  }
  return "";
}

bool same_source(const SourceAddress& a, const SourceAddress& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case SourceKind::Udp:
      // Port 0 asks the system for a free port each time.
      return a.port != 0 && a.port == b.port && udp_bind_host(a.host) == udp_bind_host(b.host);
    // Hosts are compared after case folding and the localhost mapping, without resolution.
    case SourceKind::Tcp: return a.port == b.port && tcp_host(a.host) == tcp_host(b.host);
    case SourceKind::Serial: {
      // Identical paths match without touching the filesystem, so a device not plugged in yet
      // still matches itself.
      if (a.device == b.device) return true;
      std::error_code ec;
      // equivalent follows links, so a /dev/serial/by-id path matches the tty it points to. A
      // missing path sets ec, and the result is false.
      return std::filesystem::equivalent(a.device, b.device, ec) && !ec;
    }
  }
  return false;
}

}  // namespace skv
