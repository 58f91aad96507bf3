#pragma once
// The data behind the AIS positions tables of the AIS Manager and Navigation tabs: for each
// followed vessel, its latest recorded position report of the race, as display texts.
//
// Pure functions: "now" is a parameter, nothing is read from disk here (the caller reads the
// race's position_boats table through the AIS store and passes it in). Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ais/ais_inventory_interface.h"
#include "core/local_time.h"
#include "core/position_text.h"
#include "core/record.h"
#include "core/record_table.h"

namespace skv {

// One row of the table; every cell is already in its display form ("" for null or missing).
struct AisPositionRow {
  std::string vessel_name;
  std::int64_t mmsi = 0;
  std::string speed;
  std::string course;
  std::string heading;
  std::string latitude;
  std::string longitude;
  std::string datetime_log;  // as stored
  std::string last_update;   // freshness text
  // The stored position cells themselves, for the other display forms (core/position_text.h).
  Value latitude_value;
  Value longitude_value;

  bool operator==(const AisPositionRow&) const = default;

  // Cells under kAisManagerPositionHeaders / kNavigationPositionHeaders, with the position in the
  // display form asked for (the stored number as it reads back by default).
  std::vector<std::string> ais_manager_cells(PositionFormat format = PositionFormat::Decimal) const;
  std::vector<std::string> navigation_cells(PositionFormat format = PositionFormat::Decimal) const;
};

inline constexpr std::array<const char*, 9> kAisManagerPositionHeaders = {
    "Vessel Name", "MMSI", "Speed", "Course", "Heading", "Latitude", "Longitude", "datetime_log", "Last Update"};
inline constexpr std::array<const char*, 8> kNavigationPositionHeaders = {
    "Vessel Name", "MMSI", "Speed", "Course", "Heading", "Latitude", "Longitude", "Last Refresh"};

// The rows for the vessels whose inventory ids are listed (the "Recorded boats ready to display"
// list, in its order), ordered by vessel name then MMSI. Ids that no longer name a record and
// MMSIs that are not whole numbers are skipped; a repeated MMSI counts once and takes the name of
// the last record carrying it. Rows of position_boats whose datetime_log cannot be read are
// ignored; the latest one per MMSI wins, the first in file order on a tie. A null or
// column-less table gives no rows.
std::vector<AisPositionRow> build_ais_position_rows(const std::vector<std::string>& recorded_ids,
                                                    const AISInventoryInterface& inventory,
                                                    const RecordTable* position_boats, Timestamp now);

// The MMSIs build_ais_position_rows looks for: each followed vessel once, at its first place in
// the recorded list; ids that no longer name a record and MMSIs that are not whole numbers are
// left out.
std::vector<std::int64_t> followed_mmsis(const std::vector<std::string>& recorded_ids,
                                         const AISInventoryInterface& inventory);

// The suffix of a vessel in the "Recorded boats ready to display" list, from its latest row:
// " - last refresh: <n>s" when the row has a time-stamp second (n as in the freshness text),
// " - Last data: <age>s ago" with a readable report time only, " - Last data: <datetime_log>"
// with neither.
std::string recorded_list_suffix(const Record& row, Timestamp now);

// Freshness of one recorded row: "<age + second>s" with both a report time (datetime_log, else
// timestamp) and a time-stamp second, "<second>s" with the second only, "<age>s ago" with the
// time only, "" with neither. The age is whole seconds cut toward zero; a negative second
// counts as 0.
std::string format_last_refresh_from_row(const Record& row, Timestamp now);

// The integer an inventory MMSI stands for: a JSON integer, a real (cut toward zero) or a text
// of digits with an optional sign and surrounding blanks. Nothing for anything else.
std::optional<std::int64_t> mmsi_to_int(const Json& mmsi);

// A stored datetime_log (text or timestamp) as a local date-time; nothing when unreadable.
std::optional<Timestamp> read_local_datetime(const Value& v);

}  // namespace skv
