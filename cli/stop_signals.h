#pragma once
// SIGINT and SIGTERM as requests to stop, waited for rather than handled: they are blocked in
// every thread (block_stop_signals() runs before any thread starts) and taken with sigwait or
// sigtimedwait, so no asynchronous handler ever runs.

#include <chrono>

namespace skv::cli {

// Blocks the stop signals in the calling thread and in every thread it starts afterwards, and
// makes sure they are not ignored (a shell starts background jobs with SIGINT ignored).
void block_stop_signals();
// Waits for a stop signal; returns its number.
int wait_for_stop_signal();
// Waits up to the given time; true when a stop signal arrived.
bool stop_signal_within(std::chrono::nanoseconds timeout);

}  // namespace skv::cli
