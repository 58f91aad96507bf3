#include <string>

#include "recording/recording_session.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/log_replayer.h"
#include "cli/stop_signals.h"

namespace skv::cli {

int run_replay(const ReplayArgs& args) {
  constexpr const char* kCommand = "replay";
  ServerAddress address;
  switch (parse_server_address(args.to, address)) {
    case AddressError::Format: return fail(kCommand, "invalid address \"" + args.to + "\" (expected host:port, e.g. 127.0.0.1:5000)");
    case AddressError::Port: return fail(kCommand, "invalid port in \"" + args.to + "\"");
    case AddressError::None: break;
  }
  if (address.port < 1 || address.port > 65535) {
    return fail(kCommand, "port " + std::to_string(address.port) + " is outside 1-65535");
  }

  block_stop_signals();
  ReplayOptions o;
  o.log_path = args.log;
  o.host = address.host;
  o.port = static_cast<int>(address.port);
  o.speed = args.speed;
  o.rate = args.rate;
  o.loop = args.loop;
  ReplayStats stats;
  std::string error;
  const bool ok = LogReplayer::run(
      o, [](std::chrono::nanoseconds d) { return !stop_signal_within(d); }, stats, error);
  if (!ok) return fail(kCommand, error);

  std::string line = (stats.stopped ? "Stopped after " : "Sent ") + std::to_string(stats.sent) + " messages from " +
                     args.log + " to " + address.host + ":" + std::to_string(address.port);
  if (args.loop) line += " (" + std::to_string(stats.passes) + " complete passes)";
  write_line(stdout, line);
  return kExitOk;
}

}  // namespace skv::cli
