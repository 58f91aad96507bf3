#pragma once
// Fatal-fault dump: on a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) the stack trace
// of every thread of the process is appended to a file, then the signal takes its default
// course (the process dies with it).

#include <string>

namespace skv {

// Opens path for appending (creating its folder) and arms the handlers. When the file cannot be
// opened the dump goes to standard error. Returns false when it fell back to standard error.
// Any failure is otherwise silent: a missing dump must never stop the program.
bool install_fault_handler(const std::string& path);

}  // namespace skv
