#pragma once
// The recorded races as the analysis lists them: the races of Manage Races (RaceCleanup), newest
// first, each with its date, duration and number of instrument rows. Windows come from
// RaceCleanup's cache of file windows; row counts from the Parquet footers, so listing never
// reads rows.
//
// No Qt. Used on the thread that uses the RaceCleanup.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skv {
class RaceCleanup;
}

namespace skv::analysis {

struct RaceListing {
  std::string name;
  std::optional<std::int64_t> start_us;   // local wall clock; nothing when unknown
  std::optional<double> duration_s;
  std::optional<std::size_t> rows;        // instrument rows; nothing when no table could be read
};

// Lists the races; remembers the row count of each file by its size and modification time, so a
// listing reads only the footers of files that changed since the last one.
class RaceCatalog {
 public:
  // Newest first: by start time, latest first; races without a known time last, by name from the
  // last. boat_data_dir: where the races' instrument tables lie.
  std::vector<RaceListing> list(RaceCleanup& cleanup, const std::string& boat_data_dir);

  // The rows of every instrument table of a race folder, from the files' footers.
  std::optional<std::size_t> row_count(const std::string& race_dir);

 private:
  struct Counted {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime;
    std::optional<std::size_t> rows;
  };
  std::map<std::string, Counted> counts_;
};

}  // namespace skv::analysis
