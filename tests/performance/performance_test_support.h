#pragma once
// Shared by the performance tests: record times, sentences with their checksums, and a polar
// snapshot built from a few cells.

#include <memory>
#include <string>
#include <vector>

#include "performance/performance_sentences.h"
#include "polar/polar_file_cache.h"
#include "polar/polar_test_support.h"

namespace skv::test {

// A sentence body ("IIVWR,30,R,10,N,,,,") framed with '$' and its checksum.
inline std::string nmea(const std::string& body) { return performance::with_checksum(body); }

inline std::shared_ptr<const polar::PolarSnapshot> snapshot_of(const std::vector<PolarRow>& rows, std::uint64_t inode = 1) {
  polar::FileIdentity id;
  id.inode = inode;
  return std::make_shared<const polar::PolarSnapshot>("polar_data.parquet", id, polar_of(rows));
}

}  // namespace skv::test
