#pragma once
#include <string>

namespace skv {
// A random version-4 UUID in canonical lower-case form (8-4-4-4-12 hex digits).
std::string uuid4();
// A random lower-case hexadecimal text of n characters (temporary file names).
std::string random_hex(std::size_t n);
}  // namespace skv
