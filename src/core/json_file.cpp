/*
 * Reads, parses and writes the program's JSON files. Every read first runs json_nesting_depth, a
 * flat scan with no recursion, so text nested too deeply is refused before the recursive parser
 * sees it. Writes go through dump_json and then write_file_atomic.
 */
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

std::size_t json_nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  // For [{"a":"]"}] the result is 2, because the ] inside the string is skipped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        // The scan stops early: with limit 64 it ends at the 65th level, which is already enough
        // to refuse the text.
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer with no opener is ignored, so the depth never drops below zero.
      --depth;
    }
  }
  return deepest;
}

Json parse_json_text(std::string_view text, std::size_t max_depth) {
  if (json_nesting_depth(text, max_depth) > max_depth)
    throw std::runtime_error("the JSON is nested deeper than " + std::to_string(max_depth) + " levels");
  return Json::parse(text);
}

Json read_json_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  const std::string text = ss.str();
  if (json_nesting_depth(text) > kMaxJsonDepth)
    throw std::runtime_error(path + " is nested deeper than " + std::to_string(kMaxJsonDepth) +
                             " levels: it is not a file of this program");
  return Json::parse(text);
}

std::string dump_json(const Json& j, bool ensure_ascii, int indent) {
  // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing.
  return j.dump(indent, ' ', ensure_ascii, Json::error_handler_t::replace);
}

void write_file_atomic(const std::string& path, const std::string& content) {
  ReplacingFile file(path);
  file.write_all(content);
  try {
    file.commit();
  } catch (const std::system_error& e) {
    // Turns the commit's system error into a runtime_error that names the path.
    throw std::runtime_error("cannot write " + path + ": " + e.code().message());
  }
}

void write_json_file(const std::string& path, const Json& j, bool ensure_ascii) {
  write_file_atomic(path, dump_json(j, ensure_ascii));
}

}  // namespace skv
