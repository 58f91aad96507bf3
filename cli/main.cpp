/*
 * Tunes the allocator before anything else, then hands the arguments to the command-line runner,
 * adding the polar plot command when built with SKV_CLI_WITH_PLOT; the runner's result is the exit
 * status.
 */
#include "cli/cli_app.h"
#include "core/allocator_tuning.h"

#ifdef SKV_CLI_WITH_PLOT
#include "cli/plot_command.h"
#endif

int main(int argc, char** argv) {
  skv::tune_allocator();
#ifdef SKV_CLI_WITH_PLOT
  return skv::cli::run(argc, argv, &skv::cli::run_polar_plot);
#else
  return skv::cli::run(argc, argv);
#endif
}
