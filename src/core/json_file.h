#pragma once
// JSON files of the program: keys keep their order, two-space indent, and the write goes
// through a temporary file in the same folder and one rename, so a crash never leaves half a file.

#include <string>

#include <nlohmann/json.hpp>

namespace skv {

using Json = nlohmann::ordered_json;

// Reads and parses a file. Throws std::runtime_error with the reason (missing, unreadable,
// not JSON); the parser's own text is kept in the message.
Json read_json_file(const std::string& path);

// Text as written to disk: two-space indent; non-ASCII characters as \u escapes when
// ensure_ascii is set. Invalid UTF-8 in strings is replaced rather than thrown on.
std::string dump_json(const Json& j, bool ensure_ascii = true, int indent = 2);

// Writes text to path atomically (temporary file beside it, flush, rename). Throws
// std::runtime_error on failure; the previous file is then untouched and no temporary remains.
void write_file_atomic(const std::string& path, const std::string& content);

// write_file_atomic(path, dump_json(j, ensure_ascii)).
void write_json_file(const std::string& path, const Json& j, bool ensure_ascii = true);

}  // namespace skv
