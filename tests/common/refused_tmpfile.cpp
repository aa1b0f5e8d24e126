// Failure injection: this process's openat(2), which refuses O_TMPFILE on request.
#include "refused_tmpfile.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

std::atomic<bool> refused{false};

}  // namespace

namespace filewritertest {

void RefuseTmpfile(bool on) { refused = on; }

}  // namespace filewritertest

// Takes the place of the C library's openat for every caller in the program.
extern "C" int openat(int folder, const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  if (refused && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}
