// The shipped program's launcher: always the full feature pack, whatever SKV_PACK says.
#include <cstdlib>

#include "core/program_dir.h"
#include "start_routine.h"

int main(int argc, char** argv) {
  setenv("SKV_PACK", "pack3", /*overwrite=*/1);
  const std::string dir = skv::program_dir();
  skv::app::prepare_process(dir);
  skv::app::StartOptions options;
  options.program_dir = dir;
  return skv::app::start(argc, argv, options);
}
