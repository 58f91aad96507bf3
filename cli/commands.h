#pragma once
// The subcommands of skelvane-cli, each run after the command line has been parsed. They return
// the process exit code (cli_output.h).

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

int run_model_train(const GlobalArgs& g);
int run_model_metrics(const GlobalArgs& g);

}  // namespace skv::cli
