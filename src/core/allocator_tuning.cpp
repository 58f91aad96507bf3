#include "core/allocator_tuning.h"

#include <malloc.h>

namespace skv {

void tune_allocator() {
  // A fixed threshold also turns off glibc's own adjustment of it, which only rises after the
  // first large block has been unmapped and faulted in once already.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace skv
