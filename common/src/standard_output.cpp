// The end of a run: standard output flushed and its write errors reported.
#include "common/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace common {

int FinishStandardOutput(const char* program, int status) {
  std::cout.flush();
  errno = 0;
  const bool flush_failed = std::fflush(stdout) != 0;
  int error = flush_failed ? errno : 0;
  if (!flush_failed && !std::ferror(stdout) && !std::cout.bad()) return status;
  // An earlier write failed and its bytes are gone; a write of nothing still
  // tells why for a device or a closed descriptor.
  if (error == 0 && write(STDOUT_FILENO, "", 0) < 0) error = errno;
  if (error != 0) {
    std::fprintf(stderr, "%s: write error on standard output: %s\n", program,
                 std::strerror(error));
  } else {
    std::fprintf(stderr, "%s: write error on standard output\n", program);
  }
  return status == 0 ? 1 : status;
}

void ExitAfterStandardOutput(const char* program, int status) {
  std::exit(FinishStandardOutput(program, status));
}

}  // namespace common
