#pragma once
#include <mutex>

namespace skv {
// One process-wide reentrant lock held for every read and read-merge-write of the boat and AIS
// Parquet stores.
std::recursive_mutex& parquet_thread_lock();
}  // namespace skv
