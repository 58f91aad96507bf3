// `perf LOG` and `polar targets`: the live performance engine over a recorded raw log, and the
// polar's best-VMG angles, headless.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"
#include "acquisition/raw_log_reader.h"
#include "acquisition/utf8_text.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/json_line.h"
#include "config/path_manager_impl.h"
#include "core/json_file.h"
#include "core/value.h"
#include "performance/performance_engine.h"
#include "performance/target_angles.h"
#include "polar/polar_manager_impl.h"
#include "sails/json_sail_inventory_impl.h"
#include "services/app_services.h"

namespace skv::cli {

namespace fs = std::filesystem;

namespace {

// The sail services are never started. An exception from construction becomes the error text and a
// null result.
std::unique_ptr<AppServices> open_services(const GlobalArgs& g, std::string& error) {
  try {
    return std::make_unique<AppServices>(g.config, AppServices::SailServices::Never);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

// The configuration string the program would look up targets under, read from the sail state
// without starting the sail configuration manager (which would add a row to the sail history):
// "maneuver" during a maneuver, else the active sails' names in code-point order joined by "+",
// "none" with no sail up. Nothing when the boat has no readable sail state.
std::optional<std::string> recorded_configuration(const PathManagerInterface& paths) {
  const std::string state_file = (fs::path(paths.get_json_dir()) / "sail_state.json").string();
  std::error_code ec;
  // The error_code overload keeps a missing folder or file from throwing; it simply yields no
  // configuration.
  if (!fs::is_regular_file(state_file, ec)) return std::nullopt;
  try {
    const Json state = read_json_file(state_file);
    if (!state.is_object()) return std::nullopt;
    if (auto it = state.find("in_maneuver_mode"); it != state.end() && it->is_boolean() && it->get<bool>())
      return "maneuver";
    // The set drops duplicate ids. Ids the inventory does not know are skipped, so a state naming
    // only unknown sails gives "none".
    std::set<std::string> ids;
    if (auto it = state.find("active_sail_ids"); it != state.end() && it->is_array())
      for (const Json& id : *it)
        if (id.is_string()) ids.insert(id.get<std::string>());
    const JsonSailInventoryImpl inventory(paths);
    std::vector<std::string> names;
    for (const std::string& id : ids)
      if (const SailInterface* sail = inventory.get_sail(id)) names.push_back(sail->name());
    if (names.empty()) return "none";
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) {
      if (!joined.empty()) joined += '+';
      joined += n;
    }
    return joined;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void put(JsonObjectWriter& out, std::string_view name, const std::optional<double>& v) {
  if (v) {
    out.real(name, *v);
  } else {
    out.null(name);
  }
}

// The order of these calls is the key order of each JSON line.
void write_state(JsonObjectWriter& out, std::string_view datetime_log, const performance::PerformanceState& s) {
  out.text("datetime_log", datetime_log);
  put(out, "twa", s.twa);
  put(out, "tws", s.tws);
  put(out, "twd", s.twd);
  if (s.tw_source == performance::TwSource::None) {
    out.null("tw_source");
  } else {
    out.text("tw_source", performance::tw_source_name(s.tw_source));
  }
  put(out, "boat_speed", s.boat_speed);
  put(out, "vmg", s.vmg);
  put(out, "target_speed", s.target_speed);
  put(out, "percent_target_speed", s.percent_target_speed);
  put(out, "target_twa", s.target_twa);
  put(out, "target_boat_speed", s.target_boat_speed);
  put(out, "target_vmg", s.target_vmg);
  put(out, "percent_target_vmg", s.percent_target_vmg);
}

std::string join_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    if (!text.empty()) text += ", ";
    text += n;
  }
  return text;
}

}  // namespace

int run_perf(const GlobalArgs& g, const PerfArgs& args) {
  constexpr const char* kCommand = "perf";
  ServiceLines service_lines;  // standard output is the JSON lines'
  std::string error;
  auto services = open_services(g, error);
  if (!services) return fail(kCommand, error);

  Json root;
  try {
    root = read_json_file(g.config);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  performance::PerformanceSettings settings = performance::PerformanceSettings::from_config(root);
  for (const std::string& m : settings.messages) write_line(stderr, m);
  // Any damping read from the configuration is replaced by defaults, with only default_s taken
  // from the arguments.
  settings.damping = performance::DampingSettings{};
  settings.damping.default_s = args.damping;

  // Precedence: the sails given as an argument, then the recorded configuration, then "default".
  // The engine's callback returns this one string for the whole run.
  const std::string configuration =
      args.sails ? *args.sails : recorded_configuration(services->path_manager()).value_or("default");
  performance::PerformanceEngine engine(settings, performance::polar_source_of(*services->polar_manager()),
                                        [configuration] { return configuration; });

  std::unique_ptr<RawLogReader> reader;
  if (args.log == "-") {
    reader = std::make_unique<RawLogReader>(std::cin);
  } else {
    std::error_code ec;
    if (fs::is_directory(args.log, ec)) return fail(kCommand, args.log + " is a folder, not a raw log");
    reader = std::make_unique<RawLogReader>(args.log);
    if (!reader->is_open()) return fail(kCommand, "cannot read " + args.log + ": " + reader->open_error());
  }

  NMEA1083ParserImpl decoder;
  OutputBlock out;
  std::string text, cleaned;
  std::size_t entries = 0, undated = 0;
  bool written = true;
  // Once a write fails, written stays false, later flushes only discard the buffer, and the loop
  // below stops.
  auto flush = [&] {
    if (!out.empty() && written) {
      written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
    }
    out.clear();
  };
  while (auto e = reader->next()) {
    // Every entry counts, including the ones skipped below, so the "not a raw log" failure means
    // the input held no entry at all.
    ++entries;
    if (e->message.empty() || e->message[0] != '$') continue;
    if (!e->time) {
      ++undated;
      continue;
    }
    std::string_view message = e->message;
    // Invalid bytes are dropped because the JSON writer requires valid UTF-8 text.
    if (!acquisition::is_valid_utf8(message)) {
      cleaned = acquisition::utf8_drop_invalid(message);
      message = cleaned;
    }
    // The decoder takes datetime_log from an ISO date-time before " - ", as for an import.
    text = format_iso(*e->time);
    text += " - ";
    text += message;
    auto record = decoder.parse_line(text);
    // A line the decoder rejects produces no output and does not update the engine.
    if (!record) continue;
    engine.update(*record, *e->time, message);
    const Value* stamp = record->find("datetime_log");
    JsonObjectWriter object(out);
    // datetime_log is the decoded field, or an empty string when it is missing or not text.
    write_state(object, stamp && stamp->is_text() ? std::string_view(stamp->as_text()) : std::string_view(),
                engine.damped_state());
    object.finish();
    out.append("\n");
    // Output is written in batches once the buffer reaches 65536 bytes.
    if (out.size() >= (1u << 16)) flush();
    if (!written) break;
  }
  flush();
  // What the polar store said (a polar it could not read), once each, after the data.
  std::vector<std::string> said = service_lines.take();
  // Sorting and removing duplicates prints each distinct service message once, in sorted order
  // rather than arrival order.
  std::sort(said.begin(), said.end());
  said.erase(std::unique(said.begin(), said.end()), said.end());
  for (const std::string& line : said) write_line(stderr, line);

  if (!written) return fail(kCommand, "cannot write the output");
  if (entries == 0) {
    return fail(kCommand, (args.log == "-" ? std::string("the input") : args.log) +
                              " is not a raw log: it holds no \"HH:MM:SS - \" entries");
  }
  if (undated > 0) write_line(stderr, std::to_string(undated) + " entries skipped: their block has no dated header");
  return kExitOk;
}

int run_polar_targets(const GlobalArgs& g, double tws, const std::string& sails) {
  constexpr const char* kCommand = "polar targets";
  ServiceLines lines;  // standard output is the table's
  std::string error;
  auto services = open_services(g, error);
  if (!services) return fail(kCommand, error);
  PolarManagerInterface& polar = *services->polar_manager();
  const auto snapshot = polar.current_polar();
  if (!snapshot) {
    // With no snapshot, reading again makes the polar store print its reason, which is then taken
    // as the failure text.
    polar.read_polar_data();  // says why on the console
    const std::string problem = lines.last_problem();
    return fail(kCommand, problem.empty() ? "the polar could not be read" : problem);
  }
  lines.relay(stderr);
  const polar::TargetSpeedIndex& index = snapshot->index();
  // No TWA range means the polar has no cell for these sails, so the configurations it does hold
  // are listed.
  if (!index.twa_range(sails)) {
    return fail(kCommand, "no polar cell for sails \"" + sails + "\" (the polar holds: " +
                              join_names(polar.get_sail_configurations()) + ")");
  }
  const performance::TargetAngles t = performance::compute_target_angles(index, sails, tws);
  std::string csv = "side,target_twa,target_boat_speed,target_vmg\n";
  // A side with no target point still gets a row, with three empty fields.
  auto row = [&csv](const char* side, const std::optional<performance::TargetPoint>& p) {
    csv += side;
    if (p) {
      for (const double v : {p->twa, p->boat_speed, p->vmg}) {
        csv += ',';
        csv += format_real(v);
      }
      csv += '\n';
    } else {
      csv += ",,,\n";
    }
  };
  row("upwind", t.upwind);
  row("downwind", t.downwind);
  std::fwrite(csv.data(), 1, csv.size(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace skv::cli
