#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "core/value.h"
#include "polar/polar_manager_interface.h"
#include "services/app_services.h"

namespace skv::cli {

namespace fs = std::filesystem;

namespace {

// with_sail_history: builds label the recorded rows with the sails hoisted at the time, as the
// Polar Manager tab's do. Only when the sail-state history exists: a boat that only ever
// recorded headless has none, and its polar is then the "default" configuration (the manager
// would otherwise start a history at this moment, before which every recorded row falls out).
std::unique_ptr<AppServices> open_polar(const GlobalArgs& g, bool with_sail_history, std::string& error) {
  try {
    AppServices::Options options;
    options.sails = with_sail_history ? AppServices::SailServices::WhenHistoryExists : AppServices::SailServices::Never;
    options.tab_services = false;
    return std::make_unique<AppServices>(g.config, options);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

std::string csv_field(const Value& v) {
  if (v.is_double()) return format_real(v.as_double());
  std::string text = v.to_string();
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string join_configurations(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

// The outcome of an action whose service reports through the console: its lines on standard
// output, and on failure the service's own reason as the one line on standard error.
int finish_action(const char* command, ServiceLines& lines, bool ok, const std::string& fallback) {
  lines.relay(stdout);
  if (ok) return kExitOk;
  const std::string problem = lines.last_problem();
  return fail(command, problem.empty() ? fallback : problem);
}

}  // namespace

int run_polar_build(const GlobalArgs& g, const std::optional<std::string>& start, const std::optional<std::string>& end) {
  constexpr const char* kCommand = "polar build";
  ServiceLines lines;
  std::string error;
  auto s = open_polar(g, true, error);
  if (!s) {
    lines.relay(stdout);
    return fail(kCommand, error);
  }
  auto bound = [](const std::optional<std::string>& text) {
    if (!text) return Value();
    const auto t = parse_iso8601(*text);
    return t ? Value(*t) : Value();
  };
  const RecordTable polar = s->polar_manager()->create_polar_data(nullptr, std::nullopt, true, bound(start), bound(end));
  // The store skips a race file it cannot read (empty, truncated, not Parquet) and builds from
  // the others; the polar is then short of that race and the command must not pass for a success.
  constexpr std::string_view kUnreadFile = "Error reading file ";
  constexpr std::string_view kNotSaved = "Error saving polar data";
  std::string save_error;
  std::vector<std::string> unread;
  for (const std::string& line : lines.take()) {
    write_line(stdout, line);
    if (line.rfind(kNotSaved, 0) == 0) save_error = line;
    if (line.rfind(kUnreadFile, 0) == 0) {
      const std::string rest = line.substr(kUnreadFile.size());
      unread.push_back(rest.substr(0, rest.find(": ")));
    }
  }
  std::string unread_text;
  if (!unread.empty()) {
    unread_text = std::to_string(unread.size()) + (unread.size() == 1 ? " race file" : " race files") +
                  " could not be read and " + (unread.size() == 1 ? "is" : "are") + " not in the polar: ";
    for (std::size_t i = 0; i < unread.size(); ++i) unread_text += (i ? ", " : "") + unread[i];
  }
  if (polar.empty()) {
    const std::string problem = lines.last_problem();
    std::string reason = problem.empty() ? "no polar could be built from the recorded data" : problem;
    if (!unread_text.empty()) reason += "; " + unread_text;
    return fail(kCommand, reason);
  }
  if (!save_error.empty()) {
    return fail(kCommand, "the polar (" + std::to_string(polar.num_rows()) + " cells) was not written: " + save_error +
                              (unread_text.empty() ? "" : "; " + unread_text));
  }
  write_line(stdout, "Polar built: " + std::to_string(polar.num_rows()) + " cells, " +
                         std::to_string(s->polar_manager()->get_sail_configurations().size()) +
                         " sail configurations, written to " + s->path_manager().get_polar_data_file_path());
  lines.take();
  if (!unread_text.empty()) return fail(kCommand, unread_text);
  return kExitOk;
}

int run_polar_show(const GlobalArgs& g) {
  constexpr const char* kCommand = "polar show";
  ServiceLines lines;  // standard output is the table's
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail(kCommand, error);
  const RecordTable polar = s->polar_manager()->read_polar_data();
  if (polar.empty()) {
    const std::string problem = lines.last_problem();
    return fail(kCommand, problem.empty() ? "the polar table is empty" : problem);
  }
  lines.relay(stderr);
  static const char* kColumns[] = {"sail_configuration", "TWS_bin", "TWA_bin", "boat_speed"};
  std::string out = "sail_configuration,TWS_bin,TWA_bin,boat_speed\n";
  for (std::size_t r = 0; r < polar.num_rows(); ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (c) out += ',';
      out += csv_field(polar.at(r, kColumns[c]));
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

int run_polar_target(const GlobalArgs& g, double twa, double tws, const std::string& sails) {
  constexpr const char* kCommand = "polar target";
  ServiceLines lines;  // standard output is the speed's
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail(kCommand, error);
  bool polar_read = false;
  const std::optional<double> target = s->polar_manager()->find_target_speed(twa, tws, sails, polar_read);
  if (!polar_read) {
    const std::string problem = lines.last_problem();
    return fail(kCommand, problem.empty() ? "the polar could not be read" : problem);
  }
  lines.relay(stderr);
  // The tab shows 0.0 where the polar has nothing; here a 0.0 would pass for a target.
  if (!target) {
    return fail(kCommand, "no polar cell for sails \"" + sails + "\" near TWA " + format_real(twa) + ", TWS " +
                              format_real(tws) + " (the polar holds: " + join_configurations(s->polar_manager()->get_sail_configurations()) + ")");
  }
  write_line(stdout, format_real(*target));
  return kExitOk;
}

int run_polar_export_xlsx(const GlobalArgs& g, const std::vector<std::string>& configurations, const std::string& out,
                          bool only_polar) {
  ServiceLines lines;
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail("polar export-xlsx", error);
  const bool ok = s->polar_manager()->export_polar_to_excel(configurations, out, only_polar);
  return finish_action("polar export-xlsx", lines, ok, "the workbook could not be written");
}

int run_polar_import_xlsx(const GlobalArgs& g, const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& mapping, bool keep_existing) {
  ServiceLines lines;
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail("polar import-xlsx", error);
  const bool ok = s->polar_manager()->import_polar_from_excel(file, mapping, !keep_existing);
  return finish_action("polar import-xlsx", lines, ok, "nothing was imported");
}

int run_polar_export_text(const GlobalArgs& g, const std::string& configuration, const std::string& out) {
  ServiceLines lines;
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail("polar export-text", error);
  const bool ok = s->polar_manager()->export_polar_to_text(configuration, out);
  return finish_action("polar export-text", lines, ok, "the text could not be written");
}

int run_polar_import_text(const GlobalArgs& g, const std::string& file, const std::string& configuration,
                          bool keep_existing) {
  ServiceLines lines;
  std::string error;
  auto s = open_polar(g, false, error);
  if (!s) return fail("polar import-text", error);
  const bool ok = s->polar_manager()->import_polar_from_text(file, configuration, !keep_existing);
  return finish_action("polar import-text", lines, ok, "nothing was imported");
}

}  // namespace skv::cli

namespace skv::cli {

bool polar_plot_figure(const GlobalArgs& g, const PolarPlotArgs& args, const SailColors& colors,
                       polar::PolarFigure& figure, std::string& error) {
  ServiceLines lines;
  auto s = open_polar(g, false, error);
  if (!s) {
    lines.relay(stderr);
    return false;
  }
  polar::SailSelection selection;
  if (args.sails.size() == 1) {
    selection = args.sails.front();
  } else if (args.sails.size() > 1) {
    selection = args.sails;
  }
  const std::optional<std::vector<double>> tws =
      args.tws.empty() ? std::nullopt : std::optional<std::vector<double>>(args.tws);
  // The colours the Polar Manager tab gives after a refresh: by position among all configurations.
  const std::map<std::string, std::string> color_map =
      colors ? colors(s->polar_manager()->get_sail_configurations()) : std::map<std::string, std::string>{};
  figure = s->polar_manager()->create_polar_plot_figure(selection, std::nullopt, tws, colors ? &color_map : nullptr);
  lines.relay(stderr);  // standard output is for the command's own line
  return true;
}

}  // namespace skv::cli
