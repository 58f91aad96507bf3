#pragma once
// A decoded record as one line of JSON: an object whose keys are the record's columns in order.
// Integers and finite reals are JSON numbers (reals in shortest round-trip form), texts are
// strings, null is null; a non-finite real, which JSON cannot hold, is written as null.

#include <string>

#include "core/record.h"

namespace skv::cli {

// Appends the object (no line end) to out.
void append_json_object(const Record& record, std::string& out);
// Appends text as a JSON string literal; the text must be valid UTF-8.
void append_json_string(std::string_view text, std::string& out);

}  // namespace skv::cli
