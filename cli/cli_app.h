#pragma once
// skelvane-cli: the command line, its parsing and the dispatch to the subcommands.

namespace skv::cli {

// Exit codes: 0 success, 1 failure (one line on standard error), 2 usage error (the message and
// the usage of the command on standard error).
int run(int argc, char** argv);

}  // namespace skv::cli
