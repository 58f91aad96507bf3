#include <charconv>
#include <string>

#include "acquisition/source_address.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/log_replayer.h"
#include "cli/stop_signals.h"

namespace skv::cli {

namespace {

constexpr const char* kCommand = "replay";
constexpr const char* kTcpListen = "tcp-listen://";

// "tcp-listen://PORT" or "tcp-listen://HOST:PORT" (HOST: the address to listen on). False with
// the reason when the text after the scheme is not that.
bool parse_tcp_listen(const std::string& rest, std::string& host, int& port, std::string& error) {
  const auto colon = rest.rfind(':');
  host = colon == std::string::npos ? std::string() : rest.substr(0, colon);
  const std::string digits = colon == std::string::npos ? rest : rest.substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Rejects an empty port, trailing text such as "7000x", and negative values or values above
  // 65535. Port 0 is allowed and asks for a free port.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) {
    error = "invalid port in \"" + std::string(kTcpListen) + rest + "\" (expected tcp-listen://PORT, PORT 0-65535; 0 picks a free one)";
    return false;
  }
  return true;
}

}  // namespace

int run_replay(const ReplayArgs& args) {
  ReplayOptions o;
  o.log_path = args.log;
  const bool tcp = args.to.rfind(kTcpListen, 0) == 0;
  if (tcp) {
    std::string error;
    if (!parse_tcp_listen(args.to.substr(std::string(kTcpListen).size()), o.host, o.port, error)) return fail(kCommand, error);
    o.tcp_listen = true;
    o.on_listening = [&](int port) {
      write_line(stdout, "Serving " + args.log + " on TCP port " + std::to_string(port) +
                             ", one line per message; waiting for a client (Ctrl+C to stop)");
    };
  } else {
    const ParsedSource parsed = parse_source_address(args.to);
    switch (parsed.error) {
      case SourceAddressError::Format:
        return fail(kCommand, "invalid address \"" + args.to + "\" (expected HOST:PORT, e.g. 127.0.0.1:5000, or tcp-listen://PORT)");
      case SourceAddressError::Port: return fail(kCommand, "invalid port in \"" + args.to + "\"");
      case SourceAddressError::Source: return fail(kCommand, "invalid address \"" + args.to + "\": " + parsed.problem);
      case SourceAddressError::None: break;
    }
    const SourceAddress& address = parsed.address;
    // tcp-listen is handled above, so any other kind the parser accepts is refused here.
    if (address.kind != SourceKind::Udp) {
      return fail(kCommand, "a replay sends UDP datagrams (HOST:PORT) or serves TCP clients (tcp-listen://PORT); \"" +
                                args.to + "\" is neither");
    }
    // Port 0 is refused here, although tcp-listen accepts it.
    if (address.port < 1 || address.port > 65535) {
      return fail(kCommand, "port " + std::to_string(address.port) + " is outside 1-65535");
    }
    o.host = address.host;
    o.port = static_cast<int>(address.port);
  }

  // Blocked before the replay starts, so a stop signal is taken only by the timed waits in the
  // callback.
  block_stop_signals();
  o.speed = args.speed;
  o.rate = args.rate;
  o.loop = args.loop;
  ReplayStats stats;
  std::string error;
  // The callback returns false once a stop signal arrives within the requested pause, which ends
  // the replay.
  const bool ok = LogReplayer::run(
      o, [](std::chrono::nanoseconds d) { return !stop_signal_within(d); }, stats, error);
  if (!ok) return fail(kCommand, error);

  const std::string to = tcp ? std::to_string(stats.clients) + (stats.clients == 1 ? " TCP client" : " TCP clients")
                             : o.host + ":" + std::to_string(o.port);
  std::string line = (stats.stopped ? "Stopped after " : "Sent ") + std::to_string(stats.sent) + " messages from " +
                     args.log + " to " + to;
  if (args.loop) line += " (" + std::to_string(stats.passes) + " complete passes)";
  write_line(stdout, line);
  return kExitOk;
}

}  // namespace skv::cli
