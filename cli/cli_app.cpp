/*
 * Builds the skelvane-cli command tree with CLI11, parses the arguments and runs the one leaf
 * subcommand chosen. Options are bound to locals or to the fields of per-command argument structs;
 * where a struct field is optional, a local is copied into it only when count() shows the option
 * was given, so an absent option keeps the struct's default. The validators below check option
 * text during parsing. Parse errors print the message and the help and return kExitUsage; help
 * requests end through app.exit.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/decode_command.h"
#include "cli/log_replayer.h"
#include "core/local_time.h"
#include "core/logging_setup.h"
#include "core/program_dir.h"
#include "deck/deck_address.h"

namespace skv::cli {

namespace {

// CLI11 takes an empty returned string as success and any other as the error message; the text is
// not rewritten, so the command parses it again.
const CLI::Validator kIsoDateTime(
    [](std::string& text) {
      return parse_iso8601(text) ? std::string() : "\"" + text + "\" is not an ISO 8601 date or date-time";
    },
    "ISO DATE-TIME", "iso-date-time");

// The whole text must be a number: stod must use every character, so "12abc" fails, and the value
// must be finite, so "inf" and "nan" fail; stod's exceptions for no digits or out of range fall
// through to the same message.
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
      try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size() && std::isfinite(v)) return std::string();
      } catch (const std::exception&) {
      }
      return "\"" + text + "\" is not a finite number";
    },
    "NUMBER", "finite-number");

// 0, or a factor the replay can honour (LogReplayer's limits); run after kFiniteNumber.
const CLI::Validator kReplaySpeed(
    [](std::string& text) {
      // Zero passes on its own; any other value must lie within LogReplayer's bounds inclusive, so
      // a negative factor fails.
      const double v = std::stod(text);
      if (v == 0.0 || (v >= LogReplayer::kMinSpeed && v <= LogReplayer::kMaxSpeed)) return std::string();
      return "speed \"" + text + "\" cannot be honoured: give 0 (as fast as possible) or 0.001 to 1000000";
    },
    "SPEED", "replay-speed");

const CLI::Validator kWebAddress(
    [](std::string& text) {
      std::string error;
      // parse_deck_address fills error on failure, and that text becomes CLI11's message.
      return deck::parse_deck_address(text, &error) ? std::string() : error;
    },
    "HOST:PORT", "web-address");

const CLI::Validator kSheetMapping(
    [](std::string& text) {
      const auto eq = text.find('=');
      // Requires a non-empty sheet before the first '=' and something after it; "A=B=C" passes and
      // is later split into sheet A and configuration "B=C".
      if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return "\"" + text + "\" is not SHEET=CONFIG";
      return std::string();
    },
    "SHEET=CONFIG", "sheet-mapping");

const CLI::Validator kImageFile(
    [](std::string& text) {
      const auto ends_with = [&text](const char* suffix) {
        const std::string s(suffix);
        // The suffix must follow at least one character, so ".png" alone fails; only the text is
        // lowercased, so "Plot.PNG" passes.
        if (text.size() <= s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
          if (std::tolower(static_cast<unsigned char>(text[text.size() - s.size() + i])) != s[i]) return false;
        return true;
      };
      return ends_with(".png") || ends_with(".svg") ? std::string()
                                                    : "\"" + text + "\" must end in .png or .svg";
    },
    "FILE.png|FILE.svg", "image-file");

}  // namespace

// plot may be empty; then "polar plot" fails with a message instead of drawing.
int run(int argc, char** argv, PolarPlotRunner plot) {
  CLI::App app{"Skelvane command-line tools: headless recorder, raw log replay and import, NMEA/AIS decoding, "
               "polars, live performance, race reports, the maneuver-time model and the AIS traffic of a race.",
               "skelvane-cli"};
  // Exactly one top-level subcommand; none is a parse error.
  app.require_subcommand(1);
  app.fallthrough();  // --config also after the subcommand
  GlobalArgs g;
  // Set before parsing, so it stays the default path unless --config is given.
  g.config = default_config_path();
  app.add_option("--config", g.config, "Configuration file of the data folder (default: data/config.json beside the program)");

  // decode
  CLI::App* decode = app.add_subcommand("decode", "Decode lines read on standard input into JSON lines");
  decode->require_subcommand(1);
  CLI::App* decode_nmea = decode->add_subcommand("nmea", "NMEA 0183 sentences: one JSON object (or null) per line");
  CLI::App* decode_ais = decode->add_subcommand("ais", "AIS sentences: one JSON object (or null) per line");

  // replay
  ReplayArgs replay_args;
  // A local rather than replay_args.rate: it reaches replay_args only when --rate was given.
  double rate = 0;
  CLI::App* replay =
      app.add_subcommand("replay", "Send the messages of a raw log as UDP datagrams, or serve them as TCP lines");
  replay->add_option("LOG", replay_args.log, "Raw log written by the program")->required();
  replay
      ->add_option("--to", replay_args.to,
                   "Destination HOST:PORT (UDP), or tcp-listen://PORT to serve every TCP client that connects "
                   "(waits for the first one; 0 picks a free port)")
      ->required();
  // Kept so --rate can exclude it: giving both --speed and --rate is a parse error.
  CLI::Option* speed_opt =
      replay->add_option("--speed", replay_args.speed, "Speed factor: 0 (as fast as possible) or 0.001 to 1000000")
          ->check(kFiniteNumber)
          ->check(kReplaySpeed)
          ->capture_default_str();
  // CLI::Range bounds are inclusive, taken from LogReplayer's limits.
  replay->add_option("--rate", rate, "Fixed rate in messages per second instead of the logged spacing (0.001 to 1000000)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(LogReplayer::kMinRate, LogReplayer::kMaxRate))
      ->excludes(speed_opt);
  replay->add_flag("--loop", replay_args.loop, "Start again at the end, until interrupted");

  // import-log
  ImportArgs import_args;
  CLI::App* import_log = app.add_subcommand("import-log", "Decode a raw NMEA or AIS log into a race's tables");
  import_log->add_option("LOG", import_args.log, "Raw log written by the program")->required();
  import_log->add_option("--race", import_args.race, "Race name (default: the log's file name without .txt and _ais)");
  import_log->add_flag("--append", import_args.append, "Add the rows after those the race's tables already hold");

  // record
  RecordArgs record_args;
  // Locals copied into record_args only when given, so an absent option leaves record_args' own
  // default.
  std::string nmea, ais;
  CLI::App* record = app.add_subcommand("record", "Record the NMEA and AIS streams until SIGINT or SIGTERM");
  record->add_option("--nmea", nmea,
                     "NMEA source: HOST:PORT (UDP, listened on), tcp://HOST:PORT (a multiplexer) or "
                     "serial:DEVICE[@BAUD] (default: from the configuration)");
  record->add_option("--ais", ais,
                     "AIS source, in the same forms as --nmea; the same source as --nmea serves both streams "
                     "(default: from the configuration)");
  record->add_option("--race", record_args.race, "Race name (default: race_YYYYMMDD_HHMMSS)");
  record->add_flag("--save-data", record_args.save_data, "Store every instrument record, not only positions");
  std::string web;
  record->add_option("--web", web,
                     "Serve the deck display to phones and tablets on HOST:PORT, such as 0.0.0.0:8080 "
                     "(default: display.web of the configuration; none: not served)")
      ->check(kWebAddress);

  // polar
  CLI::App* polar = app.add_subcommand("polar", "Build, show, query and exchange the polar");
  polar->require_subcommand(1);
  // Turned into optionals only when given, so an empty --start is not mistaken for no --start.
  std::string start, end;
  CLI::App* polar_build = polar->add_subcommand("build", "Build the polar from every recorded race");
  polar_build->add_option("--start", start, "Only data at or after this date-time")->check(kIsoDateTime);
  polar_build->add_option("--end", end, "Only data at or before this date-time")->check(kIsoDateTime);
  CLI::App* polar_show = polar->add_subcommand("show", "Print the polar table as CSV");
  double twa = 0, tws = 0;
  // "default" is used when --sails is absent; capture_default_str shows it in the help.
  std::string target_sails = "default";
  CLI::App* polar_target = polar->add_subcommand("target", "Target boat speed for a true wind angle and speed");
  // Beyond these no polar has a cell, and far beyond them the weighting of the cells overflows.
  polar_target->add_option("--twa", twa, "True wind angle, degrees (-180 to 180)")
      ->required()
      ->check(kFiniteNumber)
      ->check(CLI::Range(-180.0, 180.0));
  polar_target->add_option("--tws", tws, "True wind speed, knots (0 to 100)")
      ->required()
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.0, 100.0));
  polar_target->add_option("--sails", target_sails, "Sail configuration")->capture_default_str();
  double targets_tws = 0;
  std::string targets_sails = "default";
  CLI::App* polar_targets =
      polar->add_subcommand("targets", "Best-VMG angles upwind and downwind for a true wind speed, as CSV");
  polar_targets->add_option("--tws", targets_tws, "True wind speed, knots (0 to 100)")
      ->required()
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.0, 100.0));
  polar_targets->add_option("--sails", targets_sails, "Sail configuration")->capture_default_str();
  std::vector<std::string> export_configs;
  std::string export_out;
  // keep_existing is bound by both import-xlsx and import-text; only one subcommand runs, so they
  // never clash.
  bool only_polar = false;
  CLI::App* polar_export_xlsx = polar->add_subcommand("export-xlsx", "Export configurations to a workbook");
  polar_export_xlsx->add_option("CONFIG", export_configs, "Sail configurations")->required();
  polar_export_xlsx->add_option("--out", export_out, "Workbook to write")->required();
  polar_export_xlsx->add_flag("--only-polar", only_polar, "Only the grid sheets");
  std::string import_file;
  // kSheetMapping checks each --map value on its own.
  std::vector<std::string> mapping_texts;
  bool keep_existing = false;
  CLI::App* polar_import_xlsx = polar->add_subcommand("import-xlsx", "Import grid sheets of a workbook");
  polar_import_xlsx->add_option("FILE", import_file, "Workbook to read")->required();
  polar_import_xlsx->add_option("--map", mapping_texts, "Sheet and the configuration it becomes")
      ->required()
      ->check(kSheetMapping);
  polar_import_xlsx->add_flag("--keep-existing", keep_existing, "Add beside the configuration's rows instead of replacing them");
  std::string text_config, text_out;
  CLI::App* polar_export_text = polar->add_subcommand("export-text", "Export one configuration as a twa/tws text");
  polar_export_text->add_option("CONFIG", text_config, "Sail configuration")->required();
  polar_export_text->add_option("--out", text_out, "Text file to write")->required();
  std::string text_file, text_sails;
  CLI::App* polar_import_text = polar->add_subcommand("import-text", "Import a twa/tws text into a configuration");
  polar_import_text->add_option("FILE", text_file, "Text file to read")->required();
  polar_import_text->add_option("--sails", text_sails, "Sail configuration it becomes")->required();
  polar_import_text->add_flag("--keep-existing", keep_existing, "Add beside the configuration's rows instead of replacing them");

  PolarPlotArgs plot_args;
  CLI::App* polar_plot = polar->add_subcommand("plot", "Draw the polar diagram into a PNG or SVG image");
  polar_plot->add_option("--out", plot_args.out, "Image to write (FILE.png or FILE.svg)")
      ->required()
      ->check(kImageFile);
  polar_plot->add_option("--sail", plot_args.sails, "Sail configuration to draw (repeatable; default: all)");
  // Each --tws value must be finite; no range is checked here.
  polar_plot->add_option("--tws", plot_args.tws, "True wind speed bin to draw, knots (repeatable; default: all)")
      ->check(kFiniteNumber);

  // perf
  PerfArgs perf_args;
  std::string perf_sails;
  CLI::App* perf = app.add_subcommand(
      "perf", "Replay a raw log through the performance engine: one JSON object per decoded record");
  perf->add_option("LOG", perf_args.log, "Raw log written by the program, or - for standard input")->required();
  perf->add_option("--sails", perf_sails,
                   "Sail configuration of the targets (default: the active one of the sail state, else default)");
  perf->add_option("--damping", perf_args.damping, "Display damping time constant, seconds (0 to 600)")
      ->check(kFiniteNumber)
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  // ais
  CLI::App* ais_cmd = app.add_subcommand("ais", "AIS traffic of a recorded race");
  ais_cmd->require_subcommand(1);
  std::string cpa_race, cpa_at;
  CLI::App* ais_cpa = ais_cmd->add_subcommand("cpa", "CPA and TCPA of every vessel around, as CSV");
  ais_cpa->add_option("--race", cpa_race, "Race name")->required();
  ais_cpa->add_option("--at", cpa_at, "Instant, \"YYYY-MM-DD HH:MM:SS\" (default: the race's last AIS report)")
      ->check(kIsoDateTime);

  // race
  RaceReportArgs report_args;
  CLI::App* race = app.add_subcommand("race", "Recorded races");
  race->require_subcommand(1);
  CLI::App* race_report = race->add_subcommand(
      "report", "The legs and the maneuvers of a recorded race with their cost, as CSV sections or JSON");
  race_report->add_option("RACE", report_args.race, "Race name (a folder of the recorded boat data)")->required();
  race_report->add_flag("--json", report_args.json, "One JSON document instead of CSV sections");

  // model
  CLI::App* model = app.add_subcommand("model", "The maneuver-time predictor");
  model->require_subcommand(1);
  CLI::App* model_train = model->add_subcommand("train", "Train on the recorded maneuvers and save the model");
  CLI::App* model_metrics = model->add_subcommand("metrics", "Print the metrics of the saved model");

  // CallForHelp and CallForAllHelp are caught before ParseError, so --help prints through
  // app.exit; any other parse error prints the message and the top-level help to stderr.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "skelvane-cli: error: " << e.what() << "\n" << app.help() << std::flush;
    return kExitUsage;
  }

  // Set only after a successful parse, before any command runs.
  setup_logging("silent");

  // A subcommand object tests true when it was given; each level requires exactly one subcommand,
  // so at most one leaf below is set.
  if (*decode_nmea) return run_decode(false);
  if (*decode_ais) return run_decode(true);
  if (*replay) {
    // With --rate absent, replay_args.rate keeps its default.
    if (replay->count("--rate")) replay_args.rate = rate;
    return run_replay(replay_args);
  }
  if (*import_log) return run_import_log(g, import_args);
  if (*record) {
    if (record->count("--nmea")) record_args.nmea = nmea;
    if (record->count("--ais")) record_args.ais = ais;
    if (record->count("--web")) record_args.web = web;
    return run_record(g, record_args);
  }
  if (*polar_build) {
    return run_polar_build(g, polar_build->count("--start") ? std::optional(start) : std::nullopt,
                           polar_build->count("--end") ? std::optional(end) : std::nullopt);
  }
  if (*polar_show) return run_polar_show(g);
  if (*polar_targets) return run_polar_targets(g, targets_tws, targets_sails);
  if (*perf) {
    if (perf->count("--sails")) perf_args.sails = perf_sails;
    return run_perf(g, perf_args);
  }
  if (*polar_target) return run_polar_target(g, twa, tws, target_sails);
  if (*polar_export_xlsx) return run_polar_export_xlsx(g, export_configs, export_out, only_polar);
  if (*polar_import_xlsx) {
    std::vector<std::pair<std::string, std::string>> mapping;
    // kSheetMapping has already required an '=' with text on both sides; the split is at the first
    // '='.
    for (const std::string& m : mapping_texts) {
      const auto eq = m.find('=');
      mapping.emplace_back(m.substr(0, eq), m.substr(eq + 1));
    }
    return run_polar_import_xlsx(g, import_file, mapping, keep_existing);
  }
  if (*polar_export_text) return run_polar_export_text(g, text_config, text_out);
  if (*polar_import_text) return run_polar_import_text(g, text_file, text_sails, keep_existing);
  if (*polar_plot) {
    // A build passing no runner reports failure here rather than at parse time.
    if (!plot) return fail("polar plot", "this build of skelvane-cli has no image output (built without Qt)");
    return plot(g, plot_args);
  }
  // Without --at the command gets nullopt.
  if (*ais_cpa) return run_ais_cpa(g, cpa_race, ais_cpa->count("--at") ? std::optional(cpa_at) : std::nullopt);
  if (*race_report) return run_race_report(g, report_args);
  if (*model_train) return run_model_train(g);
  if (*model_metrics) return run_model_metrics(g);
  return kExitUsage;  // require_subcommand makes this unreachable
}

}  // namespace skv::cli
