#pragma once
// skelvane-cli: the command line, its parsing and the dispatch to the subcommands.

#include "cli/commands.h"

namespace skv::cli {

// Exit codes: 0 success, 1 failure (one line on standard error), 2 usage error (the message and
// the usage of the command on standard error). plot: the image writer of `polar plot`, absent
// from builds without Qt (the command then fails with a reason).
int run(int argc, char** argv, PolarPlotRunner plot = nullptr);

}  // namespace skv::cli
