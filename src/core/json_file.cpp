#include "core/json_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/replacing_file.h"

namespace skv {

Json read_json_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return Json::parse(ss.str());
}

std::string dump_json(const Json& j, bool ensure_ascii, int indent) {
  return j.dump(indent, ' ', ensure_ascii, Json::error_handler_t::replace);
}

void write_file_atomic(const std::string& path, const std::string& content) {
  ReplacingFile file(path);
  file.write_all(content);
  try {
    file.commit();
  } catch (const std::system_error& e) {
    throw std::runtime_error("cannot write " + path + ": " + e.code().message());
  }
}

void write_json_file(const std::string& path, const Json& j, bool ensure_ascii) {
  write_file_atomic(path, dump_json(j, ensure_ascii));
}

}  // namespace skv
