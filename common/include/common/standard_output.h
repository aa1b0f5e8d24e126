// The end of a run: standard output flushed, and a failed write to it made the run's failure.
#pragma once

namespace common {

// Flushes standard output (std::cout and stdio). When a write to it failed at any
// point of the run, prints "<program>: write error on standard output: <reason>"
// on standard error and returns 1 in place of a `status` of 0; otherwise returns
// `status`. A closed pipe keeps its default: SIGPIPE ends the process first.
int FinishStandardOutput(const char* program, int status);

// std::exit with FinishStandardOutput's status, for paths that end the process
// from inside a run (a help text).
[[noreturn]] void ExitAfterStandardOutput(const char* program, int status);

}  // namespace common
