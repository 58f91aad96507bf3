#pragma once
// Where a stream's messages come from, as the crew writes it in a server field or on the command
// line:
//   host:port, udp://host:port   datagrams received on that address (one datagram, one message)
//   tcp://host:port              a TCP client of a multiplexer (one line, one message)
//   serial:DEVICE[@BAUD]         a serial port, 8 data bits, no parity, 1 stop bit, raw; 4800 baud
//                                unless given (AIS receivers talk at 38400)
// One parser for every front end, so the Connection tab, the Parameters tab, the recording session
// and the command line accept and refuse exactly the same texts.
//
// Pure functions; safe from any thread (same_source may resolve a host name).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skv {

enum class SourceKind { Udp, Tcp, Serial };

struct SourceAddress {
  SourceKind kind = SourceKind::Udp;
  // UDP and TCP. A UDP host is kept as written between the blanks around the whole text and the
  // colon, as the UDP field always read it; a TCP host is trimmed.
  std::string host;
  std::int64_t port = 0;
  std::string device;  // serial: an absolute path
  int baud = 4800;     // serial

  // "host:port" (UDP), "tcp://host:port", "serial:DEVICE@BAUD": parses back to the same source.
  std::string text() const;
  // "UDP", "TCP" or "serial".
  const char* protocol() const;
  bool is_stream() const { return kind != SourceKind::Udp; }
};

enum class SourceAddressError {
  None,
  Format,  // a UDP text without exactly one ":" (the UDP field's own message applies)
  Port,    // a UDP text whose port is not a whole number
  Source,  // any other refusal: `problem` says why
};

struct ParsedSource {
  SourceAddressError error = SourceAddressError::None;
  SourceAddress address;
  std::string problem;  // with Source: what is wrong, in words, without the accepted forms
};

// The accepted forms, for messages and hints.
inline constexpr const char* kSourceForms = "host:port or udp://host:port (UDP), tcp://host:port, serial:DEVICE[@BAUD]";
inline constexpr const char* kSourceFormsHint = "UDP host:port · tcp://host:port · serial:/dev/ttyUSB0@38400";
inline constexpr int kDefaultSerialBaud = 4800;

// Blanks around the whole text are ignored; the scheme is read without regard to case. A UDP
// port is not range-checked here (binding reports it), as the UDP field never did; a TCP port
// must be 1-65535 and a serial speed one of serial_baud_rates().
ParsedSource parse_source_address(std::string_view text);

// "Invalid <what> source "<text>": <problem>. Accepted: <forms>" for a Source refusal.
std::string source_problem_text(std::string_view what, std::string_view text, const ParsedSource& parsed);

// The speeds a serial source may ask for, in increasing order.
const std::vector<int>& serial_baud_rates();

// True when the two sources would read the same socket or device, so one receiver must serve
// both: UDP binds of the same port (not 0) and the same bound address (nothing, 0.0.0.0 and
// 255.255.255.255 all bind every interface; "localhost" is 127.0.0.1; a name is resolved, which
// may block like any lookup), TCP connections to
// the same host (letter case aside, "localhost" as 127.0.0.1) and port, or the same serial device
// (the same path, or two paths naming one file).
bool same_source(const SourceAddress& a, const SourceAddress& b);

}  // namespace skv
