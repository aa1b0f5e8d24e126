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
  // std::cout flushes through stdio: a write that fails there leaves stdio
  // nothing to fail on, so its reason is taken here.
  const bool cout_was_bad = std::cout.bad();
  errno = 0;
  std::cout.flush();
  int error = !cout_was_bad && std::cout.bad() ? errno : 0;
  errno = 0;
  const bool flush_failed = std::fflush(stdout) != 0;
  if (flush_failed && error == 0) error = errno;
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
