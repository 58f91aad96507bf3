#include "storage/storage_locks.h"

namespace skv {

std::recursive_mutex& parquet_thread_lock() {
  // Never destroyed: writers may still take it while static objects are torn down at exit.
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

}  // namespace skv
