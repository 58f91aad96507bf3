#pragma once
// The subcommands of skelvane-cli, each run after the command line has been parsed. They return
// the process exit code (cli_output.h).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "polar/model/polar_figure.h"

namespace skv::cli {

struct GlobalArgs {
  std::string config;  // config.json of the data folder
};

struct ReplayArgs {
  std::string log;
  std::string to;
  double speed = 1.0;
  std::optional<double> rate;
  bool loop = false;
};
int run_replay(const ReplayArgs& args);

struct ImportArgs {
  std::string log;
  std::string race;
  bool append = false;
};
int run_import_log(const GlobalArgs& g, const ImportArgs& args);

struct RecordArgs {
  std::optional<std::string> nmea;  // host:port; the configured default when absent
  std::optional<std::string> ais;
  std::string race;
  bool save_data = false;
  std::optional<std::string> web;  // deck display HOST:PORT; the configuration's display.web when absent
};
int run_record(const GlobalArgs& g, const RecordArgs& args);

int run_polar_build(const GlobalArgs& g, const std::optional<std::string>& start, const std::optional<std::string>& end);
int run_polar_show(const GlobalArgs& g);
int run_polar_target(const GlobalArgs& g, double twa, double tws, const std::string& sails);
int run_polar_export_xlsx(const GlobalArgs& g, const std::vector<std::string>& configurations, const std::string& out,
                          bool only_polar);
int run_polar_import_xlsx(const GlobalArgs& g, const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& mapping, bool keep_existing);
int run_polar_export_text(const GlobalArgs& g, const std::string& configuration, const std::string& out);
int run_polar_import_text(const GlobalArgs& g, const std::string& file, const std::string& configuration,
                          bool keep_existing);

struct PolarPlotArgs {
  std::string out;                 // FILE.png or FILE.svg
  std::vector<std::string> sails;  // none: every configuration; one: that one; several: the list
  std::vector<double> tws;         // none: every wind speed
};
// The colour of each configuration, given every configuration of the polar in stored order.
using SailColors = std::function<std::map<std::string, std::string>(const std::vector<std::string>& configurations)>;
// The figure `polar plot` draws, as the Polar Manager tab asks for it. False with a reason when
// the polar cannot be opened.
bool polar_plot_figure(const GlobalArgs& g, const PolarPlotArgs& args, const SailColors& colors,
                       polar::PolarFigure& figure, std::string& error);
// Draws the figure into the image file; provided by the image library of builds with Qt.
using PolarPlotRunner = int (*)(const GlobalArgs& g, const PolarPlotArgs& args);

struct PerfArgs {
  std::string log;                  // raw log, or "-" for standard input
  std::optional<std::string> sails;  // none: the active configuration of the sail state, else "default"
  double damping = 0.0;             // display time constant, s
};
// One JSON object per decoded record of the log: the performance state after it.
int run_perf(const GlobalArgs& g, const PerfArgs& args);
// The best-VMG angles of a configuration at a wind speed, as CSV (side, target_twa,
// target_boat_speed, target_vmg; a side without a target has empty fields).
int run_polar_targets(const GlobalArgs& g, double tws, const std::string& sails);
// The CPA/TCPA table of a recorded race at an instant (default: its last AIS report), as CSV.
int run_ais_cpa(const GlobalArgs& g, const std::string& race, const std::optional<std::string>& at);

struct RaceReportArgs {
  std::string race;
  bool json = false;
};
// The legs (with totals per kind) and the maneuvers of a recorded race, computed as the Race
// Analysis page computes them: CSV sections ("# legs", "# maneuvers") or one JSON document on
// standard output; what the race lacks (positions, wind) on standard error.
int run_race_report(const GlobalArgs& g, const RaceReportArgs& args);

int run_model_train(const GlobalArgs& g);
int run_model_metrics(const GlobalArgs& g);

}  // namespace skv::cli
