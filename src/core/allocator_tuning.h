#pragma once
// Process-wide settings of the C allocator.
//
// Freshly mapped memory is expensive to touch (one page fault per 4 KiB, several milliseconds per
// megabyte measured on a virtual machine), and glibc by default hands blocks of more than
// 128 KiB back to the system as soon as they are freed. Reading a season of races frees and
// allocates such blocks file after file, so nearly every byte was faulted in again. With these
// settings blocks up to 64 MiB come from the heap and up to 512 MiB of freed heap is kept for
// reuse: the process keeps its high-water mark instead of returning it between reads.

namespace skv {

// Call once, early in main, before any thread starts. Safe to call again.
void tune_allocator();

}  // namespace skv
