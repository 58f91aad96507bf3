#pragma once
// A small recorded race written through the program's own stores, for the tests of the traffic
// table of a recorded race: the own ship sails north at 10 kn from 10:00:00 to 10:01:00 (GLL
// and RMC every 10 s), ALPHA (named by its static report) comes head-on from 6 nm north at
// 10 kn, MMSI 244000002 crosses from the east, and the own transponder is heard too.

#include <memory>
#include <string>

#include "ais/parquet_ais_boat_data_storage_impl.h"
#include "config/path_manager_impl.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "test_support.h"
#include "traffic_test_support.h"

namespace skv::traffic::test {

inline constexpr std::int64_t kRaceOwnMmsi = 227000099;
inline const GeoPoint kRaceStart{47.5, -3.2};

// The own ship's position at t seconds after 10:00:00.
inline GeoPoint race_own_at(double t) { return offset(kRaceStart, 10.0 * t / 3600.0, 0); }

// Writes the race "race_A" into the data folder of config_path; until (seconds) limits the
// own ship's records (targets are written to the end whatever it is).
inline void write_race(const std::string& config_path, double own_until = 60) {
  const PathManagerImpl paths(config_path);
  ParquetBoatDataStorageImpl boat(paths);
  ParquetAISBoatDataStorageImpl ais(paths);
  for (int t = 0; t <= 60; t += 10) {
    if (t <= own_until) {
      boat.save_data(gll(at_s(t), race_own_at(t)), "race_A/nmea_data_parsed");
      boat.save_data(rmc(at_s(t), 10, 0), "race_A/nmea_data_parsed");
    }
    // ALPHA: 6 nm north of the start at 10:00:00, south at 10 kn.
    ais.save_data(RecordTable::from_record(position_report(at_s(t), 244000001,
                                                           offset(kRaceStart, 6 - 10.0 * t / 3600.0, 0), 10, 180)),
                  "race_A/ais_data_parsed");
    ais.save_data(RecordTable::from_record(position_report(at_s(t), kRaceOwnMmsi, race_own_at(t), 10, 0)),
                  "race_A/ais_data_parsed");
  }
  // 244000002: one report, 3 nm east of the start, west at 10 kn.
  ais.save_data(RecordTable::from_record(position_report(at_s(5), 244000002, offset(kRaceStart, 3, 90), 10, 270)),
                "race_A/ais_data_parsed");
  ais.save_data(RecordTable::from_record(static_report(at_s(-600), 244000001, "ALPHA")), "race_A/ais_data_parsed");
  boat.close();
  ais.close();
}

}  // namespace skv::traffic::test
