#pragma once
// JSON files of the program: keys keep their order, two-space indent, and the write goes
// through a temporary file in the same folder and one rename, so a crash never leaves half a file.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace skv {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted in any JSON the program reads. Our own files
// nest a handful of levels (an XGBoost model about ten); copying, comparing or writing a value
// recurses once per level, so a file nested tens of thousands deep would overflow the stack at
// every start instead of being refused.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses JSON text, refusing text nested deeper than max_depth before anything is built.
// Throws std::runtime_error ("nested deeper than 64 levels") or the parser's own error.
Json parse_json_text(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Deepest nesting of arrays and objects in the text (strings skipped); stops counting at
// limit + 1. Text that is not JSON gives a number too: the parser reports it.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Reads and parses a file (nesting limited as parse_json_text). Throws std::runtime_error with
// the reason (missing, unreadable, not JSON, nested too deep); the parser's own text is kept.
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
