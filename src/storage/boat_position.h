#pragma once
// Whether data carries the own boat's position: both a latitude and a longitude column, each
// with at least one value (a NaN counts as missing, as a null does).

#include "core/record.h"
#include "core/record_table.h"

namespace skv {

bool has_boat_position(const RecordTable& table);
bool has_boat_position(const Record& record);

}  // namespace skv
