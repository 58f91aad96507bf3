// `race report RACE`: a recorded race's legs and maneuvers, headless.

#include <cstdio>
#include <memory>
#include <string>

#include "analysis/race_loader.h"
#include "analysis/race_report.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "services/app_services.h"

namespace skv::cli {

int run_race_report(const GlobalArgs& g, const RaceReportArgs& args) {
  constexpr const char* kCommand = "race report";
  ServiceLines lines;  // standard output is the report's
  std::unique_ptr<AppServices> services;
  try {
    // No sail configuration manager: it would add a row to the sail-state history, which the
    // report reads as it is.
    AppServices::Options options;
    options.sails = AppServices::SailServices::Never;
    options.tab_services = false;
    services = std::make_unique<AppServices>(g.config, options);
  } catch (const std::exception& e) {
    return fail(kCommand, e.what());
  }
  const analysis::RaceLoader loader(analysis::race_sources(services->services()));
  std::string error;
  const auto analysis = loader.open(args.race, error);
  if (!analysis) {
    const std::string problem = lines.last_problem();
    return fail(kCommand, problem.empty() ? error : error + ": " + problem);
  }
  for (const std::string& m : analysis->messages) write_line(stderr, m);
  const std::string out = args.json ? analysis::report_json(*analysis) : analysis::report_csv(*analysis);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace skv::cli
