#include "cli/cli_app.h"

int main(int argc, char** argv) { return skv::cli::run(argc, argv); }
