#include "cli/cli_app.h"
#include "core/allocator_tuning.h"

int main(int argc, char** argv) {
  skv::tune_allocator();
  return skv::cli::run(argc, argv);
}
