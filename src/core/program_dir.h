#pragma once
#include <string>

namespace skv {
// The folder holding the running program (its data/ folder sits there by default).
std::string program_dir();
// program_dir()/data/config.json — where both front ends find their configuration by default.
std::string default_config_path();
}  // namespace skv
