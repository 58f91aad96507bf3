/*
 * Runs the `record` command: it listens for NMEA and AIS on the given or configured addresses,
 * records a race until SIGINT or SIGTERM, then prints a summary for each stream. The order of
 * steps matters. Stop signals are blocked before any thread starts. The optional deck display
 * server starts before the session connects, so a bad deck address stops the command before
 * anything is recorded. Raw log sizes are taken before the connect, so a failed connect can undo
 * what it did to the logs. After the stop signal, the session, the deck feed and server, and the
 * write-behind appender are shut down before the summary subtracts the rows still queued.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "acquisition/default_sources.h"
#include "acquisition/source_address.h"
#include "recording/recording_session.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "deck/deck_feed.h"
#include "deck/deck_server.h"
#include "deck/deck_settings.h"
#include "services/realtime_layout.h"
#include "storage/storage_router_impl.h"
#include "storage/write_behind_appender.h"

namespace skv::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommand = "record";

// Sizes of the raw logs before a connect, so that a connect that fails leaves them as they were
// (the session opens its logs before it knows whether the addresses can be listened on).
using LogSizes = std::map<std::string, std::uintmax_t>;

// Maps each entry in the folder whose size can be read to that size. A folder that cannot be
// opened gives an empty map. Entries whose size cannot be read are left out, so restore_log treats
// them as absent and removes them.
LogSizes log_sizes(const std::string& folder) {
  LogSizes sizes;
  std::error_code ec;
  // Iteration stops at the first error instead of throwing, and keeps the sizes gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    const auto size = fs::file_size(it->path(), size_ec);
    if (!size_ec) sizes[it->path().string()] = size;
  }
  return sizes;
}

// Undoes what a failed connect did to one raw log: a log that was absent before is deleted, and
// one that was present is truncated back to its earlier size. Errors are ignored, and an empty
// path is skipped.
void restore_log(const std::string& path, const LogSizes& before) {
  if (path.empty()) return;
  std::error_code ec;
  const auto it = before.find(path);
  if (it == before.end()) fs::remove(path, ec);
  else fs::resize_file(path, it->second, ec);
}

// A problem with what the user typed or configured: one line on standard error, exit code 2.
int usage_failure(const std::string& reason) {
  write_line(stderr, std::string("skelvane-cli ") + kCommand + ": " + reason);
  return kExitUsage;
}

// For example, ("NMEA", 120, 118, 110, "r1/nmea_data_parsed") gives "  NMEA: 120 received, 118
// decoded, 110 stored in r1/nmea_data_parsed".
std::string stream_line(const char* name, std::uint64_t received, std::uint64_t decoded, std::uint64_t stored,
                        const std::string& where) {
  return std::string("  ") + name + ": " + std::to_string(received) + " received, " + std::to_string(decoded) +
         " decoded, " + std::to_string(stored) + " stored in " + where;
}

}  // namespace

int run_record(const GlobalArgs& g, const RecordArgs& args) {
  // Before any thread exists: the listeners and the storage writer inherit the blocked mask, so
  // the stop signal can only be taken by the wait below.
  block_stop_signals();

  std::unique_ptr<PathManagerImpl> paths;
  try {
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  // Addresses given as arguments win; otherwise the defaults derived from the path manager are
  // used.
  const std::string nmea = args.nmea ? *args.nmea : default_source_text(*paths);
  const std::string ais = args.ais ? *args.ais : default_source_text_ais(*paths);

  // The deck display starts first: an address it cannot use stops the command before anything
  // is recorded.
  std::optional<deck::DeckAddress> web;
  // An address from the arguments is used as parsed. Only a configured address is checked for a
  // problem, which counts as a usage error (exit code 2). If web ends up empty, no deck display
  // runs.
  if (args.web) {
    web = deck::parse_deck_address(*args.web);
  } else {
    const deck::DeckSettings settings = deck::read_deck_settings(paths->config());
    if (!settings.problem.empty()) return usage_failure("invalid deck display address in the configuration: " + settings.problem);
    web = settings.web;
  }
  std::unique_ptr<deck::DeckServer> deck_server;
  std::unique_ptr<deck::DeckFeed> deck_feed;
  if (web) {
    deck_server = std::make_unique<deck::DeckServer>();
    if (!deck_server->start(*web)) {
      const std::string why = "deck display: " + deck_server->last_error();
      // A bad address is a usage failure. Any other start error goes through fail with the
      // ordinary exit code.
      return deck_server->start_error() == deck::DeckStartError::BadAddress ? usage_failure(why) : fail(kCommand, why);
    }
    deck_feed = std::make_unique<deck::DeckFeed>(*deck_server, read_realtime_layout(paths->get_config_file_path()));
    deck_feed->start();
  }

  // This only switches saving on. Without the flag, the router keeps its current setting, and the
  // banner below reports whichever setting is in effect.
  if (args.save_data) StorageRouterImpl::set_data_saving_enabled(true);

  auto print = [](const std::string& line) { console::print(line); };
  RecordingSession session(*paths, nullptr, RecordingHooks{print, print, {}, {}});
  // The deck shows what the session's live channel carries: the records with the engine's state.
  LiveChannel::Subscription deck_subscription;
  // The lambda holds a raw pointer to the feed, so the subscription is reset after the disconnect
  // and before deck_feed is stopped.
  if (deck_feed) deck_subscription = session.live().subscribe([feed = deck_feed.get()](const LiveRecord& r) { feed->take(r); });
  RecordingOptions options;
  options.nmea_server = nmea;
  options.ais_server = ais;
  options.race_name = args.race;
  options.check_folder = paths->get_check_log_dir();
  options.protocol = "UDP";

  const std::string log_folder = paths->get_raw_log_dir();
  // This covers every file in the raw log folder, so a log the session creates for this connect is
  // absent from the map and gets removed.
  const LogSizes before = log_sizes(log_folder);
  const ConnectOutcome outcome = session.connect(options);
  if (outcome != ConnectOutcome::Connected) {
    // Both logs are restored whatever the failure, including the one-source outcomes NmeaOnly and
    // AisOnly. A partial connect is therefore a failure too, and leaves both logs as they were.
    restore_log(session.nmea_log_path(), before);
    restore_log(session.ais_log_path(), before);
    switch (outcome) {
      case ConnectOutcome::InvalidNmeaAddress:
        return fail(kCommand, "invalid NMEA address \"" + nmea + "\" (expected " + kSourceForms + "; see the line above)");
      case ConnectOutcome::InvalidAisAddress:
        return fail(kCommand, "invalid AIS address \"" + ais + "\" (expected " + kSourceForms + "; see the line above)");
      case ConnectOutcome::InvalidRaceName:
        return fail(kCommand, "invalid race name \"" + printable_race_name(args.race) + "\": " +
                                  typed_race_name_problem(args.race).value_or("it cannot name a file"));
      case ConnectOutcome::RaceBusy:
        return fail(kCommand, "race \"" + session.race_id() + "\" is being recorded by another program (pid " +
                                  std::to_string(session.busy_holder_pid()) + "); nothing was started");
      case ConnectOutcome::LogFailed: return fail(kCommand, "cannot open the raw logs (see the lines above)");
      case ConnectOutcome::NmeaOnly: return fail(kCommand, "cannot listen for AIS on " + ais + " (see the lines above)");
      case ConnectOutcome::AisOnly: return fail(kCommand, "cannot listen for NMEA on " + nmea + " (see the lines above)");
      // Any other outcome means that neither address could be listened on.
      default: return fail(kCommand, "cannot listen on " + nmea + " nor on " + ais + " (see the lines above)");
    }
  }

  // A UDP source with the port actually bound (port 0 asks for a free one); the others as given.
  const auto where = [](const SourceAddress& s, int local_port) {
    return s.kind == SourceKind::Udp ? "on " + s.host + ":" + std::to_string(local_port) : "from " + s.text();
  };
  const std::string race = session.race_id();
  console::print("Recording race " + race + ": NMEA " + where(session.nmea_address(), session.nmea_local_port()) +
                 ", AIS " + where(session.ais_address(), session.ais_local_port()) + ", data saving " +
                 (StorageRouterImpl::is_data_saving_enabled() ? "on" : "off") + ". Stop with Ctrl+C.");
  if (deck_server) {
    const deck::DeckAddress served = deck_server->address();
    std::string urls;
    for (const std::string& url : deck::deck_urls(served.host, served.port)) urls += (urls.empty() ? "" : ", ") + url;
    console::print("Deck display on " + urls);
  }

  // Blocks this thread until SIGINT or SIGTERM, while the listener and writer threads keep
  // running.
  wait_for_stop_signal();
  console::print("Stopping...");
  // The session stops producing first, then the deck side stops, then the appender does its final
  // flush. This makes the pending-row count read below the final one.
  session.disconnect();
  deck_subscription.reset();
  if (deck_feed) deck_feed->stop();
  if (deck_server) deck_server->stop();
  WriteBehindAppender& appender = WriteBehindAppender::instance();
  appender.shutdown();

  const RecordingSummary s = session.summary();
  // "stored" is what reached the files: rows the stores accepted but that are still queued after
  // the final flush (disk full, a folder that cannot be written) are not on disk.
  const std::size_t unwritten = appender.stats().pending_rows;
  // Rows queued under the AIS data folder are counted as AIS and the rest as NMEA. The min keeps
  // nmea_unwritten from underflowing. Example: 10 pending rows with 3 under the AIS folder gives
  // AIS 3 and NMEA 7.
  const std::size_t ais_unwritten = std::min(appender.pending_rows_under(paths->get_ais_data_dir()), unwritten);
  const std::uint64_t nmea_unwritten = unwritten - ais_unwritten;
  // Subtracts the lost rows without going below zero: stored 5 and lost 7 gives 0.
  const auto on_disk = [](std::uint64_t stored, std::uint64_t lost) { return stored - std::min(stored, lost); };
  console::print("Summary of race " + race + ":");
  console::print(stream_line("NMEA", s.nmea_received, s.nmea_decoded, on_disk(s.nmea_stored, nmea_unwritten),
                             race + "/nmea_data_parsed"));
  console::print(stream_line("AIS", s.ais_received, s.ais_decoded, on_disk(s.ais_stored, ais_unwritten),
                             "the AIS tables of " + race));
  if (s.nmea_dropped > 0)
    console::print("  NMEA: " + std::to_string(s.nmea_dropped) + " datagrams dropped by the system (not recorded)");
  if (s.ais_dropped > 0)
    console::print("  AIS: " + std::to_string(s.ais_dropped) + " datagrams dropped by the system (not recorded)");
  if (s.unrouted > 0) console::print("  " + std::to_string(s.unrouted) + " messages no stream decodes were dropped");
  if (s.refused > 0) console::print("  " + std::to_string(s.refused) + " records refused by the stores");
  if (unwritten > 0) console::print("  " + std::to_string(unwritten) + " recorded rows could not be written");
  std::string lost;
  if (s.refused > 0) lost = std::to_string(s.refused) + " records were refused by the stores";
  if (unwritten > 0) lost += (lost.empty() ? "" : " and ") + std::to_string(unwritten) + " recorded rows could not be written";
  // Refused or unwritten records make the run a failure, even though recording went on until the
  // stop signal.
  if (!lost.empty()) return fail(kCommand, lost + " (see the lines above)");
  return kExitOk;
}

}  // namespace skv::cli
