// General launcher: keeps SKV_PACK as inherited and installs the handler of escaped exceptions.
#include "core/program_dir.h"
#include "start_routine.h"

int main(int argc, char** argv) {
  const std::string dir = skv::program_dir();
  skv::app::prepare_process(dir);
  skv::app::StartOptions options;
  options.program_dir = dir;
  options.exception_hook = true;
  return skv::app::start(argc, argv, options);
}
