/*
 * Implements the "ais cpa" command: it loads the data folder's configuration, reads the optional
 * instant, asks recorded_traffic for a snapshot of the race's AIS traffic and prints one CSV row
 * per vessel. A missing value becomes an empty field, so every row keeps all nine columns. Text is
 * quoted only when it holds a comma, quote or line break.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "config/path_manager_impl.h"
#include "core/local_time.h"
#include "traffic/recorded_traffic.h"

namespace skv::cli {

namespace {

// Empty text for a missing value, so the field is blank but its comma stays; with 2 decimals
// 3.14159 prints as "3.14", and with 0 decimals 12.6 prints as "13".
std::string fixed(const std::optional<double>& v, int decimals) {
  if (!v) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

// Text without a comma, quote, CR or LF passes as it is; otherwise it is wrapped in quotes with
// each inner quote doubled, so a"b becomes "a""b".
std::string csv_text(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

int run_ais_cpa(const GlobalArgs& g, const std::string& race, const std::optional<std::string>& at) {
  constexpr const char* kCommand = "ais cpa";
  // The stores' console lines would mix with the table: kept back, quoted only on failure.
  ServiceLines lines;
  std::unique_ptr<PathManagerImpl> paths;
  try {
    // A configuration that cannot be loaded throws; its message becomes the command's failure.
    paths = std::make_unique<PathManagerImpl>(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  std::optional<Timestamp> instant;
  if (at) {
    // An --at that does not parse fails before any race is read.
    instant = parse_iso8601(*at);
    if (!instant) return fail(kCommand, "\"" + *at + "\" is not a date and time");
  }
  const auto settings = traffic::TrafficSettings::from_config(paths->config());
  const traffic::RecordedTraffic result = traffic::recorded_traffic(*paths, race, instant, settings);
  // No snapshot means failure, with the reason in result.error.
  if (!result.snapshot) return fail(kCommand, result.error);

  // The header's order must match the fields written for each row below.
  write_line(stdout, "mmsi,name,range_nm,bearing_deg,cpa_nm,tcpa_min,sog,cog,age_s");
  for (const traffic::TrafficRow& r : result.snapshot->rows) {
    write_line(stdout, std::to_string(r.mmsi) + "," + csv_text(r.name) + "," + fixed(r.range_nm, 2) + "," +
                           fixed(r.bearing_deg, 1) + "," + fixed(r.cpa_nm, 2) + "," + fixed(r.tcpa_min, 1) + "," +
                           fixed(r.sog_kn, 1) + "," + fixed(r.cog_deg, 1) + "," + fixed(r.age_s, 0));
  }
  return kExitOk;
}

}  // namespace skv::cli
