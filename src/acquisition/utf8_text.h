#pragma once
// Text clean-up of received datagrams: every byte that is not part of a well-formed UTF-8
// sequence is dropped, and white space is trimmed the way the instruments' peers expect
// (ASCII blanks and control separators plus the Unicode space characters).
//
// Pure functions; safe from any thread.

#include <string>
#include <string_view>

#include "core/text.h"

namespace skv::acquisition {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence removed; well-formed sequences are kept in order.
std::string utf8_drop_invalid(std::string_view bytes);

// The text without white space at either end. The input must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

// ASCII-only trim: the one shared by every module.
using skv::trim_ascii;

}  // namespace skv::acquisition
