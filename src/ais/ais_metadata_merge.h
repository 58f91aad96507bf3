#pragma once
// How a vessel's static data joins metadata_boats: one row per MMSI, the latest, except that a
// value the new row lacks is kept from the vessel's stored row.
//
// Class B vessels send their static data in two halves (type 24 part A: the name; part B: call
// sign, ship type, dimensions). Replacing the whole row at each half would leave every class B
// vessel, most racing yachts among them, without a name in the race's recordings. A newer
// non-null value still wins, and a type 5 report, which carries every field, replaces the row
// as before. Any thread (it runs on the appender's writer thread).

#include "storage/write_behind_appender.h"

namespace skv {

MergePolicy metadata_upsert_policy();

}  // namespace skv
