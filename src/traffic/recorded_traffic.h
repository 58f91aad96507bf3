#pragma once
// The traffic table of a recorded race at one time, computed as the live tracker would have
// had it: the own ship from the race's position table (data_pos/<race>, GLL rows) and boat data
// (data_boat/<race>, the rows carrying sog and cog: RMC, VTG), the targets from the race's AIS
// tables (position_boats; names from metadata_boats whatever their time, since a vessel's name
// does not change and the table keeps only its latest static report).
//
// Reads go through the stores and the Parquet layer; the race name only ever names folders
// inside the data directories (a name that would leave them is refused). Any thread; it takes
// parquet_thread_lock() while reading.

#include <memory>
#include <optional>
#include <string>

#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "traffic/traffic_settings.h"
#include "traffic/traffic_snapshot.h"

namespace skv::traffic {

struct RecordedTraffic {
  std::shared_ptr<const TrafficSnapshot> snapshot;  // null on failure
  std::string error;                                // one line, on failure
};

// at: the instant (default: the race's last AIS position report, or its last own position when
// it has none). Fails when the race has no folder at all, or no own position at that time.
RecordedTraffic recorded_traffic(const PathManagerInterface& paths, const std::string& race, std::optional<Timestamp> at,
                                 const TrafficSettings& settings);

}  // namespace skv::traffic
